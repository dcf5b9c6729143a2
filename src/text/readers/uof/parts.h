// The UOF reader's pieces: the sets and metadata passes, the body pass and
// the paragraph reader, and what they share.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "formats/xml/helpers.h"
#include "formats/xml/text_runs.h"
#include "text/model/records.h"
#include "text/readers/uof/uof.h"

namespace tolvo::uof {

struct UofSets {
    std::unordered_map<std::string, std::uint8_t> style_levels;
    std::unordered_map<std::string, bool> numbering_bullets;
    std::unordered_map<std::string, std::string> link_targets;
    std::unordered_map<std::string, std::string> bookmark_names;
};

namespace item {
struct NoteRef { std::string label; std::uint32_t offset = 0; bool endnote = false; };
struct Link { std::string target; std::string text; bool internal = false; };
struct Anchor { std::string name; };
}  // namespace item
using ParagraphItem = std::variant<item::NoteRef, item::Link, item::Anchor>;

struct UofParagraph {
    std::string text;
    std::vector<ParagraphItem> items;
    std::optional<std::string> numbering_ref;
    std::uint8_t numbering_level = 0;
    std::optional<std::uint8_t> outline_level;
};

struct UofNote {
    std::string label;
    bool endnote = false;
    std::vector<DraftBlock> blocks;
};

struct ListLevel {
    std::string numbering_id;
    bool item_open = false;
};

struct UofBody {
    std::vector<DraftBlock> blocks;
    std::vector<UofNote> notes;
    std::vector<ListLevel> list_levels;
    const UofSets& sets;
    std::uint64_t note_counter = 0;
};

using Reader = xml::TextRunReader;

UofError xml_error(const Reader& reader, std::string_view context);

// The value of the tag's first attribute with that local name, references
// resolved; none when absent or when a reference cannot be resolved.
std::optional<std::string> uof_attribute(const Reader& reader, std::string_view local);

// An outline level written with white space around it.
std::optional<std::uint8_t> read_level(std::string_view text);

std::expected<UofSets, UofError> read_uof_sets(std::string_view text);
std::expected<DocumentMeta, UofError> read_uof_metadata(std::string_view text);
std::expected<std::vector<DraftBlock>, UofError> read_uof_body(std::string_view text, const UofSets& sets);

// Reads the paragraph whose start tag `reader` has just given; `nesting` is
// how many notes enclose it.
std::expected<UofParagraph, UofError> read_uof_paragraph(Reader& reader, UofBody& body, unsigned nesting);

}  // namespace tolvo::uof
