#include "formats/xml/document.h"

#include <vector>

#include "core/interrupt/interrupt.h"
#include "formats/xml/reader.h"

namespace tolvo::xml {

namespace {

using json::PodArray;

class Builder {
public:
    explicit Builder(std::string_view text) : text_(text), reader_(text) {
        // Character data and attribute values are never longer than the text they come from;
        // storage reserved but not written costs no memory.
        doc_.text.reserve(text.size());
        doc_.values.reserve(text.size());
        doc_.nodes.push_back(XmlNode{});
        open_.push_back(0);
    }

    void place_failures_in(std::string_view written, const XmlExpandedText& expansion) {
        reader_.place_failures_in(written, expansion);
    }

    std::expected<XmlDocument, XmlError> run() {
        Event event;
        for (;;) {
            if (!reader_.next(event)) return std::unexpected(XmlError{reader_.error().text()});
            if (event.kind == EventKind::End) break;
            if (std::optional<XmlError> failed = take(event)) return std::unexpected(std::move(*failed));
        }
        if (open_.size() > 1)
            return std::unexpected(XmlError{"unclosed element '<" + std::string(reader_.innermost_open()) + ">'"});
        if (roots_ == 0) return std::unexpected(XmlError{"no root element"});
        if (roots_ > 1) return std::unexpected(XmlError{"content after the root element"});
        // No place to find: the caller gives the interrupt's own exception.
        if (!finish()) return std::unexpected(XmlError{kInterruptedText});
        return std::move(doc_);
    }

private:
    std::optional<XmlError> take(const Event& event) {
        const bool inside = open_.size() > 1;  // character data outside the root element is dropped
        switch (event.kind) {
            case EventKind::StartTag:
            case EventKind::EmptyTag: return element(event);
            case EventKind::EndTag:
                doc_.nodes[open_.back()].text_end = doc_.text.size();
                open_.pop_back();
                return std::nullopt;
            case EventKind::Text:
                if (inside) append_normalised_text(doc_.text, event.text);
                return std::nullopt;
            case EventKind::CData:
                if (inside) doc_.text.append(event.text);
                return std::nullopt;
            case EventKind::Reference:
                if (event.name.empty()) {
                    if (inside) append_utf8(doc_.text, event.code_point);
                } else if (const std::optional<char> c = predefined_entity(event.name)) {
                    if (inside) doc_.text += *c;
                } else {
                    return XmlError{"unknown entity reference '&" + std::string(event.name) + ";'"};
                }
                return std::nullopt;
            case EventKind::End: return std::nullopt;
        }
        return std::nullopt;
    }

    std::optional<XmlError> element(const Event& event) {
        if (doc_.nodes.size() >= kNoNode) return too_large(event.at);
        const auto index = static_cast<std::uint32_t>(doc_.nodes.size());
        XmlNode node;
        node.parent = open_.back();
        if (node.parent == 0) ++roots_;
        std::optional<std::uint32_t> tag = intern(event.name, event.at);
        if (!tag) return failure();
        node.tag = *tag;
        node.attrs_begin = doc_.attrs.size();
        for (const Attribute& a : reader_.attributes()) {
            std::optional<std::uint32_t> name = intern(a.name, a.at);
            if (!name) return failure();
            XmlAttribute attr{*name, doc_.values.size(), 0};
            if (std::optional<ValueFailure> bad = append_attribute_value(doc_.values, a.raw_value)) {
                reader_.fail(std::move(bad->message) + " in the value of the attribute '" + std::string(a.name) + "'",
                             static_cast<std::size_t>(a.raw_value.data() - text_.data()) + bad->at);
                return failure();
            }
            attr.value_end = doc_.values.size();
            if (a.name == "id" || a.name == "xml:id") id_attrs_.push_back({doc_.attrs.size(), index});
            doc_.attrs.push_back(attr);
        }
        node.attrs_count = static_cast<std::uint32_t>(reader_.attributes().size());
        node.text_begin = node.text_end = doc_.text.size();
        doc_.nodes.push_back(node);
        if (event.kind == EventKind::StartTag) open_.push_back(index);
        return std::nullopt;
    }

    std::optional<std::uint32_t> intern(std::string_view name, std::size_t at) {
        if (doc_.names.size() >= kNoNode) {
            too_large(at);
            return std::nullopt;
        }
        return doc_.names.intern(name);
    }

    std::optional<XmlError> too_large(std::size_t at) {
        reader_.fail("the document is too large", at);
        return failure();
    }
    XmlError failure() const { return XmlError{reader_.error().text()}; }

    // Links, numbers and indexes the nodes; false when the user stopped the call: each pass runs
    // over every node, seconds for a document of hundreds of megabytes.
    bool finish() {
        PodArray<XmlNode>& nodes = doc_.nodes;
        if (!link_children()) return false;
        const XmlNode& root = nodes[doc_.child_ids[0]];
        nodes[0].text_begin = root.text_begin;
        nodes[0].text_end = root.text_end;
        if (!number_same_named_siblings()) return false;
        doc_.table_names.reserve(doc_.names.size());
        for (const std::string& name : doc_.names.names()) {
            const std::size_t colon = name.rfind(':');
            doc_.table_names.push_back(std::string_view(name).substr(colon == std::string::npos ? 0 : colon + 1) ==
                                       "table");
        }
        doc_.ids.reserve(id_attrs_.size());
        for (const auto& [attr, node] : id_attrs_) {
            if (ticker_.tick()) return false;
            doc_.ids.add(doc_.values, doc_.attrs[attr].value_begin, doc_.attrs[attr].value_end, node);
        }
        return true;
    }

    // Children are listed per parent in one array: count, place each parent's run, then fill
    // the runs in node order, which is document order.
    bool link_children() {
        PodArray<XmlNode>& nodes = doc_.nodes;
        const std::size_t n = nodes.size();
        for (std::size_t i = 1; i < n; ++i) {
            if (ticker_.tick()) return false;
            ++nodes[nodes[i].parent].children_count;
        }
        std::uint32_t begin = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (ticker_.tick()) return false;
            nodes[i].children_begin = begin;
            begin += nodes[i].children_count;
            nodes[i].children_count = 0;
        }
        doc_.child_ids.reserve(begin);
        for (std::size_t i = 0; i < begin; ++i) doc_.child_ids.push_back(0);
        for (std::size_t i = 1; i < n; ++i) {
            if (ticker_.tick()) return false;
            XmlNode& parent = nodes[nodes[i].parent];
            doc_.child_ids[parent.children_begin + parent.children_count++] = static_cast<std::uint32_t>(i);
        }
        return true;
    }

    // Locators index an element only among siblings of its name; the positions are found once
    // here, per parent, with scratch counts by name id.
    bool number_same_named_siblings() {
        PodArray<XmlNode>& nodes = doc_.nodes;
        const std::size_t names = doc_.names.size();
        std::vector<std::uint32_t> seen_under(names, kNoNode);
        std::vector<std::uint32_t> count(names, 0);
        std::vector<std::uint32_t> placed(names, 0);
        for (std::size_t p = 0; p < nodes.size(); ++p) {
            if (ticker_.tick()) return false;
            const std::span<const std::uint32_t> kids = doc_.children(nodes[p]);
            if (kids.size() < 2) continue;
            for (std::uint32_t c : kids) {
                if (ticker_.tick()) return false;
                const std::uint32_t tag = nodes[c].tag;
                if (seen_under[tag] != p) {
                    seen_under[tag] = static_cast<std::uint32_t>(p);
                    count[tag] = 0;
                    placed[tag] = 0;
                }
                ++count[tag];
            }
            for (std::uint32_t c : kids) {
                const std::uint32_t tag = nodes[c].tag;
                if (count[tag] > 1) nodes[c].sibling_index = ++placed[tag];
            }
        }
        return true;
    }

    std::string_view text_;
    Reader reader_;
    XmlDocument doc_;
    std::vector<std::uint32_t> open_;  // the open elements, the document node first
    std::uint64_t roots_ = 0;
    std::vector<std::pair<std::size_t, std::uint32_t>> id_attrs_;  // (attribute index, element)
    InterruptTicker ticker_;
};

}  // namespace

std::expected<XmlDocument, XmlError> read_xml_document(std::string_view text) {
    auto expansion = expand_xml_entities(text);
    if (!expansion) {
        return std::unexpected(XmlError{located_failure(expansion.error().message, text, expansion.error().at).text()});
    }
    if (!*expansion) return Builder(text).run();
    Builder builder((*expansion)->text);
    builder.place_failures_in(text, **expansion);
    return builder.run();
}

}  // namespace tolvo::xml
