// The paragraph records that the HWPX and HWP 5 readers both reduce a
// document to, and the emitter that turns them into the text model's
// drafts: headings, nested numbered and bulleted lists, tables, inline
// items; with the metadata builder and the error type of both readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "text/model/model.h"
#include "text/model/table_bounds.h"

namespace tolvo::hwp {

struct ParaStyle {
    std::uint32_t list_id = 0;
    std::uint8_t level = 0;      // 0 for the outermost level
    std::uint8_t head_kind = 0;  // 0 none, 1 outline, 2 numbering, 3 bullet, 255 no definition
};

inline constexpr std::uint8_t kNoStyle = 255;

namespace piece {
struct NoteRef { std::string label; std::uint32_t offset = 0; bool endnote = false; };
struct Link { std::string target; std::string text; bool internal = false; };
struct Bookmark { std::string name; };
// A table in its paragraph's place; the references of notes met in its
// cells follow it, so that no note loses its callout.
struct Table {
    std::optional<std::string> caption;
    std::optional<std::vector<std::string>> header;
    std::vector<std::vector<DraftCell>> rows;
    std::vector<NoteRef> cell_notes;
};
}  // namespace piece

using HwpPiece = std::variant<piece::NoteRef, piece::Link, piece::Bookmark, piece::Table>;

struct HwpBlock {
    std::string text;
    std::vector<HwpPiece> pieces;
    ParaStyle style;
};

// A footnote or endnote body: drafts for HWPX, paragraphs for HWP 5.
struct HwpNote {
    std::string label;
    bool endnote = false;
    std::vector<DraftBlock> drafts;
    std::vector<HwpBlock> blocks;
};

using ParaStyleMap = std::unordered_map<std::string, ParaStyle>;
using NumberingStarts = std::unordered_map<std::uint32_t, std::uint64_t>;

struct HeaderMaps {
    ParaStyleMap para_styles;
    NumberingStarts numbering_starts;
};


struct TableBudget {
    std::uint64_t left = kTableCellBudget;
    // Takes `n` added cells or rows; false once the read has used them all.
    bool spend(std::uint64_t n);
};

struct HwpListLevel {
    std::uint32_t list_id = 0;
    std::uint8_t head_kind = 2;
    bool item_open = false;
};

struct BlockEmitter {
    std::vector<DraftBlock> blocks;
    std::vector<HwpNote> notes;
    std::vector<HwpListLevel> list_stack;
    const HeaderMaps* header = nullptr;
    std::uint64_t note_counter = 0;
    TableBudget budget;
};

void emit_block(BlockEmitter& emitter, HwpBlock block);
void close_list_level(BlockEmitter& emitter);
void emit_pieces(BlockEmitter& emitter, std::vector<HwpPiece>& pieces);
// Moves the note references among `pieces`, those a table carries for its
// cells included, to `out`: a table keeps them when its cells' own
// paragraphs are reduced to text.
void take_note_refs(std::vector<HwpPiece>& pieces, std::vector<piece::NoteRef>& out);
// A note body after the document's paragraphs: its opening, `body`, its close.
void emit_note(BlockEmitter& emitter, const HwpNote& note, std::vector<DraftBlock> body);

// The document's (key, value) metadata pairs as its metadata record.
DocumentMeta meta_from_pairs(const std::vector<std::pair<std::string, std::string>>& pairs);

struct HwpxError {
    enum class Kind : std::uint8_t { Xml, Zip, Message, Hwp5 };
    Kind kind = Kind::Message;
    std::string part;     // Xml: the member being parsed
    std::string message;  // the XML or archive reader's text, or the reader's own message

    std::string display() const;
};

}  // namespace tolvo::hwp
