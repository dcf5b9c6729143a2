// From the tree gumbo builds to the document arena. Gumbo parses as if scripting were off, so
// a `noscript` element's content would be markup; with scripting on it is raw text. Each
// noscript's content, up to the next `</noscript` end tag, is therefore cut out of the text
// before a second parse and given back as the element's one text run; otherwise a head
// `<noscript><img>` would move the image, and every later head element, into the body. The
// second parse also mends where the library puts the text just before a `</form>`.
#include "formats/html/document.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "formats/html/gumbo_parse.h"
#include "formats/html/nesting.h"
#include "formats/html/xml_controls.h"

namespace tolvo::html {

namespace {

using json::PodArray;

bool is_html_noscript(const GumboNode& node) {
    return (node.type == GUMBO_NODE_ELEMENT || node.type == GUMBO_NODE_TEMPLATE) &&
           node.v.element.tag == GUMBO_TAG_NOSCRIPT && node.v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

bool is_element(const GumboNode& node) { return node.type == GUMBO_NODE_ELEMENT || node.type == GUMBO_NODE_TEMPLATE; }

bool is_text(const GumboNode& node) {
    return node.type == GUMBO_NODE_TEXT || node.type == GUMBO_NODE_WHITESPACE || node.type == GUMBO_NODE_CDATA;
}

const GumboNode& child_at(const GumboVector& children, std::size_t i) {
    return *static_cast<const GumboNode*>(children.data[i]);
}

// Every element of the tree in document order, templates' contents included, without recursion.
template <class Visit>
void each_element(const GumboNode& root, Visit&& visit) {
    std::vector<std::pair<const GumboNode*, std::size_t>> stack{{&root, 0}};
    visit(root);
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        const GumboVector& children = node->v.element.children;
        if (next == children.length) {
            stack.pop_back();
            continue;
        }
        const GumboNode& child = child_at(children, next++);
        if (!is_element(child)) continue;
        visit(child);
        stack.emplace_back(&child, 0);
    }
}

// Where a noscript's content starts: just after its start tag in the parsed text; none for an
// element the parser made without a tag of its own.
std::optional<std::size_t> content_start(const GumboNode& node, std::string_view text) {
    const GumboStringPiece& tag = node.v.element.original_tag;
    if (!tag.data || tag.length == 0) return std::nullopt;
    if (tag.data < text.data() || tag.data + tag.length > text.data() + text.size()) return std::nullopt;
    return static_cast<std::size_t>(tag.data - text.data()) + tag.length;
}

bool is_tag_end(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>'; }

// The offset of the first `</noscript` at or after `from` that ends a raw text (its name is
// followed by white space, "/" or ">"), compared without regard to ASCII case; the text's end
// when there is none.
std::size_t raw_text_end(std::string_view text, std::size_t from) {
    static constexpr std::string_view kEnd = "</noscript";
    for (std::size_t at = text.find("</", from); at != std::string_view::npos; at = text.find("</", at + 2)) {
        if (text.size() - at <= kEnd.size()) break;
        bool same = true;
        for (std::size_t i = 2; i < kEnd.size() && same; ++i) {
            char c = text[at + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == kEnd[i];
        }
        if (same && is_tag_end(text[at + kEnd.size()])) return at;
    }
    return text.size();
}

// Raw text as the input stream gives it to the tokenizer: line breaks as LF, NUL as U+FFFD.
std::string raw_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\0') {
            out += "\xEF\xBF\xBD";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

struct Cut {
    std::size_t begin = 0;     // in the first text
    std::size_t end = 0;
    std::size_t position = 0;  // where the content was, in the text given to the second parse
};

// The content ranges of the first parse's noscripts, in text order; a noscript that starts
// inside an earlier one's raw text is not one.
std::vector<Cut> noscript_cuts(const GumboParse& parse, std::string_view text) {
    std::vector<std::size_t> starts;
    each_element(parse.root(), [&](const GumboNode& node) {
        if (!is_html_noscript(node)) return;
        if (std::optional<std::size_t> start = content_start(node, text)) starts.push_back(*start);
    });
    std::sort(starts.begin(), starts.end());
    std::vector<Cut> cuts;
    std::size_t covered = 0;
    for (std::size_t start : starts) {
        if (start < covered) continue;
        const std::size_t end = raw_text_end(text, start);
        covered = end;
        if (end == start) continue;  // nothing to cut: the first parse already has it right
        cuts.push_back(Cut{start, end, 0});
    }
    return cuts;
}

bool holds_raw_text(const GumboElement& e) {
    switch (e.tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_NOSCRIPT:
        return true;
    default:
        return false;
    }
}

// Where a `</form>` end tag stands inside a text node of the first parse, in text order. The
// library takes the form off its stack of open elements before it puts in the text read just
// before the end tag, which so lands after the form, one node with the text that follows it;
// a comment there makes it put the text in first.
std::vector<std::size_t> form_end_flushes(const GumboParse& parse, std::string_view text) {
    constexpr std::string_view kEnd = "</form";
    std::vector<std::size_t> out;
    each_element(parse.root(), [&](const GumboNode& node) {
        const GumboElement& e = node.v.element;
        if (holds_raw_text(e)) return;
        for (unsigned i = 0; i < e.children.length; ++i) {
            const GumboNode& child = child_at(e.children, i);
            if (child.type != GUMBO_NODE_TEXT) continue;
            const GumboStringPiece& piece = child.v.text.original_text;
            if (!piece.data || piece.data < text.data() || piece.data + piece.length > text.data() + text.size()) continue;
            const std::string_view source(piece.data, piece.length);
            const auto offset = static_cast<std::size_t>(piece.data - text.data());
            for (std::size_t at = source.find("</"); at != std::string_view::npos; at = source.find("</", at + 2)) {
                if (source.size() - at < kEnd.size()) break;
                bool same = true;
                for (std::size_t k = 2; k < kEnd.size() && same; ++k)
                    same = (source[at + k] | 0x20) == kEnd[k];
                if (same && (at + kEnd.size() == source.size() || is_tag_end(source[at + kEnd.size()])))
                    out.push_back(offset + at);
            }
        }
    });
    std::sort(out.begin(), out.end());
    return out;
}

std::string_view c_text(const char* text) { return text ? std::string_view(text, std::strlen(text)) : std::string_view(); }

class Converter {
public:
    Converter(HtmlDocument& doc, std::string_view parsed, const std::vector<Cut>& cuts,
              std::vector<std::string>& restored, bool stand_ins)
        : doc_(doc), parsed_(parsed), cuts_(cuts), restored_(restored), stand_ins_(stand_ins) {}

    void run(const GumboNode& root) {
        HtmlNode document;
        document.children_begin = 0;
        document.children_count = 1;
        document.content_begin = 0;
        document.content_count = 1;
        doc_.nodes.push_back(document);
        doc_.child_ids.push_back(1);
        doc_.content.push_back(HtmlContentItem{0, HtmlContentItem::kElement});
        open(root, 0, 0);
        while (!frames_.empty()) step();
        HtmlNode& top = doc_.nodes[0];
        top.text_begin = doc_.nodes[1].text_begin;
        top.text_end = doc_.nodes[1].text_end;
        finish();
    }

private:
    struct Frame {
        const GumboNode* element;
        std::uint32_t id;
        std::size_t next = 0;      // the next gumbo child to take
        std::uint32_t k = 0;       // element children met so far
        std::uint64_t item = 0;    // the next content slot
        bool text_open = false;    // the last item is a text run that more text extends
    };

    std::string_view element_name(const GumboElement& e) {
        if (e.tag != GUMBO_TAG_UNKNOWN) {
            if (e.tag_namespace == GUMBO_NAMESPACE_SVG) {
                GumboStringPiece piece{gumbo_normalized_tagname(e.tag), std::strlen(gumbo_normalized_tagname(e.tag))};
                if (const char* svg = gumbo_normalize_svg_tagname(&piece)) return svg;
            }
            return gumbo_normalized_tagname(e.tag);
        }
        // A tag the library does not know keeps its name only in the source text; the tokenizer
        // reads it up to white space, "/" or ">", lowers ASCII and replaces NUL.
        scratch_.clear();
        std::string_view tag(e.original_tag.data ? e.original_tag.data : "", e.original_tag.data ? e.original_tag.length : 0);
        std::size_t at = tag.starts_with("</") ? 2 : tag.starts_with('<') ? 1 : 0;
        for (; at < tag.size() && !is_tag_end(tag[at]); ++at) {
            const char c = tag[at];
            if (c >= 'A' && c <= 'Z') scratch_.push_back(static_cast<char>(c - 'A' + 'a'));
            else if (c == '\0') scratch_ += "\xEF\xBF\xBD";
            else scratch_.push_back(c);
        }
        if (e.tag_namespace == GUMBO_NAMESPACE_SVG) {
            GumboStringPiece piece{scratch_.data(), scratch_.size()};
            if (const char* svg = gumbo_normalize_svg_tagname(&piece)) return svg;
        }
        return scratch_;
    }

    // The restored raw text of a noscript of the second parse, or none.
    const std::string* noscript_text(const GumboNode& node) {
        if (cuts_.empty() || !is_html_noscript(node)) return nullptr;
        const std::optional<std::size_t> start = content_start(node, parsed_);
        if (!start) return nullptr;
        const auto found = std::lower_bound(cuts_.begin(), cuts_.end(), *start,
                                            [](const Cut& cut, std::size_t at) { return cut.position < at; });
        if (found == cuts_.end() || found->position != *start) return nullptr;
        return &restored_[static_cast<std::size_t>(found - cuts_.begin())];
    }

    // A text of the parse, its stand-ins put back.
    void append(std::string& out, std::string_view run) const {
        if (stand_ins_) append_restoring_c1_controls(out, run);
        else out.append(run);
    }

    void open(const GumboNode& node, std::uint32_t parent, std::uint32_t k) {
        const GumboElement& e = node.v.element;
        const auto id = static_cast<std::uint32_t>(doc_.nodes.size());
        HtmlNode n;
        n.parent = parent;
        n.name = doc_.names.intern(element_name(e));
        n.attrs_begin = doc_.attrs.size();
        n.attrs_count = e.attributes.length;
        for (unsigned i = 0; i < e.attributes.length; ++i) {
            const GumboAttribute& a = *static_cast<const GumboAttribute*>(e.attributes.data[i]);
            HtmlAttribute attr;
            attr.name = doc_.names.intern(c_text(a.name));
            attr.value_begin = doc_.values.size();
            append(doc_.values, c_text(a.value));
            attr.value_end = doc_.values.size();
            const std::string_view value = doc_.value_of(attr);
            doc_.attrs.push_back(attr);
            if (c_text(a.name) == "id") doc_.ids.emplace(std::string(value), id);
        }
        n.text_begin = doc_.text.size();
        n.content_begin = doc_.content.size();
        if (id != 1) doc_.child_ids[doc_.nodes[parent].children_begin + k] = id;

        if (const std::string* raw = noscript_text(node)) {
            n.content_count = raw->empty() ? 0 : 1;
            if (!raw->empty()) {
                const std::uint64_t begin = doc_.text.size();
                append(doc_.text, *raw);
                doc_.content.push_back(HtmlContentItem{begin, doc_.text.size()});
            }
            n.text_end = doc_.text.size();
            n.children_begin = static_cast<std::uint32_t>(doc_.child_ids.size());
            doc_.nodes.push_back(n);
            return;
        }

        // Count the items first, so that each node's items and children are contiguous: text runs
        // merge unless a comment stands between them.
        std::uint64_t items = 0;
        std::uint32_t elements = 0;
        bool text_open = false;
        for (unsigned i = 0; i < e.children.length; ++i) {
            const GumboNode& child = child_at(e.children, i);
            if (is_text(child)) {
                if (!text_open) ++items;
                text_open = true;
            } else if (is_element(child)) {
                ++items;
                ++elements;
                text_open = false;
            } else {
                text_open = false;
            }
        }
        n.content_count = items;
        n.children_begin = static_cast<std::uint32_t>(doc_.child_ids.size());
        n.children_count = elements;
        for (std::uint64_t i = 0; i < items; ++i) doc_.content.push_back(HtmlContentItem{});
        for (std::uint32_t i = 0; i < elements; ++i) doc_.child_ids.push_back(kNoNode);
        doc_.nodes.push_back(n);
        frames_.push_back(Frame{&node, id, 0, 0, n.content_begin, false});
    }

    void step() {
        Frame& f = frames_.back();
        const GumboVector& children = f.element->v.element.children;
        while (f.next < children.length) {
            const GumboNode& child = child_at(children, f.next++);
            if (is_text(child)) {
                const std::string_view run = c_text(child.v.text.text);
                if (!f.text_open) {
                    doc_.content[f.item++] = HtmlContentItem{doc_.text.size(), doc_.text.size()};
                    f.text_open = true;
                }
                append(doc_.text, run);
                doc_.content[f.item - 1].end = doc_.text.size();
            } else if (is_element(child)) {
                f.text_open = false;
                const std::uint32_t k = f.k++;
                doc_.content[f.item++] = HtmlContentItem{k, HtmlContentItem::kElement};
                open(child, f.id, k);  // may grow `frames_`: `f` is not used after this
                return;
            } else {
                f.text_open = false;
            }
        }
        doc_.nodes[f.id].text_end = doc_.text.size();
        frames_.pop_back();
    }

    // Tag flags by name id, and each element's position among same-named siblings.
    void finish() {
        doc_.tag_flags.assign(doc_.names.size(), 0);
        for (std::uint32_t id = 0; id < doc_.names.size(); ++id) doc_.tag_flags[id] = tag_flags_of(doc_.names.text(id));
        std::vector<std::uint32_t> total(doc_.names.size(), 0), seen(doc_.names.size(), 0);
        for (std::size_t i = 0; i < doc_.nodes.size(); ++i) {
            const std::span<const std::uint32_t> kids = doc_.children(doc_.nodes[i]);
            if (kids.size() < 2) continue;
            for (std::uint32_t child : kids) ++total[doc_.nodes[child].name];
            for (std::uint32_t child : kids) {
                HtmlNode& c = doc_.nodes[child];
                if (total[c.name] > 1) c.sibling_index = ++seen[c.name];
            }
            for (std::uint32_t child : kids) total[doc_.nodes[child].name] = seen[doc_.nodes[child].name] = 0;
        }
    }

    static std::uint8_t tag_flags_of(std::string_view name) {
        static constexpr std::string_view kBlock[] = {
            "address", "article", "aside", "blockquote", "body", "details", "dialog", "dd", "div",
            "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2",
            "h3", "h4", "h5", "h6", "header", "hgroup", "hr", "html", "li",
            "main", "nav", "ol", "p", "pre", "section", "table", "ul"};
        std::uint8_t flags = 0;
        if (std::find(std::begin(kBlock), std::end(kBlock), name) != std::end(kBlock)) flags |= kBlockTag;
        if (name == "a") flags |= kAnchorTag | kHrefTag;
        if (name == "link" || name == "area") flags |= kHrefTag;
        if (name == "frame" || name == "iframe") flags |= kSrcTag;
        if (name == "table") flags |= kTableTag;
        if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') flags |= kHeadingTag;
        return flags;
    }

    HtmlDocument& doc_;
    std::string_view parsed_;
    const std::vector<Cut>& cuts_;
    std::vector<std::string>& restored_;
    const bool stand_ins_;  // the parsed text holds stand-ins of C1 controls
    std::vector<Frame> frames_;
    std::string scratch_;
};

}  // namespace

HtmlDocument read_html_document(std::string_view text, Markup markup) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::optional<std::string> protected_text;
    if (markup == Markup::Xhtml) protected_text = protect_c1_controls(text);
    if (protected_text) text = *protected_text;
    const bool stand_ins = protected_text.has_value();
    const std::optional<std::string> bounded = bound_nesting(text);
    if (bounded) text = *bounded;
    HtmlDocument doc;
    // Texts and values are never much longer than the text they come from; storage reserved
    // but not written costs no memory.
    doc.text.reserve(text.size());
    doc.values.reserve(text.size());

    std::vector<Cut> cuts;
    std::vector<std::size_t> flushes;
    std::vector<std::string> restored;
    std::string second;
    {
        auto first = std::make_unique<GumboParse>(text);
        cuts = noscript_cuts(*first, text);
        flushes = form_end_flushes(*first, text);
        if (cuts.empty() && flushes.empty()) {
            Converter(doc, text, cuts, restored, stand_ins).run(first->root());
            return doc;
        }
    }
    second.reserve(text.size() + 7 * flushes.size());
    std::size_t at = 0;
    std::size_t next_flush = 0;
    const auto copy_to = [&](std::size_t end) {
        for (; next_flush < flushes.size() && flushes[next_flush] < end; ++next_flush) {
            if (flushes[next_flush] < at) continue;  // inside a noscript's content, cut out
            second.append(text.substr(at, flushes[next_flush] - at));
            second.append("<!---->");
            at = flushes[next_flush];
        }
        second.append(text.substr(at, end - at));
        at = end;
    };
    for (Cut& cut : cuts) {
        copy_to(cut.begin);
        cut.position = second.size();
        restored.push_back(raw_text(text.substr(cut.begin, cut.end - cut.begin)));
        at = cut.end;
    }
    copy_to(text.size());
    GumboParse parse(second);
    Converter(doc, second, cuts, restored, stand_ins).run(parse.root());
    return doc;
}

}  // namespace tolvo::html
