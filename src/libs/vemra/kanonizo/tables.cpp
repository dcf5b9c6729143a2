#include "libs/vemra/kanonizo/tables.h"

#include <algorithm>
#include <charconv>

#include "libs/vemra/kanonizo/failure.h"
#include "libs/vemra/kanonizo/grid.h"
#include "libs/vemra/kanonizo/nesting.h"
#include "libs/vemra/text/helpers.h"

namespace tolvo::vemra {
namespace {

const ParaShape* para_shape(const Sim& sim) { return std::get_if<ParaShape>(&sim.form.form); }

bool is_cells_form(const Sim& sim, bool header) {
    const ParaShape* shape = para_shape(sim);
    return shape && shape->cells && (shape->header != 0) == header;
}

bool is_grammata_form(const Sim& sim) {
    const ParaShape* shape = para_shape(sim);
    return shape && !shape->rows && !shape->cells && !shape->stichos;
}

bool is_table_sim(const Sim& sim) {
    const ParaShape* shape = para_shape(sim);
    return shape && shape->rows;
}

bool has_parent(const Sim& sim, std::string_view parent) { return sim.parent_symbol && *sim.parent_symbol == parent; }

// The first sim in byte order of its symbol that passes the test.
template <class Test>
const Sim* first_sim(const Dialektos& dialektos, Test test) {
    for (const auto& [symbol, sim] : dialektos.sims) {
        if (test(sim)) return &sim;
    }
    return nullptr;
}

std::optional<std::string> span_symbol(const Dialektos& dialektos, std::string_view parameter, std::string_view cell) {
    const Sim* sim = first_sim(dialektos, [&](const Sim& s) {
        const auto* mono = std::get_if<SimForm::Mono>(&s.form.form);
        return mono && mono->parameter == parameter && has_parent(s, cell);
    });
    if (!sim) return std::nullopt;
    return sim->symbol;
}

const para::SimBlock* as_sim_block(const ParaNode& block) { return block.node.get_if<para::SimBlock>(); }

// A span parameter: an optional "+" and decimal digits, at least 2.
std::optional<std::uint64_t> span_value(std::string_view parameter) {
    if (parameter.starts_with('+')) parameter.remove_prefix(1);
    if (parameter.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(parameter.data(), parameter.data() + parameter.size(), value);
    if (ec != std::errc{} || end != parameter.data() + parameter.size() || value < 2) return std::nullopt;
    return value;
}

std::string span_text(const endo::Monosim& monosim) {
    return "cell span `@" + monosim.sim + "(" + monosim.parameter + ")`";
}

// The rows of the table's blocks: explicit rows kept, shorthand paragraphs expanded.
std::expected<std::vector<ParaNode>, VemraError> collect_rows(std::string_view t, std::vector<ParaNode> blocks,
                                                              const TableSims& sims, const Dialektos& dialektos) {
    std::vector<ParaNode> rows;
    std::uint64_t cells_left = kMaxShorthandCells;
    for (ParaNode& block : blocks) {
        const para::SimBlock* b = as_sim_block(block);
        if (b && (b->sim == sims.row_sim->symbol || b->sim == sims.header_row_sim->symbol)) {
            rows.push_back(std::move(block));
        } else if (auto* p = block.node.get_if<para::Paragraph>()) {
            if (auto r = expand_shorthand(t, std::move(*p), sims, rows, cells_left); !r)
                return std::unexpected(std::move(r.error()));
        } else {
            return std::unexpected(kanonizo_error("table `" + std::string(t) +
                                                  "` holds a block that is neither a row nor a shorthand paragraph: " +
                                                  describe_block(block, dialektos)));
        }
    }
    return rows;
}

std::expected<void, VemraError> tables_walk(std::vector<ParaNode>& blocks, const Dialektos& dialektos,
                                     std::uint64_t& padding_left, bool plain_cells) {
    for (ParaNode& block : blocks) {
        if (std::optional<VemraError> stopped = interrupted_at_tick()) return std::unexpected(std::move(*stopped));
        if (auto* b = block.node.get_if<para::SimBlock>()) {
            auto def = dialektos.sims.find(b->sim);
            if (def != dialektos.sims.end() && is_table_sim(def->second)) {
                auto sims = find_table_sims(dialektos, b->sim);
                if (!sims) return std::unexpected(std::move(sims.error()));
                sims->plain_cells = plain_cells && !para_shape(*sims->cell_sim)->autonym;
                sims->plain_rows = plain_cells && !para_shape(*sims->row_sim)->autonym &&
                                   !para_shape(*sims->header_row_sim)->autonym;
                auto done = normalise_table(b->sim, b->grammata, *sims, dialektos, padding_left);
                if (!done) return done;
            }
            if (auto r = tables_walk(b->grammata, dialektos, padding_left, plain_cells); !r) return r;
        } else if (std::vector<ParaNode>* cells = row_cells(block)) {
            if (auto r = tables_walk(*cells, dialektos, padding_left, plain_cells); !r) return r;
        } else if (auto* d = block.node.get_if<para::Diaphane>()) {
            if (auto r = tables_walk(d->blocks, dialektos, padding_left, plain_cells); !r) return r;
        }
    }
    return {};
}

}  // namespace

std::expected<void, VemraError> normalise_tables(std::vector<ParaNode>& blocks, const Dialektos& dialektos,
                                                 bool plain_cells) {
    if (auto r = check_nesting(blocks); !r) return r;
    std::uint64_t padding_left = kMaxPaddingCells;
    return tables_walk(blocks, dialektos, padding_left, plain_cells);
}

std::expected<TableSims, VemraError> find_table_sims(const Dialektos& dialektos, std::string_view t) {
    TableSims sims;
    std::string table(t);
    sims.row_sim = first_sim(dialektos, [&](const Sim& s) { return is_cells_form(s, false) && has_parent(s, t); });
    if (!sims.row_sim) {
        return std::unexpected(kanonizo_error(
            "table sim `" + table + "` declares no row sim (a `cells`-form sim with parent `" + table + "`)"));
    }
    sims.header_row_sim =
        first_sim(dialektos, [&](const Sim& s) { return is_cells_form(s, true) && has_parent(s, t); });
    if (!sims.header_row_sim) {
        return std::unexpected(
            kanonizo_error("table sim `" + table +
                           "` declares no header-row sim (a `header` `cells`-form sim with parent `" + table + "`)"));
    }
    const std::string& r = sims.row_sim->symbol;
    sims.cell_sim = first_sim(dialektos, [&](const Sim& s) { return is_grammata_form(s) && has_parent(s, r); });
    if (!sims.cell_sim) {
        return std::unexpected(
            kanonizo_error("row sim `" + r + "` declares no cell sim (a grammata-form sim with parent `" + r + "`)"));
    }
    sims.hspan_symbol = span_symbol(dialektos, "columns", sims.cell_sim->symbol);
    sims.vspan_symbol = span_symbol(dialektos, "rows", sims.cell_sim->symbol);
    return sims;
}

std::expected<void, VemraError> normalise_table(std::string_view t, std::vector<ParaNode>& grammata,
                                                const TableSims& sims, const Dialektos& dialektos,
                                                std::uint64_t& padding_left) {
    std::vector<ParaNode> blocks = std::move(grammata);
    grammata.clear();
    auto rows = collect_rows(t, std::move(blocks), sims, dialektos);
    if (!rows) return std::unexpected(std::move(rows.error()));
    for (const ParaNode& row : *rows) {
        for (const ParaNode& cell : *row_cells(row)) {
            if (cell.node.holds_alternative<para::PlainCell>()) continue;
            const para::SimBlock* c = as_sim_block(cell);
            if (!c || c->sim != sims.cell_sim->symbol) {
                return std::unexpected(
                    kanonizo_error("row of table `" + std::string(t) +
                                   "` holds a block that is not a cell: " + describe_block(cell, dialektos)));
            }
        }
    }
    // Spans are at most kMaxTableColumns, so these sums cannot wrap. They are
    // read again while the grid is laid out rather than kept for each cell: a
    // table of short cells would otherwise hold them beside every cell.
    std::vector<std::uint64_t> widths;
    widths.reserve(rows->size());
    for (const ParaNode& row : *rows) {
        std::uint64_t width = 0;
        for (const ParaNode& cell : *row_cells(row)) {
            auto s = cell_spans(cell, sims);
            if (!s) return std::unexpected(std::move(s.error()));
            width += s->first;
        }
        widths.push_back(width);
    }
    std::uint64_t width = 0;
    auto header =
        std::find_if(rows->begin(), rows->end(), [&](const ParaNode& row) { return is_header_row(row, sims); });
    if (header != rows->end()) {
        width = widths[header - rows->begin()];
    } else if (!widths.empty()) {
        width = *std::max_element(widths.begin(), widths.end());
    }
    if (width > kMaxTableColumns) {
        return std::unexpected(kanonizo_error("table `" + std::string(t) + "` is " + std::to_string(width) +
                                              " columns wide, more than the limit of " +
                                              std::to_string(kMaxTableColumns)));
    }
    if (auto r = lay_out_grid(t, *rows, width, sims, padding_left); !r) return r;
    grammata = std::move(*rows);
    return {};
}

std::expected<std::pair<std::uint64_t, std::uint64_t>, VemraError> cell_spans(const ParaNode& cell,
                                                                              const TableSims& sims) {
    std::uint64_t hspan = 1;
    std::uint64_t vspan = 1;
    const std::vector<EndoNode>* first = nullptr;
    if (const auto* plain = cell.node.get_if<para::PlainCell>()) {
        first = &plain->content;
    } else if (const para::SimBlock* c = as_sim_block(cell); c && !c->grammata.empty()) {
        if (const auto* p = c->grammata.front().node.get_if<para::Paragraph>()) first = &p->content;
    }
    if (!first) return std::pair{hspan, vspan};
    for (const EndoNode& node : *first) {
        const auto* monosim = node.node.get_if<endo::Monosim>();
        if (!monosim) break;
        bool is_h = sims.hspan_symbol && monosim->sim == *sims.hspan_symbol;
        bool is_v = sims.vspan_symbol && monosim->sim == *sims.vspan_symbol;
        if (!is_h && !is_v) continue;
        std::optional<std::uint64_t> value = span_value(monosim->parameter);
        if (!value)
            return std::unexpected(kanonizo_error(span_text(*monosim) + ": a span is an integer of at least 2"));
        if (is_h && *value > kMaxTableColumns) {
            return std::unexpected(kanonizo_error(span_text(*monosim) + ": a span covers at most " +
                                                  std::to_string(kMaxTableColumns) + " columns"));
        }
        (is_h ? hspan : vspan) = *value;
    }
    return std::pair{hspan, vspan};
}

ParaNode make_cell(const Sim& cell_sim, std::vector<EndoNode> content) {
    para::SimBlock cell;
    cell.bracket_matching = cell_sim.bracket_matching;
    cell.sim = cell_sim.symbol;
    if (!content.empty()) cell.grammata.push_back(ParaNode{para::Paragraph{std::move(content)}});
    return ParaNode{std::move(cell)};
}

std::vector<ParaNode>* row_cells(ParaNode& row) {
    if (auto* b = row.node.get_if<para::SimBlock>()) return &b->grammata;
    if (auto* r = row.node.get_if<para::PlainRow>()) return &r->cells;
    if (auto* h = row.node.get_if<para::PlainHeaderRow>()) return &h->cells;
    return nullptr;
}

const std::vector<ParaNode>* row_cells(const ParaNode& row) {
    if (const auto* b = row.node.get_if<para::SimBlock>()) return &b->grammata;
    if (const auto* r = row.node.get_if<para::PlainRow>()) return &r->cells;
    if (const auto* h = row.node.get_if<para::PlainHeaderRow>()) return &h->cells;
    return nullptr;
}

bool is_header_row(const ParaNode& row, const TableSims& sims) {
    if (row.node.holds_alternative<para::PlainHeaderRow>()) return true;
    const para::SimBlock* b = as_sim_block(row);
    return b && b->sim == sims.header_row_sim->symbol;
}

ParaNode make_table_row(const TableSims& sims, std::vector<ParaNode> cells) {
    if (sims.plain_rows) return ParaNode{para::PlainRow{std::move(cells)}};
    para::SimBlock row;
    row.bracket_matching = sims.row_sim->bracket_matching;
    row.sim = sims.row_sim->symbol;
    row.grammata = std::move(cells);
    return ParaNode{std::move(row)};
}

void make_header_row(ParaNode& row, const TableSims& sims) {
    if (auto* plain = row.node.get_if<para::PlainRow>()) {
        row = ParaNode{para::PlainHeaderRow{std::move(plain->cells)}};
    } else if (auto* b = row.node.get_if<para::SimBlock>()) {
        b->sim = sims.header_row_sim->symbol;
        b->bracket_matching = sims.header_row_sim->bracket_matching;
    }
}

ParaNode make_table_cell(const TableSims& sims, std::vector<EndoNode> content) {
    if (sims.plain_cells) return ParaNode{para::PlainCell{std::move(content)}};
    return make_cell(*sims.cell_sim, std::move(content));
}

std::string describe_block(const ParaNode& block, const Dialektos& dialektos) {
    if (block.node.holds_alternative<para::Paragraph>()) return "a paragraph";
    if (const para::SimBlock* b = as_sim_block(block)) {
        auto def = dialektos.sims.find(b->sim);
        return def != dialektos.sims.end() ? def->second.name : backticked(b->sim);
    }
    if (block.node.holds_alternative<para::StichoiBlock>()) return "stichoi";
    return "a core form";
}

}  // namespace tolvo::vemra
