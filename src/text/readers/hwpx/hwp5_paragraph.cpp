// One HWP 5 paragraph and its controls: tables, notes, hyperlinks,
// bookmarks and the text boxes of drawings; headers, footers and every other
// control are passed over with the records nested under them.
#include <algorithm>

#include "core/text/white_space.h"
#include "formats/cfb/little_endian.h"
#include "text/readers/hwpx/hwp5.h"

namespace tolvo::hwp {

namespace {

using Records = std::span<const Hwp5Record>;

enum class ControlKind : std::uint8_t {
    Table, Footnote, Endnote, HeaderFooter, Hyperlink, Bookmark, Drawing, Field, Other
};

ControlKind classify(std::string_view data) {
    if (data.size() < 4) return ControlKind::Other;
    const std::uint32_t word = cfb::le_u32(data, 0);
    const char id[4] = {static_cast<char>(word >> 24), static_cast<char>(word >> 16), static_cast<char>(word >> 8),
                        static_cast<char>(word)};
    const std::string_view name(id, 4);
    if (name == "tbl ") return ControlKind::Table;
    if (name == "fn  ") return ControlKind::Footnote;
    if (name == "en  ") return ControlKind::Endnote;
    if (name == "head" || name == "foot") return ControlKind::HeaderFooter;
    if (name == "%hlk") return ControlKind::Hyperlink;
    if (name == "bokm") return ControlKind::Bookmark;
    if (name == "gso ") return ControlKind::Drawing;
    return name[0] == '%' ? ControlKind::Field : ControlKind::Other;
}

// The first record after the subtree of the record at `at`.
std::size_t subtree_end(Records records, std::size_t at) {
    const std::uint16_t level = records[at].level;
    std::size_t end = at + 1;
    while (end < records.size() && records[end].level > level) ++end;
    return end;
}

// Every paragraph among the records, read in order.
std::vector<HwpBlock> read_paragraphs(Records records, Hwp5Reading& reading) {
    std::vector<HwpBlock> blocks;
    std::size_t k = 0;
    while (k < records.size()) {
        if (records[k].tag != kTagParaHeader) {
            ++k;
            continue;
        }
        Hwp5Paragraph paragraph = read_hwp5_paragraph(records, k, reading);
        for (HwpBlock& block : paragraph.blocks) blocks.push_back(std::move(block));
        k = paragraph.next;
    }
    return blocks;
}

bool on_char_boundary(std::string_view text, std::size_t at) {
    return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

std::string field_text(const std::string& text, const std::vector<FieldRange>& ranges, std::size_t index) {
    if (index >= ranges.size()) return {};
    const std::size_t start = ranges[index].start;
    const std::size_t end = ranges[index].end.value_or(text.size());
    if (start > end || end > text.size() || !on_char_boundary(text, start) || !on_char_boundary(text, end)) return {};
    return std::string(trim_white_space(std::string_view(text).substr(start, end - start)));
}

std::optional<std::string> bookmark_name(std::string_view d) {
    const std::size_t n = d.size();
    for (std::size_t k = 6; k <= 14; k += 2) {
        if (n < k + 2) return std::nullopt;
        if (cfb::le_u16(d, k) != 1) continue;
        if (n < k + 4) return std::nullopt;
        const std::size_t c = cfb::le_u16(d, k + 2);
        if (c != 0 && k + 4 + 2 * c <= n) return read_hwp5_string(d, k + 2);
    }
    return std::nullopt;
}

struct PlacedCell {
    std::string text;
    std::uint32_t column = 0;
    std::uint64_t span = 1;
    bool header = false;
};

// The text of paragraph blocks, each trimmed, joined with blanks; a table
// among them keeps its words there.
std::string blocks_text(const std::vector<HwpBlock>& blocks) {
    std::string out;
    auto add_text = [&](std::string_view text) {
        text = trim_white_space(text);
        if (text.empty()) return;
        if (!out.empty()) out += ' ';
        out += text;
    };
    for (const HwpBlock& block : blocks) {
        add_text(block.text);
        for (const HwpPiece& item : block.pieces) {
            const auto* inner = std::get_if<piece::Table>(&item);
            if (inner == nullptr) continue;
            if (inner->header)
                for (const std::string& text : *inner->header) add_text(text);
            for (const std::vector<DraftCell>& inner_row : inner->rows)
                for (const DraftCell& inner_cell : inner_row) add_text(inner_cell.text);
        }
    }
    return out;
}

std::optional<HwpBlock> read_table(Records children, Hwp5Reading& reading) {
    if (children.empty() || reading.over_budget) return std::nullopt;
    const std::uint16_t cell_level = children[0].level;
    std::vector<std::vector<PlacedCell>> rows;
    std::vector<piece::NoteRef> cell_notes;
    std::optional<std::string> caption;
    // A caption's list comes before the table record; the cells' lists follow it.
    bool in_cells = std::none_of(children.begin(), children.end(), [&](const Hwp5Record& r) {
        return r.tag == kTagTable && r.level == cell_level;
    });
    std::size_t k = 0;
    while (k < children.size()) {
        if (children[k].tag == kTagTable && children[k].level == cell_level) in_cells = true;
        if (children[k].tag != kTagListHeader || children[k].level != cell_level) {
            ++k;
            continue;
        }
        const std::string_view head = children[k].data;
        std::size_t end = k + 1;
        while (end < children.size() && !(children[end].level == cell_level &&
                                          (children[end].tag == kTagListHeader || children[end].tag == kTagTable)))
            ++end;
        std::vector<HwpBlock> blocks = read_paragraphs(children.subspan(k + 1, end - k - 1), reading);
        if (!in_cells) {
            for (HwpBlock& caption_block : blocks) take_note_refs(caption_block.pieces, cell_notes);
            std::string text = blocks_text(blocks);
            if (!text.empty()) caption = caption ? *caption + " " + text : std::move(text);
            k = end;
            continue;
        }
        PlacedCell cell;
        cell.text = blocks_text(blocks);
        for (HwpBlock& cell_block : blocks) take_note_refs(cell_block.pieces, cell_notes);
        cell.header = head.size() >= 6 && (cfb::le_u8(head, 2) & 0x80) != 0;
        // A cell's list header gives its column address, its row address, then its column and
        // row spans; the row span needs no reading, as the rows below give their cells' columns.
        cell.column = head.size() >= 10 ? cfb::le_u16(head, 8) : 0;
        const std::uint32_t row = head.size() >= 12 ? cfb::le_u16(head, 10) : 0;
        const std::uint32_t span = head.size() >= 14 ? cfb::le_u16(head, 12) : 1;
        cell.span = std::min<std::uint64_t>(span == 0 ? 1 : span, kMaxSpan);
        const std::uint64_t added_rows = row >= rows.size() ? row + 1 - rows.size() : 0;
        if (!reading.budget.spend(added_rows + cell.span - 1)) {
            reading.over_budget = true;
            return std::nullopt;
        }
        rows.resize(std::max<std::size_t>(rows.size(), std::size_t{row} + 1));
        rows[row].push_back(std::move(cell));
        k = end;
    }

    std::vector<std::vector<DraftCell>> table_rows;
    for (std::vector<PlacedCell>& row : rows) {
        std::stable_sort(row.begin(), row.end(), [](const PlacedCell& a, const PlacedCell& b) { return a.column < b.column; });
        std::vector<DraftCell>& out = table_rows.emplace_back();
        for (const PlacedCell& cell : row) {
            // A cell stands at its column address: the columns that a cell spanning rows from
            // above covers stay empty, so each cell keeps its column's label.
            if (cell.column > out.size()) {
                if (!reading.budget.spend(cell.column - out.size())) {
                    reading.over_budget = true;
                    return std::nullopt;
                }
                out.resize(cell.column, DraftCell::plain(""));
            }
            out.push_back(DraftCell::plain(cell.text));
            for (std::uint64_t i = 1; i < cell.span; ++i) out.push_back(DraftCell::plain(""));
        }
    }
    std::optional<std::vector<std::string>> header;
    const bool all_header = rows.size() >= 2 && !rows[0].empty() &&
                            std::all_of(rows[0].begin(), rows[0].end(), [](const PlacedCell& c) { return c.header; });
    if (all_header) {
        header.emplace();
        for (DraftCell& cell : table_rows[0]) header->push_back(std::move(cell.text));
        table_rows.erase(table_rows.begin());
    }
    if (table_rows.empty()) return std::nullopt;
    HwpBlock block;
    block.pieces.emplace_back(piece::Table{std::move(caption), std::move(header), std::move(table_rows), std::move(cell_notes)});
    block.style.head_kind = kNoStyle;
    return block;
}

struct ParagraphState {
    std::string text;
    std::vector<HwpPiece> pieces;
    // What follows the paragraph, in control order: its tables and the
    // paragraphs of its drawings' text boxes.
    std::vector<HwpBlock> after;
    std::vector<FieldRange> field_ranges;
    std::size_t field_index = 0;
    std::vector<std::size_t> note_marks;  // where the text's note controls stand
    std::size_t note_index = 0;
};

void read_note(Records children, bool endnote, ParagraphState& state, Hwp5Reading& reading) {
    ++reading.note_counter;
    std::string label = "n" + std::to_string(reading.note_counter);
    std::vector<HwpBlock> body = read_paragraphs(children, reading);
    // The note's marker stands where its control character is in the text; a text without one
    // puts it after the paragraph's last word.
    const std::size_t at = state.note_index < state.note_marks.size()
                               ? state.note_marks[state.note_index]
                               : trim_trailing_white_space(state.text).size();
    ++state.note_index;
    const auto offset = static_cast<std::uint32_t>(at);
    state.pieces.emplace_back(piece::NoteRef{label, offset, endnote});
    reading.notes.push_back(HwpNote{std::move(label), endnote, {}, std::move(body)});
}

// A drawing's shape components (a group's nested in it) hold each text box
// as a list header followed by the box's paragraphs at the header's level.
void read_text_boxes(Records children, ParagraphState& state, Hwp5Reading& reading) {
    std::size_t k = 0;
    while (k < children.size()) {
        if (children[k].tag != kTagListHeader) {
            ++k;
            continue;
        }
        const std::uint16_t level = children[k].level;
        ++k;
        while (k < children.size() && children[k].tag == kTagParaHeader && children[k].level == level) {
            Hwp5Paragraph paragraph = read_hwp5_paragraph(children, k, reading);
            for (HwpBlock& block : paragraph.blocks) state.after.push_back(std::move(block));
            k = paragraph.next;
        }
    }
}

void read_link(std::string_view data, ParagraphState& state) {
    const std::string command = read_hwp5_string(data, 9).value_or("");
    const std::string_view target = trim_white_space(std::string_view(command).substr(0, command.find(';')));
    if (!target.empty())
        state.pieces.emplace_back(piece::Link{std::string(target), field_text(state.text, state.field_ranges, state.field_index),
                                              target.starts_with('#')});
    ++state.field_index;
}

void read_control(Records records, std::size_t at, std::size_t end, ParagraphState& state, Hwp5Reading& reading) {
    const Records children = records.subspan(at + 1, end - at - 1);
    switch (classify(records[at].data)) {
        case ControlKind::Table:
            if (std::optional<HwpBlock> table = read_table(children, reading)) state.after.push_back(std::move(*table));
            break;
        case ControlKind::Drawing: read_text_boxes(children, state, reading); break;
        case ControlKind::Footnote: read_note(children, false, state, reading); break;
        case ControlKind::Endnote: read_note(children, true, state, reading); break;
        case ControlKind::Hyperlink: read_link(records[at].data, state); break;
        case ControlKind::Bookmark:
            for (const Hwp5Record& child : children) {
                std::optional<std::string> name = bookmark_name(child.data);
                if (!name) continue;
                if (!name->empty()) state.pieces.emplace_back(piece::Bookmark{std::move(*name)});
                break;
            }
            break;
        case ControlKind::Field: ++state.field_index; break;
        case ControlKind::HeaderFooter:
        case ControlKind::Other: break;
    }
}

}  // namespace

Hwp5Paragraph read_hwp5_paragraph(Records records, std::size_t index, Hwp5Reading& reading) {
    const Hwp5Record& header = records[index];
    const std::uint32_t level = header.level;
    const std::uint32_t shape = header.data.size() >= 10 ? cfb::le_u16(header.data, 8) : 0;
    ParaStyle style;
    style.head_kind = kNoStyle;
    if (const auto found = reading.para_styles.find(std::to_string(shape)); found != reading.para_styles.end())
        style = found->second;

    ParagraphState state;
    std::size_t j = index + 1;
    while (j < records.size() && records[j].level > level) {
        const Hwp5Record& record = records[j];
        if (record.level != level + 1) {
            ++j;
        } else if (record.tag == kTagParaText) {
            decode_para_text(record.data, state.text, state.field_ranges, state.note_marks);
            ++j;
        } else if (record.tag == kTagCtrlHeader) {
            const std::size_t end = subtree_end(records, j);
            read_control(records, j, end, state, reading);
            j = end;
        } else {
            ++j;
        }
    }
    Hwp5Paragraph out;
    out.blocks.push_back(HwpBlock{std::move(state.text), std::move(state.pieces), style});
    for (HwpBlock& block : state.after) out.blocks.push_back(std::move(block));
    out.next = j;
    return out;
}

}  // namespace tolvo::hwp
