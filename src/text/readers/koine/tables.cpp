// Tables: a table sim of rows and cells, with cells that span columns and
// rows, and a verse block of pipe-separated lines. Spanned places are
// filled with empty cells so each column keeps its index in every row.
#include <algorithm>
#include <charconv>

#include "core/text/white_space.h"
#include "text/model/table_bounds.h"
#include "text/readers/koine/converter.h"

namespace tolvo {

using namespace vemra;

namespace {

struct CarriedSpan {
    std::uint32_t column = 0;
    std::uint32_t rows_left = 0;
};

// An unsigned decimal with an optional "+"; anything else, and zero, is 1;
// no cell spans more than the bound.
std::uint32_t span_count(std::string_view parameter) {
    std::string_view digits = trim_white_space(parameter);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value == 0) return 1;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, kMaxSpan));
}

void fill_carried(std::vector<CarriedSpan>& carried, std::vector<DraftCell>& cells, std::uint32_t& column) {
    for (;;) {
        auto found =
            std::find_if(carried.begin(), carried.end(), [&](const CarriedSpan& s) { return s.column == column; });
        if (found == carried.end()) return;
        if (--found->rows_left == 0) carried.erase(found);
        cells.push_back(DraftCell::plain(""));
        ++column;
    }
}

struct CellSpans {
    std::uint32_t columns = 1;
    std::uint32_t rows = 1;
    std::size_t read = 0;  // leading nodes of the first paragraph taken as spans
};

CellSpans read_spans(const KoineConverter& cx, const para::SimBlock& cell) {
    CellSpans spans;
    if (cell.grammata.empty()) return spans;
    const auto* first = cell.grammata.front().node.get_if<para::Paragraph>();
    if (first == nullptr) return spans;
    for (const EndoNode& node : first->content) {
        const auto* mono = node.node.get_if<endo::Monosim>();
        if (mono == nullptr) break;
        const std::string name = sim_canonical_name(cx.sims(), mono->sim);
        if (name == "hspan")
            spans.columns = span_count(mono->parameter);
        else if (name == "vspan")
            spans.rows = span_count(mono->parameter);
        else
            break;
        ++spans.read;
    }
    return spans;
}

draft::Table table_of_sim(KoineConverter& cx, const para::SimBlock& table, std::size_t depth);

// The cell's text; the tables nested in it go to `tables`.
std::string cell_text(KoineConverter& cx, const para::SimBlock& cell, std::size_t skip,
                      std::vector<draft::Table>& tables, std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < cell.grammata.size(); ++i) {
        std::string piece;
        const auto* sim = cell.grammata[i].node.get_if<para::SimBlock>();
        if (const auto* p = cell.grammata[i].node.get_if<para::Paragraph>()) {
            piece = endo_text(cx, std::span(p->content).subspan(i == 0 ? skip : 0));
        } else if (sim != nullptr && depth < kMaxNestedTables && sim_canonical_name(cx.sims(), sim->sim) == "table") {
            tables.push_back(table_of_sim(cx, *sim, depth + 1));
            tables.back().at = static_cast<std::uint32_t>(text.size());
            continue;
        } else {
            piece = normalize_space(para_plain_text(cell.grammata[i]));
        }
        if (piece.empty()) continue;
        if (!text.empty()) text += ' ';
        text += piece;
    }
    return text;
}

// The empty cells spans may still add to the table: a span that would pass
// the budget is read as no span, so the columns stay aligned.
struct SpanBudget {
    std::uint64_t left = kTableCellBudget;
    bool take(std::uint64_t cells) {
        if (cells > left) return false;
        left -= cells;
        return true;
    }
};

// The note callouts and links the cell's text gave stay in the cell, without
// a place in its text; the other inline records follow the table as before.
void take_cell_records(KoineConverter& cx, std::size_t from, DraftCell& cell) {
    std::vector<DraftBlock>& records = cx.pending_inline;
    std::size_t kept = from;
    for (std::size_t i = from; i < records.size(); ++i) {
        if (auto* callout = std::get_if<draft::Callout>(&records[i])) {
            callout->at.reset();
            cell.callouts.push_back(std::move(*callout));
        } else if (auto* ref = std::get_if<draft::Ref>(&records[i])) {
            cell.refs.push_back(std::move(*ref));
        } else {
            if (kept != i) records[kept] = std::move(records[i]);
            ++kept;
        }
    }
    records.resize(kept);
}

std::vector<DraftCell> convert_row(KoineConverter& cx, const para::SimBlock& row, std::vector<CarriedSpan>& carried,
                                   SpanBudget& budget, std::size_t depth) {
    std::vector<DraftCell> cells;
    std::uint32_t column = 0;
    for (const ParaNode& child : row.grammata) {
        const auto* cell = child.node.get_if<para::SimBlock>();
        if (cell == nullptr || sim_canonical_name(cx.sims(), cell->sim) != "cell") continue;
        fill_carried(carried, cells, column);
        CellSpans spans = read_spans(cx, *cell);
        if (!budget.take(std::uint64_t{spans.columns} * spans.rows - 1)) spans.columns = spans.rows = 1;
        std::vector<draft::Table> tables;
        const std::size_t records = cx.pending_inline.size();
        std::string text = cell_text(cx, *cell, spans.read, tables, depth);
        std::string label = endo_text(cx, cell->lemma());
        cells.push_back(DraftCell{std::move(text), label.empty() ? std::nullopt : std::optional(std::move(label)),
                                  std::move(tables)});
        take_cell_records(cx, records, cells.back());
        // A cell spanning rows holds every column it spans in the rows below.
        if (spans.rows > 1)
            for (std::uint32_t k = 0; k < spans.columns; ++k) carried.push_back({column + k, spans.rows - 1});
        for (std::uint32_t k = 1; k < spans.columns; ++k) cells.push_back(DraftCell::plain(""));
        column += spans.columns;
    }
    fill_carried(carried, cells, column);
    return cells;
}

std::optional<std::string> caption_of(KoineConverter& cx, const std::vector<EndoNode>& lemma,
                                      const std::vector<EndoNode>& hypograph) {
    std::string caption = endo_text(cx, lemma);
    if (caption.empty()) caption = endo_text(cx, hypograph);
    return caption.empty() ? std::nullopt : std::optional(std::move(caption));
}

// A rule of a pipe table: dashes, with the bars, "+" crossings and ":"
// alignment marks that separator rows are written with ("|---+---|").
bool is_table_rule(std::string_view line) {
    if (line.find('-') == std::string_view::npos) return false;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t blank = white_space_prefix(line.substr(at));
        if (blank > 0) {
            at += blank;
        } else if (std::string_view("-+|:").find(line[at]) != std::string_view::npos) {
            ++at;
        } else {
            return false;
        }
    }
    return true;
}

std::vector<std::string> split_pipes(std::string_view line) {
    std::vector<std::string> pieces;
    for (;;) {
        const std::size_t bar = line.find('|');
        pieces.emplace_back(trim_white_space(line.substr(0, bar)));
        if (bar == std::string_view::npos) return pieces;
        line.remove_prefix(bar + 1);
    }
}

draft::Table table_of_sim(KoineConverter& cx, const para::SimBlock& table, std::size_t depth) {
    draft::Table out;
    std::vector<CarriedSpan> carried;
    SpanBudget budget;
    for (const ParaNode& block : table.grammata) {
        const auto* row = block.node.get_if<para::SimBlock>();
        if (row == nullptr) continue;
        const std::string name = sim_canonical_name(cx.sims(), row->sim);
        if (name != "row" && name != "header-row") continue;
        std::vector<DraftCell> cells = convert_row(cx, *row, carried, budget, depth);
        if (name == "header-row" && !out.header && draft::take_header(out, cells)) continue;
        // A header row with a table nested in it stays a row; a later header row is discarded,
        // its note callouts called from the table.
        const bool holds_tables =
            std::any_of(cells.begin(), cells.end(), [](const DraftCell& c) { return !c.tables.empty(); });
        if (name == "row" || holds_tables) {
            out.rows.push_back(std::move(cells));
            continue;
        }
        for (DraftCell& cell : cells)
            for (draft::Callout& callout : cell.callouts) out.callouts.push_back(std::move(callout));
    }
    out.caption = caption_of(cx, table.lemma(), table.hypograph());
    return out;
}

}  // namespace

void convert_table_sim(KoineConverter& cx, const para::SimBlock& table) {
    push_draft(cx, table_of_sim(cx, table, 1));
    flush_inline_drafts(cx);
}

void convert_pipe_table(KoineConverter& cx, const para::StichoiBlock& table) {
    std::vector<std::string> lines;
    for (const Strophe& strophe : table.strophes)
        for (const Stichos& line : strophe) lines.push_back(endo_plain_text(line));
    draft::Table out;
    std::size_t body = 0;
    const auto rule = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return is_table_rule(l); });
    if (rule != lines.end()) {
        const std::size_t at = static_cast<std::size_t>(rule - lines.begin());
        if (at > 0) out.header = split_pipes(lines[at - 1]);
        body = at + 1;
    }
    for (std::size_t i = body; i < lines.size(); ++i) {
        if (is_table_rule(lines[i]) || trim_white_space(lines[i]).empty()) continue;
        std::vector<DraftCell>& row = out.rows.emplace_back();
        for (const std::string& piece : split_pipes(lines[i])) row.push_back(DraftCell::plain(piece));
    }
    out.caption = caption_of(cx, table.lemma, table.hypograph);
    push_draft(cx, std::move(out));
}

}  // namespace tolvo
