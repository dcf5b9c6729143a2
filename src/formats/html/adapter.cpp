#include "formats/html/adapter.h"

#include <algorithm>
#include <charconv>

#include "core/adapter/estimate_walk.h"
#include "core/adapter/reference_parts.h"
#include "core/text/white_space.h"
#include "core/url/url.h"

namespace tolvo {

using html::HtmlAttribute;
using html::HtmlNode;
using html::kNoName;
using html::kNoNode;

namespace {

// The parts of a text between runs of Unicode white space, empty parts dropped.
std::vector<std::string_view> white_space_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0, start = 0;
    while (at < text.size()) {
        if (const std::size_t ws = white_space_prefix(text.substr(at)); ws > 0) {
            if (at > start) words.push_back(text.substr(start, at - start));
            at += ws;
            start = at;
        } else {
            ++at;
        }
    }
    if (at > start) words.push_back(text.substr(start, at - start));
    return words;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool is_web_scheme(const Url& url) { return url.scheme == "http" || url.scheme == "https"; }

// Whether the text begins with a scheme and its ":": without one, a reference is relative.
bool starts_with_url_scheme(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= 0x20) ++i;
    if (i == text.size() || !((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z'))) return false;
    for (++i; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') return true;
        if (c == '\t' || c == '\n' || c == '\r') continue;
        const bool scheme_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                 c == '+' || c == '-' || c == '.';
        if (!scheme_char) return false;
    }
    return false;
}

ExternalReference external(std::string_view reference) {
    ReferenceParts parts = split_fragment(reference);
    return ExternalReference{std::move(parts.base), std::move(parts.fragment)};
}

}  // namespace

std::vector<NodeId> HtmlAdapter::children(NodeId node) const {
    const HtmlNode* n = at(node);
    if (!n) return {};
    const auto kids = doc_.children(*n);
    return std::vector<NodeId>(kids.begin(), kids.end());
}

std::optional<std::string> HtmlAdapter::name(NodeId node) const {
    const HtmlNode* n = element(node);
    if (!n) return std::nullopt;
    return doc_.names.text(n->name);
}

std::optional<NodeId> HtmlAdapter::parent(NodeId node) const {
    const HtmlNode* n = at(node);
    if (!n || n->parent == kNoNode) return std::nullopt;
    return n->parent;
}

std::vector<std::string> HtmlAdapter::traits(NodeId node) const {
    const HtmlNode* n = element(node);
    if (!n) return {};
    const std::uint8_t f = flags(*n);
    std::vector<std::string> out;
    out.emplace_back((f & html::kBlockTag) ? "block" : "inline");
    if ((f & html::kAnchorTag) && attribute(*n, "href")) out.emplace_back("link");
    if (f & html::kTableTag) out.emplace_back("tabula");
    if (f & html::kHeadingTag) out.emplace_back("heading");
    return out;
}

bool HtmlAdapter::has_trait(NodeId node, std::string_view trait) const {
    const HtmlNode* n = element(node);
    if (!n) return false;
    const std::uint8_t f = flags(*n);
    if (trait == "block") return (f & html::kBlockTag) != 0;
    if (trait == "inline") return (f & html::kBlockTag) == 0;
    if (trait == "link") return (f & html::kAnchorTag) && attribute(*n, "href");
    if (trait == "tabula") return (f & html::kTableTag) != 0;
    if (trait == "heading") return (f & html::kHeadingTag) != 0;
    return false;
}

std::optional<std::string_view> HtmlAdapter::attribute(const HtmlNode& n, std::string_view name) const {
    // A name the table lacks occurs nowhere in the document.
    const std::optional<std::uint32_t> id = doc_.names.get(name);
    if (!id) return std::nullopt;
    for (const HtmlAttribute& a : doc_.attributes(n))
        if (a.name == *id) return doc_.value_of(a);
    return std::nullopt;
}

std::optional<Value> HtmlAdapter::property(NodeId node, std::string_view name) const {
    const HtmlNode* n = element(node);
    if (!n) return std::nullopt;
    const std::optional<std::string_view> value = attribute(*n, name);
    if (!value) return std::nullopt;
    return Value::make_text(*value);
}

std::vector<std::string> HtmlAdapter::member_names(NodeId node) const {
    std::vector<std::string> out;
    const HtmlNode* n = element(node);
    if (!n) return out;
    out.reserve(n->attrs_count);
    for (const HtmlAttribute& a : doc_.attributes(*n)) out.push_back(doc_.names.text(a.name));
    return out;
}

std::vector<NodeId> HtmlAdapter::children_named(NodeId node, std::string_view wanted) const {
    std::vector<NodeId> out;
    const HtmlNode* n = at(node);
    const std::optional<std::uint32_t> id = doc_.names.get(wanted);
    if (!n || !id) return out;
    for (std::uint32_t child : doc_.children(*n))
        if (doc_.nodes[child].name == *id) out.push_back(child);
    return out;
}

bool HtmlAdapter::has_name(NodeId node, std::string_view wanted) const {
    const HtmlNode* n = element(node);
    return n && doc_.names.text(n->name) == wanted;
}

std::optional<Value> HtmlAdapter::default_value(NodeId node) const {
    const HtmlNode* n = at(node);
    if (!n) return std::nullopt;
    return Value::make_text(doc_.text_of(*n));
}

std::optional<Value> HtmlAdapter::metadata(NodeId node, std::string_view key) const {
    const HtmlNode* n = at(node);
    if (!n) return std::nullopt;
    if (key == "n-attrs") return Value::make_int(static_cast<std::int64_t>(n->attrs_count));
    if (n->name == kNoName) return key == "attrs" ? std::optional(Value::make_list(ValueList{})) : std::nullopt;
    if (key == "tag") return Value::make_text(doc_.names.text(n->name));
    if (key == "attrs") {
        std::vector<std::string_view> names;
        names.reserve(n->attrs_count);
        for (const HtmlAttribute& a : doc_.attributes(*n)) names.push_back(doc_.names.text(a.name));
        std::sort(names.begin(), names.end());  // string_view orders by unsigned bytes
        ValueList list;
        list.reserve(names.size());
        for (std::string_view name : names) list.push_back(Value::make_text(name));
        return Value::make_list(std::move(list));
    }
    if (key == "classes") {
        const std::optional<std::string_view> classes = attribute(*n, "class");
        if (!classes) return std::nullopt;
        ValueList list;
        for (std::string_view word : white_space_words(*classes)) list.push_back(Value::make_text(word));
        return Value::make_list(std::move(list));
    }
    return std::nullopt;
}

bool HtmlAdapter::rel_allows(const HtmlNode& n, std::string_view property,
                             std::optional<std::string_view> label) const {
    if (property != "href" || !label || *label == "*") return true;
    const std::optional<std::string_view> rel = attribute(n, "rel");
    if (!rel) return false;
    for (std::string_view word : white_space_words(*rel))
        if (ascii_iequals(word, *label)) return true;
    return false;
}

std::optional<NodeId> HtmlAdapter::resolve(NodeId node, std::string_view property,
                                           std::optional<std::string_view> label) const {
    const HtmlNode* n = element(node);
    if (!n || !rel_allows(*n, property, label)) return std::nullopt;
    const std::optional<std::string_view> value = attribute(*n, property);
    if (!value || !value->starts_with('#') || doc_.ids.empty()) return std::nullopt;
    const auto found = doc_.ids.find(value->substr(1));
    if (found == doc_.ids.end()) return std::nullopt;
    return found->second;
}

std::optional<ExternalReference> HtmlAdapter::resolve_all(NodeId node, std::string_view property,
                                                          std::optional<std::string_view> label) const {
    const HtmlNode* n = element(node);
    if (!n || !rel_allows(*n, property, label)) return std::nullopt;
    const std::optional<std::string_view> value = attribute(*n, property);
    if (!value) return std::nullopt;
    const std::string_view reference = trim_white_space(*value);
    if (reference.empty() || reference.front() == '#') return std::nullopt;
    // The run only looks the document up among sources already open: nothing named here is
    // ever fetched or read.
    if (std::optional<Url> url = parse_url(reference)) {
        if (!is_web_scheme(*url)) return std::nullopt;
        return external(serialize_url(*url));
    }
    if (starts_with_url_scheme(reference)) return std::nullopt;
    if (!doc_.base) return external(reference);
    const std::optional<Url> base = parse_url(*doc_.base);
    if (!base) return std::nullopt;
    const std::optional<Url> joined = parse_url(reference, &*base);
    if (!joined || !is_web_scheme(*joined)) return std::nullopt;
    return external(serialize_url(*joined));
}

std::optional<NodeId> HtmlAdapter::node_at_pointer(NodeId, std::string_view pointer) const {
    if (doc_.ids.empty()) return std::nullopt;
    const auto found = doc_.ids.find(pointer);
    if (found == doc_.ids.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> HtmlAdapter::reference_property(NodeId node) const {
    const HtmlNode* n = element(node);
    if (!n) return std::nullopt;
    const std::uint8_t f = flags(*n);
    const std::string_view attr = (f & html::kHrefTag) ? "href" : (f & html::kSrcTag) ? "src" : "";
    if (attr.empty() || !attribute(*n, attr)) return std::nullopt;
    return std::string(attr);
}

std::optional<std::string> HtmlAdapter::link_label(NodeId node, std::string_view property) const {
    const HtmlNode* n = element(node);
    if (!n || property != "href") return std::nullopt;
    const std::optional<std::string_view> rel = attribute(*n, "rel");
    if (!rel) return std::nullopt;
    const std::string_view trimmed = trim_white_space(*rel);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::optional<Estimate> HtmlAdapter::walk_path(std::span<const std::string> names, const StepRequest& request) const {
    return tree_estimate_walk(*this, names, request, Latency::Memory);
}

std::string HtmlAdapter::locator(NodeId node) const {
    std::string out;
    write_locator(node, out);
    return out;
}

void HtmlAdapter::write_locator(NodeId node, std::string& out) const {
    out.clear();
    const HtmlNode* start = element(node);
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
    for (const HtmlNode* n = start; n->name != kNoName; n = &doc_.nodes[n->parent]) {
        size += 1 + doc_.names.text(n->name).size();
        if (n->sibling_index) size += 2 + index_text(n->sibling_index).size();
    }
    out.resize(size);
    std::size_t end = size;
    for (const HtmlNode* n = start; n->name != kNoName; n = &doc_.nodes[n->parent]) {
        if (n->sibling_index) {
            const std::string_view k = index_text(n->sibling_index);
            out[--end] = ']';
            end -= k.size();
            out.replace(end, k.size(), k);
            out[--end] = '[';
        }
        const std::string& name = doc_.names.text(n->name);
        end -= name.size();
        out.replace(end, name.size(), name);
        out[--end] = '/';
    }
}

HtmlAdapter parse_html(std::string_view text) { return HtmlAdapter(html::read_html_document(text)); }

}  // namespace tolvo
