// The node arena of one HTML document, built by `read_html_document` from the tree an HTML5
// tree builder makes of the text.
//
// Node 0 is the document node, node 1 the root `html` element; ids follow document order (a
// parent before its children, earlier siblings' subtrees before later ones). Names are ids of
// the document's name table; children, attributes and content items live in flat arrays shared
// by all nodes. Every text run of the final tree is stored once, in document order, in one
// buffer: an element's text content is then the buffer's range from its first run to its last
// descendant's, so texts take memory linear in the document however deep it nests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/adapter/name_table.h"
#include "core/value/hash_keys.h"
#include "core/value/pod_array.h"

namespace tolvo::html {

inline constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;
inline constexpr std::uint32_t kNoName = 0xFFFFFFFFu;

struct HtmlNode {
    std::uint32_t parent = kNoNode;
    std::uint32_t name = kNoName;  // the element's local name; none for the document node
    std::uint32_t children_begin = 0;
    std::uint32_t children_count = 0;
    std::uint64_t attrs_begin = 0;
    std::uint32_t attrs_count = 0;
    // The 1-based position among the siblings of the same name, 0 when no sibling shares it.
    std::uint32_t sibling_index = 0;
    std::uint64_t content_begin = 0;
    std::uint64_t content_count = 0;
    std::uint64_t text_begin = 0;
    std::uint64_t text_end = 0;
};

struct HtmlAttribute {
    std::uint32_t name = 0;
    std::uint64_t value_begin = 0;  // in `HtmlDocument::values`
    std::uint64_t value_end = 0;
};

// One item of a node's content in document order: a run of text (a range of the text buffer),
// or the node's k-th element child.
struct HtmlContentItem {
    static constexpr std::uint64_t kElement = ~std::uint64_t{0};
    std::uint64_t begin = 0;  // a text's start, or k for an element
    std::uint64_t end = 0;    // a text's end, or kElement

    bool is_element() const { return end == kElement; }
};

// Per name id, what the adapter's traits and references need to know of a tag name.
enum : std::uint8_t {
    kBlockTag = 1,
    kAnchorTag = 2,   // "a": a link when it has "href"
    kTableTag = 4,
    kHeadingTag = 8,
    kHrefTag = 16,    // "a", "link", "area": the reference attribute is "href"
    kSrcTag = 32,     // "frame", "iframe": the reference attribute is "src"
};

struct HtmlDocument {
    json::PodArray<HtmlNode> nodes;
    json::PodArray<std::uint32_t> child_ids;
    json::PodArray<HtmlAttribute> attrs;
    json::PodArray<HtmlContentItem> content;
    std::string text;    // every text run of the tree, in document order
    std::string values;  // every attribute value
    NameTable names;
    std::vector<std::uint8_t> tag_flags;  // by name id
    // The value of each "id" attribute (untrimmed, possibly empty), to the first element in
    // document order that carries it.
    std::unordered_map<std::string, std::uint32_t, KeyedTextHash, std::equal_to<>> ids;
    // The absolute URL relative references are read against; none unless an opener sets it.
    std::optional<std::string> base;

    std::span<const std::uint32_t> children(const HtmlNode& n) const {
        return {child_ids.data() + n.children_begin, n.children_count};
    }
    std::span<const HtmlAttribute> attributes(const HtmlNode& n) const {
        return {attrs.data() + n.attrs_begin, n.attrs_count};
    }
    std::span<const HtmlContentItem> items(const HtmlNode& n) const {
        return {content.data() + n.content_begin, static_cast<std::size_t>(n.content_count)};
    }
    std::string_view text_of(const HtmlNode& n) const {
        return std::string_view(text).substr(n.text_begin, n.text_end - n.text_begin);
    }
    std::string_view run_of(const HtmlContentItem& item) const {
        return std::string_view(text).substr(item.begin, item.end - item.begin);
    }
    std::string_view value_of(const HtmlAttribute& a) const {
        return std::string_view(values).substr(a.value_begin, a.value_end - a.value_begin);
    }
};

// What a text is written in: HTML, or XHTML, whose C1 control characters and numeric
// references to them read as XML reads them.
enum class Markup : std::uint8_t { Html, Xhtml };

// The document that an HTML5 parse of `text` (already decoded) gives, with the scripting flag
// set: the content of a `noscript` element is its one text run. Every text parses; a leading
// byte-order mark is dropped. Elements are nested no deeper than `kMaxElementDepth`: start tags
// past it are read as absent, their content kept in the deepest element.
HtmlDocument read_html_document(std::string_view text, Markup markup = Markup::Html);

}  // namespace tolvo::html
