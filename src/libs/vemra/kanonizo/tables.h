// Tables in their one canonical shape: rows of cells only, the shorthand
// paragraphs ("a | b" lines, a dash line under header rows) expanded, spans
// checked against the grid and short rows padded with empty cells. A table
// is a sim block whose sim is a `rows`-form simmere; its row, header-row,
// cell and span sims are found through the parent references of the
// dialektos.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/vemra/dialektos/dialektos.h"
#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

// The widest grid a table may have, and so the largest column span: a
// forged span cannot make one line allocate gigabytes of counters.
inline constexpr std::uint64_t kMaxTableColumns = 65536;
// The most empty cells padding may add to one document: a wide header over
// many short rows would otherwise multiply a small text into a huge tree.
inline constexpr std::uint64_t kMaxPaddingCells = 262144;
// The most cells the shorthand of one table may expand into: each cell is a
// few hundred bytes of tree, so a text of bars alone would otherwise grow a
// thousandfold in memory.
inline constexpr std::uint64_t kMaxShorthandCells = 2000000;

struct TableSims {
    const Sim* row_sim = nullptr;
    const Sim* header_row_sim = nullptr;
    const Sim* cell_sim = nullptr;
    std::optional<std::string> hspan_symbol;
    std::optional<std::string> vspan_symbol;
    // Whether the table's new cells and rows are made as plain ones.
    bool plain_cells = false;
    bool plain_rows = false;
};

// The cells of a row, a sim block or a plain row; null for any other block.
std::vector<ParaNode>* row_cells(ParaNode& row);
const std::vector<ParaNode>* row_cells(const ParaNode& row);
bool is_header_row(const ParaNode& row, const TableSims& sims);

// Every table of the blocks, depth first; tables inside cells after the
// table around them. Englossis and axioma blocks are not entered. A
// document nested deeper than the nesting bound is refused untouched.
// With `plain_cells`, the rows and cells the shorthand and padding make are
// plain rows and cells wherever the table's row, header-row and cell sims
// are no autonyms.
std::expected<void, VemraError> normalise_tables(std::vector<ParaNode>& blocks, const Dialektos& dialektos,
                                                 bool plain_cells = false);

std::expected<TableSims, VemraError> find_table_sims(const Dialektos& dialektos, std::string_view table_sim);

// Replaces the table's grammata by its rows; on failure the table holds
// none. `padding_left` is the document's remaining allowance of padded cells.
std::expected<void, VemraError> normalise_table(std::string_view table_sim, std::vector<ParaNode>& grammata,
                                                const TableSims& sims, const Dialektos& dialektos,
                                                std::uint64_t& padding_left);

// (hspan, vspan) from the span monosims that open the cell's first paragraph.
std::expected<std::pair<std::uint64_t, std::uint64_t>, VemraError> cell_spans(const ParaNode& cell,
                                                                              const TableSims& sims);

ParaNode make_cell(const Sim& cell_sim, std::vector<EndoNode> content);
// A new cell of the table: a plain cell when the table makes them.
ParaNode make_table_cell(const TableSims& sims, std::vector<EndoNode> content);
// A new row of the table: a plain row when the table makes them.
ParaNode make_table_row(const TableSims& sims, std::vector<ParaNode> cells);
// Makes the row a header row.
void make_header_row(ParaNode& row, const TableSims& sims);

std::string describe_block(const ParaNode& block, const Dialektos& dialektos);

// Appends the rows of one shorthand paragraph; its rows before a first dash
// line become header rows. A line of more cells than a table may have
// columns fails at once, and so does a row past the table's remaining
// allowance of cells, `cells_left`, which each row lowers.
std::expected<void, VemraError> expand_shorthand(std::string_view table_sim, para::Paragraph paragraph,
                                                 const TableSims& sims, std::vector<ParaNode>& rows,
                                                 std::uint64_t& cells_left);

// Adjacent texts merged, runs of blanks, tabs and line breaks as one blank,
// trimmed at both ends of the list, empty texts dropped; inside spans and
// diaphanes too.
void normalise_cell_whitespace(std::vector<EndoNode>& nodes);

}  // namespace tolvo::vemra
