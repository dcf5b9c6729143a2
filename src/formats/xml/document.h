// The node arena of one XML document, built in one pass by `read_xml_document`.
//
// Node 0 is the document node; every other node is an element, numbered in the document order
// of its start tag. Names are ids of the document's name table; attributes, children and texts
// live in flat arrays shared by all nodes. An element's text is the range of the one text
// buffer between its start and end tags: all character data inside it, descendants' included,
// so texts take memory linear in the document however deep it nests.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "core/adapter/name_table.h"
#include "core/value/pod_array.h"
#include "formats/xml/id_index.h"

namespace tolvo::xml {

inline constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;

struct XmlNode {
    std::uint32_t parent = kNoNode;
    std::uint32_t tag = kNoNode;  // name id; none for the document node
    std::uint32_t children_begin = 0;
    std::uint32_t children_count = 0;
    std::uint64_t attrs_begin = 0;
    std::uint32_t attrs_count = 0;
    // The 1-based position among the siblings of the same name, 0 when no sibling shares it.
    std::uint32_t sibling_index = 0;
    std::uint64_t text_begin = 0;
    std::uint64_t text_end = 0;
};

struct XmlAttribute {
    std::uint32_t name = 0;
    std::uint64_t value_begin = 0;  // in `XmlDocument::values`
    std::uint64_t value_end = 0;
};

struct XmlDocument {
    json::PodArray<XmlNode> nodes;
    json::PodArray<std::uint32_t> child_ids;
    json::PodArray<XmlAttribute> attrs;
    std::string text;    // all character data, references replaced
    std::string values;  // all attribute values, references replaced
    NameTable names;
    std::vector<std::uint8_t> table_names;  // by name id: 1 when the local part is "table"
    // The value of each `id` and `xml:id` attribute, to the first element that carries it.
    IdIndex ids;

    std::span<const std::uint32_t> children(const XmlNode& n) const {
        return {child_ids.data() + n.children_begin, n.children_count};
    }
    std::span<const XmlAttribute> attributes(const XmlNode& n) const {
        return {attrs.data() + n.attrs_begin, n.attrs_count};
    }
    std::string_view text_of(const XmlNode& n) const {
        return std::string_view(text).substr(n.text_begin, n.text_end - n.text_begin);
    }
    std::string_view value_of(const XmlAttribute& a) const {
        return std::string_view(values).substr(a.value_begin, a.value_end - a.value_begin);
    }
};

// The failure of a build: the reader's message with its place, or one of "unknown entity
// reference '&x;'", "unclosed element '<x>'", "no root element", "content after the root
// element".
struct XmlError {
    std::string message;
};

std::expected<XmlDocument, XmlError> read_xml_document(std::string_view text);

}  // namespace tolvo::xml
