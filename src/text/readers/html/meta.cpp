// The head of a page read into its metadata. The elements each step looks for are found in one
// pass in document order (node ids follow it), then the steps run in their order.
#include <nlohmann/json.hpp>

#include "core/text/ascii_case.h"
#include "core/text/white_space.h"
#include "core/time/instant.h"
#include "core/value/text.h"
#include "text/readers/html/html_text.h"
#include "text/readers/html/tree.h"

namespace tolvo {

namespace {

using html_text::HtmlTree;
using Json = nlohmann::ordered_json;

// The selector's own white space: ASCII space, tab, line feed, form feed, carriage return.
bool has_ascii_token(std::string_view list, std::string_view token) {
    static constexpr std::string_view kSpace = " \t\n\f\r";
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t start = list.find_first_not_of(kSpace, at);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(list.find_first_of(kSpace, start), list.size());
        if (list.substr(start, end - start) == token) return true;
        at = end;
    }
    return false;
}

// For each element, whether it stands inside a head element; parents come before children.
std::vector<bool> inside_head(const HtmlTree& tree) {
    const html::HtmlDocument& doc = tree.doc();
    std::vector<bool> inside(doc.nodes.size(), false);
    for (std::uint32_t id = 1; id < doc.nodes.size(); ++id) {
        const std::uint32_t parent = doc.nodes[id].parent;
        if (parent != html::kNoNode && parent != 0) inside[id] = inside[parent] || tree.name(parent) == "head";
    }
    return inside;
}

struct HeadElements {
    std::optional<std::uint32_t> title;
    std::vector<std::uint32_t> canonical, metas, tags, json_ld;
};

HeadElements find_head_elements(const HtmlTree& tree) {
    const html::HtmlDocument& doc = tree.doc();
    HeadElements found;
    for (std::uint32_t id = 1; id < doc.nodes.size(); ++id) {
        const std::string_view name = tree.name(id);
        if (name == "title") {
            const std::uint32_t parent = doc.nodes[id].parent;
            if (!found.title && parent != html::kNoNode && tree.name(parent) == "head") found.title = id;
        } else if (name == "link") {
            if (tree.attribute(id, "rel") == std::optional<std::string_view>("canonical") && tree.attribute(id, "href"))
                found.canonical.push_back(id);
        } else if (name == "meta") {
            if (tree.attribute(id, "content")) found.metas.push_back(id);
        } else if (name == "a") {
            if (const std::optional<std::string_view> rel = tree.attribute(id, "rel"); rel && has_ascii_token(*rel, "tag"))
                found.tags.push_back(id);
        } else if (name == "script") {
            if (tree.attribute(id, "type") == std::optional<std::string_view>("application/ld+json")) found.json_ld.push_back(id);
        }
    }
    return found;
}

void flatten_json_ld(DocumentMeta& meta, const std::string& key, const Json& value) {
    // Arrays nest without bound in hostile input: walk them with a stack of their own.
    std::vector<const Json*> stack{&value};
    while (!stack.empty()) {
        const Json& v = *stack.back();
        stack.pop_back();
        switch (v.type()) {
            case Json::value_t::boolean: meta.set(key, v.get<bool>() ? "true" : "false"); break;
            case Json::value_t::number_integer: meta.set(key, std::to_string(v.get<std::int64_t>())); break;
            case Json::value_t::number_unsigned: meta.set(key, std::to_string(v.get<std::uint64_t>())); break;
            case Json::value_t::number_float: meta.set(key, format_float(v.get<double>())); break;
            case Json::value_t::string: meta.set(key, v.get_ref<const std::string&>()); break;
            case Json::value_t::array:
                for (auto it = v.rbegin(); it != v.rend(); ++it) stack.push_back(&*it);
                break;
            case Json::value_t::object:
                for (const auto& [name, member] : v.items())
                    if (member.is_primitive() && !member.is_null() && !member.is_binary()) flatten_json_ld(meta, key + "." + name, member);
                break;
            default: break;
        }
    }
}

void read_json_ld(DocumentMeta& meta, std::string_view text) {
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) return;
    auto contribute = [&](const Json& item) {
        if (!item.is_object()) return;
        for (const auto& [name, member] : item.items())
            if (name != "@context") flatten_json_ld(meta, "schema:" + name, member);
    };
    if (parsed.is_array()) {
        for (const Json& item : parsed) contribute(item);
    } else {
        contribute(parsed);
    }
}

// The values of every entry whose key is `key` ignoring ASCII case, in entry order.
std::vector<std::string_view> values_of(const DocumentMeta& meta, std::string_view key) {
    std::vector<std::string_view> values;
    for (const auto& [k, vs] : meta.entries)
        if (ascii_equal_ignoring_case(k, key)) values.insert(values.end(), vs.begin(), vs.end());
    return values;
}

std::optional<std::string> first_value(const DocumentMeta& meta, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys)
        for (const auto& [k, vs] : meta.entries)
            if (ascii_equal_ignoring_case(k, key) && !vs.empty()) return vs.front();
    return std::nullopt;
}

std::optional<Value> first_instant(const DocumentMeta& meta, std::initializer_list<std::string_view> keys) {
    const std::optional<std::string> text = first_value(meta, keys);
    if (!text) return std::nullopt;
    const std::optional<Instant> instant = parse_iso_instant(trim_white_space(*text));
    if (!instant) return std::nullopt;
    return Value::make_instant(*instant);
}

}  // namespace

DocumentMeta read_html_meta(const html::HtmlDocument& doc) {
    const HtmlTree tree(doc);
    const HeadElements head = find_head_elements(tree);
    DocumentMeta meta;
    if (head.title) {
        std::string title = normalize_space(doc.text_of(doc.nodes[*head.title]));
        if (!title.empty()) {
            meta.set("title", title);
            meta.title = std::move(title);
        }
    }
    if (doc.nodes.size() > 1)
        if (const std::optional<std::string_view> lang = tree.attribute(1, "lang")) meta.set("lang", *lang);
    for (std::uint32_t link : head.canonical) meta.set("canonical", *tree.attribute(link, "href"));
    for (std::uint32_t element : head.metas) {
        std::optional<std::string_view> key = tree.attribute(element, "name");
        if (!key) key = tree.attribute(element, "property");
        if (key) meta.set(*key, *tree.attribute(element, "content"));
    }
    for (std::uint32_t tag : head.tags) meta.set("rel:tag", doc.text_of(doc.nodes[tag]));
    for (std::uint32_t script : head.json_ld) read_json_ld(meta, doc.text_of(doc.nodes[script]));

    for (std::string_view key : {"keywords", "schema:keywords"}) {
        for (std::string_view value : values_of(meta, key)) {
            for (std::size_t at = 0;;) {
                const std::size_t comma = value.find(',', at);
                meta.add_keyword(value.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
                if (comma == std::string_view::npos) break;
                at = comma + 1;
            }
        }
    }
    for (std::string_view key : {"article:tag", "rel:tag"})
        for (std::string_view value : values_of(meta, key)) meta.add_keyword(value);
    meta.category = first_value(meta, {"article:section", "schema:articleSection"});
    meta.description = first_value(meta, {"description", "og:description", "schema:description"});
    meta.author = first_value(meta, {"author", "dc.creator", "article:author", "schema:author.name", "schema:author"});
    meta.published = first_instant(meta, {"article:published_time", "dc.date", "schema:datePublished"});
    meta.modified = first_instant(meta, {"article:modified_time", "schema:dateModified"});
    if (!meta.title) meta.title = first_value(meta, {"og:title", "schema:headline", "schema:name"});
    return meta;
}

std::optional<std::string> html_base_href(const html::HtmlDocument& doc) {
    const HtmlTree tree(doc);
    const std::vector<bool> inside = inside_head(tree);
    for (std::uint32_t id = 1; id < doc.nodes.size(); ++id) {
        if (!inside[id] || tree.name(id) != "base") continue;
        const std::optional<std::string_view> href = tree.attribute(id, "href");
        if (!href) continue;
        const std::string_view trimmed = trim_white_space(*href);
        if (trimmed.empty()) return std::nullopt;
        return std::string(trimmed);
    }
    return std::nullopt;
}

}  // namespace tolvo
