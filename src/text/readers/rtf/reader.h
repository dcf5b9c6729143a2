// The state of one RTF reading, shared by the group walk, the paragraph
// rules and the readers of the document's tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "text/model/records.h"
#include "text/model/table_bounds.h"
#include "text/readers/rtf/tokens.h"

namespace tolvo::rtf {

// The character state; a nested group starts with a copy of its parent's.
struct RtfGroupState {
    std::uint32_t uc = 1;
    bool italic = false;
    bool bold = false;
    bool code = false;
    bool deleted = false;
    bool collecting = false;
    std::optional<std::int32_t> font;  // the current font; none: the document's default font
    std::optional<CharRange> range;  // the kind of characters declared last
    bool associated = false;  // "\af" names the associated font of `range` (not of a right-to-left run)
    std::optional<std::int32_t> range_fonts[3];  // the associated font of each kind of characters
};

namespace piece {
struct Note { std::string label; std::uint32_t position = 0; bool endnote = false; };
struct Index { std::string text; };
struct Link { std::string target; std::string text; bool local = false; };
struct Bookmark { std::string name; };
struct Run { bool code = false; std::uint32_t start = 0; std::uint32_t end = 0; };
}  // namespace piece

using RtfPiece = std::variant<piece::Note, piece::Index, piece::Link, piece::Bookmark, piece::Run>;

enum class Numbering : std::uint8_t { None, Numbered, Bulleted };

// The paragraph being built. Nested groups share it, so a paragraph
// property set inside a group outlives the group.
struct RtfParagraph {
    std::string text;  // white space already folded
    std::vector<RtfPiece> pieces;
    std::optional<std::string> anchor;
    std::optional<std::int32_t> style;
    std::optional<std::pair<std::int32_t, std::uint8_t>> list;  // override number, level
    std::optional<std::uint8_t> outline_level;
    bool in_table = false;
    std::uint8_t itap = 0;  // how deep its table nests: 1 a table, 2 a table in a cell, ...
    Numbering numbering = Numbering::None;
};

struct RtfNote {
    std::string label;
    std::vector<DraftBlock> blocks;
    bool endnote = false;
    RtfParagraph paragraph;
};

struct RtfFont {
    bool monospace = false;
    const Encoding* encoding = nullptr;  // none: the document's
    bool code_page = false;  // the encoding comes from the entry's own code page
    bool ansi = false;  // the entry's character set is ANSI, which has no encoding of its own
};

struct RtfStyle {
    std::optional<std::int32_t> based_on;
    std::optional<std::uint8_t> outline_level;
    bool quote = false;
    bool italic = false;
    bool bold = false;
};

struct RtfListFrame {
    std::int32_t key = 0;  // the list override number, -1 for old-style numbering
    bool item_open = false;
};

struct RtfRow {
    bool header = false;
    std::vector<DraftCell> cells;
};

// One table being read: the outer one, or one nested in a cell of the table above it.
struct RtfTableLevel {
    std::vector<RtfRow> rows;  // finished rows
    std::vector<DraftCell> row_cells;  // cells of the row being read
    std::string cell_text;  // finished paragraphs of the cell being read, joined by blanks
    std::vector<draft::Table> cell_tables;  // tables finished in the cell being read
    std::vector<draft::Callout> cell_callouts;  // callouts of the notes of the cell being read
    bool row_header = false;
};

struct RtfReader {
    explicit RtfReader(std::string_view bytes) : tokens(bytes), encoding(&rtf_document_encoding(bytes)) {}

    RtfTokenizer tokens;
    std::vector<DraftBlock> blocks;
    std::vector<RtfNote> notes;
    DocumentMeta meta;
    const Encoding* encoding;
    std::unordered_map<std::int32_t, RtfFont> fonts;
    std::optional<std::int32_t> default_font;  // "\deff"
    std::unordered_map<std::int32_t, RtfStyle> styles;
    std::unordered_map<std::int32_t, std::int32_t> list_overrides;
    std::unordered_map<std::int32_t, std::vector<bool>> lists;
    std::vector<RtfListFrame> list_stack;
    bool quote_open = false;
    std::vector<RtfTableLevel> tables;  // the outer table first
    std::optional<std::string> field_instruction;
    std::uint32_t note_count = 0;
};

// The group walk: the content of the document's outermost group.
void run_document(RtfReader& reader, RtfParagraph& top);

// Paragraph rules.
void end_paragraph(RtfReader& reader, RtfParagraph& paragraph);
void end_note_paragraph(RtfNote& note);
void flush_pieces(std::vector<DraftBlock>& out, const RtfParagraph& paragraph);
void close_lists(RtfReader& reader, std::size_t depth);
void close_quote(RtfReader& reader);
void flush_table(RtfReader& reader);
// The table of nesting depth `depth` (1 the outer), made when not yet open.
RtfTableLevel& table_level(RtfReader& reader, std::size_t depth);
// The depth of the table a paragraph is in, 0 outside tables.
std::size_t table_depth(const RtfParagraph& paragraph);
void end_cell(RtfReader& reader, RtfParagraph& paragraph, std::size_t depth);
void end_row(RtfReader& reader, std::size_t depth);

// The readers of the document's own groups; each consumes the rest of its
// group, up to and including its closing brace.
void read_font_table(RtfReader& reader);
void read_stylesheet(RtfReader& reader);
void read_list_table(RtfReader& reader);
void read_list_overrides(RtfReader& reader);
void read_info(RtfReader& reader);
std::string group_plain_text(RtfReader& reader);
bool pn_is_bullet(RtfReader& reader);
void skip_group(RtfReader& reader);

}  // namespace tolvo::rtf
