#include "formats/xml/adapter.h"

#include <charconv>

#include "core/adapter/estimate_walk.h"

namespace tolvo {

using xml::XmlAttribute;
using xml::XmlNode;

std::vector<NodeId> XmlAdapter::children(NodeId node) const {
    const XmlNode* n = at(node);
    if (!n) return {};
    const auto kids = doc_.children(*n);
    return std::vector<NodeId>(kids.begin(), kids.end());
}

std::optional<std::string> XmlAdapter::name(NodeId node) const {
    const XmlNode* n = element(node);
    if (!n) return std::nullopt;
    return doc_.names.text(n->tag);
}

std::optional<NodeId> XmlAdapter::parent(NodeId node) const {
    const XmlNode* n = at(node);
    if (!n || n->parent == xml::kNoNode) return std::nullopt;
    return n->parent;
}

std::vector<std::string> XmlAdapter::traits(NodeId node) const {
    if (!has_trait(node, "tabula")) return {};
    return {"tabula"};
}

bool XmlAdapter::has_trait(NodeId node, std::string_view trait) const {
    const XmlNode* n = element(node);
    return n && trait == "tabula" && doc_.table_names[n->tag] != 0;
}

std::optional<std::string_view> XmlAdapter::attribute(const XmlNode& n, std::string_view name) const {
    // A name the table lacks occurs nowhere in the document.
    const std::optional<std::uint32_t> id = doc_.names.get(name);
    if (!id) return std::nullopt;
    for (const XmlAttribute& a : doc_.attributes(n))
        if (a.name == *id) return doc_.value_of(a);
    return std::nullopt;
}

std::optional<Value> XmlAdapter::property(NodeId node, std::string_view name) const {
    const XmlNode* n = element(node);
    if (!n) return std::nullopt;
    const std::optional<std::string_view> value = attribute(*n, name);
    if (!value) return std::nullopt;
    return Value::make_text(*value);
}

std::vector<std::string> XmlAdapter::member_names(NodeId node) const {
    std::vector<std::string> out;
    const XmlNode* n = element(node);
    if (!n) return out;
    out.reserve(n->attrs_count);
    for (const XmlAttribute& a : doc_.attributes(*n)) out.push_back(doc_.names.text(a.name));
    return out;
}

std::vector<NodeId> XmlAdapter::children_named(NodeId node, std::string_view wanted) const {
    std::vector<NodeId> out;
    const XmlNode* n = at(node);
    const std::optional<std::uint32_t> id = doc_.names.get(wanted);
    if (!n || !id) return out;
    for (std::uint32_t child : doc_.children(*n))
        if (doc_.nodes[child].tag == *id) out.push_back(child);
    return out;
}

bool XmlAdapter::has_name(NodeId node, std::string_view wanted) const {
    const XmlNode* n = element(node);
    return n && doc_.names.text(n->tag) == wanted;
}

std::optional<Value> XmlAdapter::default_value(NodeId node) const {
    const XmlNode* n = at(node);
    if (!n) return std::nullopt;
    return Value::make_text(doc_.text_of(*n));
}

std::optional<Value> XmlAdapter::metadata(NodeId node, std::string_view key) const {
    const XmlNode* n = at(node);
    if (!n) return std::nullopt;
    if (key == "n-attrs") return Value::make_int(static_cast<std::int64_t>(n->attrs_count));
    if (n->tag == xml::kNoNode) return std::nullopt;
    const std::string& tag = doc_.names.text(n->tag);
    const std::size_t colon = tag.find(':');
    if (key == "tag") return Value::make_text(tag);
    if (key == "ns-prefix") {
        if (colon == std::string::npos) return std::nullopt;
        return Value::make_text(std::string_view(tag).substr(0, colon));
    }
    if (key == "local-name")
        return Value::make_text(colon == std::string::npos ? std::string_view(tag)
                                                           : std::string_view(tag).substr(colon + 1));
    return std::nullopt;
}

std::optional<NodeId> XmlAdapter::resolve(NodeId node, std::string_view property,
                                          std::optional<std::string_view>) const {
    const XmlNode* n = element(node);
    if (!n) return std::nullopt;
    std::optional<std::string_view> value = attribute(*n, property);
    if (!value) return std::nullopt;
    // Only a same-document reference can be found: one leading '#' goes, anything before a '#'
    // names another document.
    if (value->starts_with('#')) value->remove_prefix(1);
    return doc_.ids.find(doc_.values, *value);
}

std::optional<std::string> XmlAdapter::reference_property(NodeId node) const {
    const XmlNode* n = element(node);
    if (!n) return std::nullopt;
    for (std::string_view name : {"xlink:href", "href"})
        if (attribute(*n, name)) return std::string(name);
    return std::nullopt;
}

std::optional<Estimate> XmlAdapter::walk_path(std::span<const std::string> names, const StepRequest& request) const {
    return tree_estimate_walk(*this, names, request, Latency::Memory);
}

std::string XmlAdapter::locator(NodeId node) const {
    std::string out;
    write_locator(node, out);
    return out;
}

void XmlAdapter::write_locator(NodeId node, std::string& out) const {
    out.clear();
    const XmlNode* start = element(node);
    if (!start) {
        out = "/";
        return;
    }
    // Two walks up the parent chain: the first sizes the text, the second writes each step in
    // its place from the end.
    char digits[16];
    auto index_text = [&digits](std::uint32_t k) {
        const auto done = std::to_chars(digits, digits + sizeof digits, k);
        return std::string_view(digits, static_cast<std::size_t>(done.ptr - digits));
    };
    std::size_t size = 0;
    for (const XmlNode* n = start; n->tag != xml::kNoNode; n = &doc_.nodes[n->parent]) {
        size += 1 + doc_.names.text(n->tag).size();
        if (n->sibling_index) size += 2 + index_text(n->sibling_index).size();
    }
    out.resize(size);
    std::size_t end = size;
    for (const XmlNode* n = start; n->tag != xml::kNoNode; n = &doc_.nodes[n->parent]) {
        if (n->sibling_index) {
            const std::string_view k = index_text(n->sibling_index);
            out[--end] = ']';
            end -= k.size();
            out.replace(end, k.size(), k);
            out[--end] = '[';
        }
        const std::string& name = doc_.names.text(n->tag);
        end -= name.size();
        out.replace(end, name.size(), name);
        out[--end] = '/';
    }
}

std::expected<XmlAdapter, xml::XmlError> parse_xml(std::string_view text) {
    std::expected<xml::XmlDocument, xml::XmlError> doc = xml::read_xml_document(text);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return XmlAdapter(std::move(*doc));
}

}  // namespace tolvo
