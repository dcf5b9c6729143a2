// What a finished paragraph becomes: a heading, a list item, block-quote
// text, a table cell or a plain paragraph, followed by its inline drafts.
#include <algorithm>

#include "core/text/white_space.h"
#include "text/readers/rtf/reader.h"

namespace tolvo::rtf {

namespace {

constexpr int kMaxStyleLinks = 32;

// The first style of the chain from `number` through its based-on links
// that `has` accepts; a loop or a missing style ends the search.
template <class Has>
const RtfStyle* find_in_chain(const RtfReader& reader, std::int32_t number, Has&& has) {
    for (int links = 0; links <= kMaxStyleLinks; ++links) {
        const auto found = reader.styles.find(number);
        if (found == reader.styles.end()) return nullptr;
        if (has(found->second)) return &found->second;
        if (!found->second.based_on || *found->second.based_on == number) return nullptr;
        number = *found->second.based_on;
    }
    return nullptr;
}

std::optional<std::uint8_t> heading_level(const RtfReader& reader, const RtfParagraph& p) {
    if (p.outline_level) return p.outline_level;
    if (!p.style) return std::nullopt;
    const RtfStyle* style = find_in_chain(reader, *p.style, [](const RtfStyle& s) { return s.outline_level.has_value(); });
    return style ? style->outline_level : std::nullopt;
}

bool is_quote(const RtfReader& reader, const RtfParagraph& p) {
    return p.style && find_in_chain(reader, *p.style, [](const RtfStyle& s) { return s.quote; }) != nullptr;
}

struct ListItem {
    std::int32_t key;
    std::uint8_t level;
    bool ordered;
};

std::optional<ListItem> list_item(const RtfReader& reader, const RtfParagraph& p) {
    if (p.list && p.list->first != 0) {
        const auto [number, level] = *p.list;
        bool ordered = false;
        if (const auto id = reader.list_overrides.find(number); id != reader.list_overrides.end()) {
            if (const auto list = reader.lists.find(id->second); list != reader.lists.end())
                ordered = level < list->second.size() && list->second[level];
        }
        return ListItem{number, level, ordered};
    }
    if (p.numbering != Numbering::None) return ListItem{-1, 0, p.numbering != Numbering::Bulleted};
    return std::nullopt;
}

void place_list_item(RtfReader& reader, const ListItem& item, const std::string& text, const RtfParagraph& p) {
    close_quote(reader);
    const std::size_t depth = std::size_t{item.level} + 1;
    close_lists(reader, std::min(reader.list_stack.size(), depth));
    if (reader.list_stack.size() == depth && reader.list_stack[item.level].key != item.key)
        close_lists(reader, item.level);
    while (reader.list_stack.size() < depth) {
        if (item.ordered) reader.blocks.push_back(draft::Open{std::nullopt, container::OrderedList{1}});
        else reader.blocks.push_back(draft::Open{std::nullopt, container::UnorderedList{}});
        reader.list_stack.push_back(RtfListFrame{item.key, false});
    }
    RtfListFrame& frame = reader.list_stack.back();
    if (frame.item_open) reader.blocks.push_back(draft::Close{});
    reader.blocks.push_back(draft::Open{std::nullopt, container::Item{}});
    frame.item_open = true;
    if (!text.empty()) reader.blocks.push_back(draft::Text{text});
    flush_pieces(reader.blocks, p);
}

struct Span {
    bool code;
    std::uint32_t start;
    std::uint32_t end;
};

}  // namespace

void close_lists(RtfReader& reader, std::size_t depth) {
    while (reader.list_stack.size() > depth) {
        if (reader.list_stack.back().item_open) reader.blocks.push_back(draft::Close{});
        reader.blocks.push_back(draft::Close{});
        reader.list_stack.pop_back();
    }
}

void close_quote(RtfReader& reader) {
    if (!reader.quote_open) return;
    reader.blocks.push_back(draft::Close{});
    reader.quote_open = false;
}

namespace {

// The cell being read at `level` ends with `text`: it takes the level's tables and callouts.
void push_cell(RtfTableLevel& level, std::string_view text) {
    DraftCell cell = DraftCell::plain(text);
    cell.tables = std::move(level.cell_tables);
    level.cell_tables.clear();
    fold_cell_text(cell);
    cell.callouts = std::move(level.cell_callouts);
    level.cell_callouts.clear();
    level.row_cells.push_back(std::move(cell));
    level.cell_text.clear();
}

void push_row(RtfTableLevel& level) {
    level.rows.push_back(RtfRow{level.row_header, std::move(level.row_cells)});
    level.row_cells.clear();
    level.row_header = false;
}

// The table of one level with what it has read; cells that no row end
// followed are a row still. None when it has no row.
std::optional<draft::Table> finish_level(RtfTableLevel& level) {
    if (!trim_white_space(level.cell_text).empty() || !level.cell_tables.empty() || !level.cell_callouts.empty())
        push_cell(level, level.cell_text);
    if (!level.row_cells.empty()) push_row(level);
    if (level.rows.empty()) return std::nullopt;
    draft::Table table;
    std::size_t first = 0;
    if (level.rows.front().header && draft::take_header(table, level.rows.front().cells)) first = 1;
    for (std::size_t i = first; i < level.rows.size(); ++i) table.rows.push_back(std::move(level.rows[i].cells));
    level.rows.clear();
    return table;
}

// The callouts of the paragraph's notes go to the cell being read at
// `level`, without places in its text (the paragraphs' texts are joined).
void take_callouts(RtfTableLevel& level, const RtfParagraph& paragraph) {
    for (const RtfPiece& piece : paragraph.pieces)
        if (const auto* note = std::get_if<piece::Note>(&piece))
            level.cell_callouts.push_back(
                draft::Callout{static_cast<std::uint8_t>(note->endnote ? 1 : 0), false, std::nullopt, note->label});
}

// Tables deeper than `depth` end: each goes into the cell being read in the table above it.
void close_deeper(RtfReader& reader, std::size_t depth) {
    while (reader.tables.size() > std::max<std::size_t>(depth, 1)) {
        std::optional<draft::Table> table = finish_level(reader.tables.back());
        reader.tables.pop_back();
        if (!table) continue;
        // It stands after the text its cell has read so far.
        table->at = static_cast<std::uint32_t>(reader.tables.back().cell_text.size());
        reader.tables.back().cell_tables.push_back(std::move(*table));
    }
}

}  // namespace

RtfTableLevel& table_level(RtfReader& reader, std::size_t depth) {
    // Deeper paragraphs count as of the deepest table.
    depth = std::clamp<std::size_t>(depth, 1, kMaxNestedTables);
    if (reader.tables.size() < depth) reader.tables.resize(depth);
    return reader.tables[depth - 1];
}

std::size_t table_depth(const RtfParagraph& paragraph) {
    if (!paragraph.in_table && paragraph.itap == 0) return 0;
    return std::clamp<std::size_t>(paragraph.itap, 1, kMaxNestedTables);
}

void flush_table(RtfReader& reader) {
    if (reader.tables.empty()) return;
    close_deeper(reader, 1);
    std::optional<draft::Table> table = finish_level(reader.tables.front());
    reader.tables.clear();
    if (!table) return;
    close_lists(reader, 0);
    close_quote(reader);
    reader.blocks.push_back(std::move(*table));
}

void end_cell(RtfReader& reader, RtfParagraph& paragraph, std::size_t depth) {
    close_deeper(reader, depth);
    RtfTableLevel& level = table_level(reader, depth);
    take_callouts(level, paragraph);
    push_cell(level, level.cell_text + " " + paragraph.text);
    paragraph.text.clear();
    paragraph.pieces.clear();
    paragraph.anchor.reset();
}

void end_row(RtfReader& reader, std::size_t depth) {
    close_deeper(reader, depth);
    push_row(table_level(reader, depth));
}

void flush_pieces(std::vector<DraftBlock>& out, const RtfParagraph& paragraph) {
    const auto length = static_cast<std::uint32_t>(paragraph.text.size());
    if (paragraph.anchor) out.push_back(draft::Id{*paragraph.anchor});
    std::vector<Span> spans;
    for (const RtfPiece& piece : paragraph.pieces) {
        if (const auto* run = std::get_if<piece::Run>(&piece)) {
            const std::uint32_t end = std::min(run->end, length);
            if (run->start >= end) continue;
            if (!spans.empty() && spans.back().code == run->code && std::uint64_t{spans.back().end} + 1 >= run->start)
                spans.back().end = std::max(spans.back().end, end);
            else spans.push_back(Span{run->code, run->start, end});
        } else if (const auto* note = std::get_if<piece::Note>(&piece)) {
            out.push_back(draft::Callout{static_cast<std::uint8_t>(note->endnote ? 1 : 0), false,
                                         std::min(note->position, length), note->label});
        } else if (const auto* index = std::get_if<piece::Index>(&piece)) {
            out.push_back(draft::IndexMark{index->text});
        } else if (const auto* link = std::get_if<piece::Link>(&piece)) {
            out.push_back(draft::Ref{static_cast<std::uint8_t>(link->local ? 1 : 0),
                                     link->text.empty() ? std::nullopt : std::optional<std::string>(link->text),
                                     link->target});
        } else if (const auto* mark = std::get_if<piece::Bookmark>(&piece)) {
            out.push_back(draft::Anchor{mark->name});
        }
    }
    for (const Span& span : spans) {
        if (span.start == 0 && span.end == length) continue;
        out.push_back(draft::Span{span.start, span.end, span.code ? "code" : "emphasis", {}, {}});
    }
}

void end_note_paragraph(RtfNote& note) {
    const RtfParagraph paragraph = std::exchange(note.paragraph, RtfParagraph{});
    const std::string_view text = trim_white_space(paragraph.text);
    if (text.empty()) return;
    note.blocks.push_back(draft::Paragraph{std::string(text)});
    flush_pieces(note.blocks, paragraph);
}

namespace {

// The paragraph after `p`: no text yet, and the properties of `p`, which only "\pard" resets.
RtfParagraph next_paragraph(const RtfParagraph& p) {
    RtfParagraph next;
    next.style = p.style;
    next.list = p.list;
    next.outline_level = p.outline_level;
    next.in_table = p.in_table;
    next.itap = p.itap;
    next.numbering = p.numbering;
    return next;
}

}  // namespace

void end_paragraph(RtfReader& reader, RtfParagraph& current) {
    const RtfParagraph p = std::exchange(current, next_paragraph(current));
    const std::string text(trim_white_space(p.text));
    if (const std::size_t depth = table_depth(p); depth > 0) {
        close_deeper(reader, depth);
        RtfTableLevel& level = table_level(reader, depth);
        take_callouts(level, p);
        std::string& cell_text = level.cell_text;
        if (!cell_text.empty()) cell_text += ' ';
        cell_text += text;
        return;
    }
    flush_table(reader);
    if (const std::optional<std::uint8_t> level = heading_level(reader, p); level && *level <= 8) {
        close_lists(reader, 0);
        close_quote(reader);
        if (!text.empty()) reader.blocks.push_back(draft::Heading{static_cast<std::uint8_t>(*level + 1), text});
        flush_pieces(reader.blocks, p);
        return;
    }
    if (const std::optional<ListItem> item = list_item(reader, p)) {
        place_list_item(reader, *item, text, p);
        return;
    }
    if (is_quote(reader, p)) {
        close_lists(reader, 0);
        if (!reader.quote_open) reader.blocks.push_back(draft::Open{std::nullopt, container::Blockquote{}});
        reader.quote_open = true;
        if (!text.empty()) reader.blocks.push_back(draft::Text{text});
        flush_pieces(reader.blocks, p);
        return;
    }
    close_lists(reader, 0);
    close_quote(reader);
    if (!text.empty() || holds_item<piece::Note>(p.pieces)) reader.blocks.push_back(draft::Paragraph{text});
    flush_pieces(reader.blocks, p);
}

}  // namespace tolvo::rtf
