// A delimited text table (CSV, TSV and their variants) shown as a root for
// the table with one child per data row, named "row", whose properties are
// its cells under the header's column names.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/adapter/adapter.h"
#include "formats/csv/options.h"
#include "formats/csv/records.h"

namespace tolvo {

class CsvAdapter final : public Adapter {
public:
    // Column names are the header's cells trimmed of white space; a name
    // already used by an earlier column becomes name_2, name_3, ..., skipping
    // names that any column carries, so that every column can be read.
    CsvAdapter(CsvRecords records, bool decimal_comma, char delimiter);

    NodeId root() const override { return 0; }
    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    // None for the root and node 0 for every other id, rows or not: the table
    // is one level deep.
    std::optional<NodeId> parent(NodeId node) const override;
    // The root and the rows: a foreign or stale id past the last row is no
    // member, though its parent reads as the root.
    bool contains(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    PropertyList properties(NodeId node) const override;
    bool walks_for_references() const override { return true; }
    bool declares_references() const override { return false; }
    std::optional<bool> reference_presence(NodeId, NodeId) const override { return std::nullopt; }
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    // Each column's cells are read as numbers once, when a comparison first asks for one of
    // them, and the readings kept.
    std::optional<Value> property_number(NodeId node, std::string_view name) const override;
    // The rows of the root, with a comparison of a column with a number applied when every
    // cell of that column reads as a number (a column with an empty cell or a text is left to
    // the executor, whose rules for those the table does not repeat) and nothing is joined.
    std::optional<StepCandidates> children_for_step(NodeId node, const StepRequest& request) const override;
    // The rows the same comparison (or none) keeps, counted.
    std::optional<StepCount> count_for_step(NodeId node, const StepRequest& request, std::size_t keep) const override;
    std::optional<Estimate> walk_path(std::span<const std::string> names, const StepRequest& request) const override;
    // Rows by the bytes of their cell in the column: equal bytes read alike under either decimal
    // convention. Each column's classes are found once, when first asked, and kept.
    std::optional<std::vector<std::uint32_t>> property_classes(std::span<const NodeId> nodes,
                                                               std::string_view name) const override;

    // "/" for the root, "/row[k]" for row k.
    std::string locator(NodeId node) const;

    const std::vector<std::string>& headers() const { return headers_; }
    std::size_t row_count() const { return rows_; }
    char delimiter() const { return delimiter_; }
    bool decimal_comma() const { return decimal_comma_; }
    // The cell as the reader delivered it; rows count from 1.
    std::string_view cell(std::size_t row, std::size_t column) const;

private:
    bool is_row(NodeId node) const { return node >= 1 && node <= rows_; }
    void index_columns();
    // The cell read under the decimal convention; none when it is empty.
    std::optional<Value> cell_value(std::size_t row, std::size_t column) const;
    // The number that value reads as; none for an empty cell or one that reads as no number.
    std::optional<Value> cell_number(std::size_t row, std::size_t column) const;
    // The column of a name. A query asks one name of row after row, so the last name asked
    // and its column are kept.
    std::optional<std::size_t> column_of(std::string_view name) const;

    // The number each cell of one column reads as, by row: the Int's or Float's bits.
    struct ColumnNumbers {
        enum class Kind : std::uint8_t { None, Int, Float };
        json::PodArray<std::uint64_t> bits;
        json::PodArray<Kind> kinds;
        // The number of the row's cell; none when it reads as none.
        std::optional<Value> value(std::size_t row) const;
    };
    const ColumnNumbers& column_numbers(std::size_t column) const;
    // By row (row 0 unused), whether the step of the request keeps the row: every row without a
    // test, else those whose cell passes the comparison. None for a request the table leaves to
    // the executor, or when a cell of the column reads as no number.
    std::optional<std::vector<bool>> rows_passing(const StepRequest& request) const;

    // The class of each cell of one column, by row (row 0 unused): cells of equal bytes share
    // one, numbered in row order.
    struct ColumnClasses {
        json::PodArray<std::uint32_t> by_row;
        std::uint32_t count = 0;
    };
    const ColumnClasses& column_classes(std::size_t column) const;

    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };

    CsvRecords records_;
    std::vector<std::string> headers_;
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> columns_;
    mutable std::vector<std::unique_ptr<ColumnNumbers>> numbers_;  // by column, made when first asked
    mutable std::vector<std::unique_ptr<ColumnClasses>> classes_;  // by column, made when first asked
    mutable std::string asked_name_;
    mutable std::optional<std::size_t> asked_column_;
    std::size_t rows_ = 0;
    bool decimal_comma_ = false;
    char delimiter_ = ',';
};

// The table read with the options: the "sep=" line, the delimiter chosen and
// checked against the header, then the build. `delimiter` is the format's
// (',' for CSV, tab for TSV). With `owner`, the string holding the text, which
// its holder gives up: the table takes it, as `read_csv_records` does, once
// the delimiter is chosen.
std::expected<CsvAdapter, CsvError> parse_csv(std::string_view text, char delimiter, const CsvOptions& options,
                                              SourceBytes* owner = nullptr);

// For text given with a format name: as `parse_csv` without options, but a
// header that lacks the delimiter is read with it all the same.
std::expected<CsvAdapter, CsvError> parse_csv_tolerant(std::string_view text, char delimiter,
                                                       SourceBytes* owner = nullptr);

// The build alone, with the delimiter as given.
std::expected<CsvAdapter, CsvError> build_csv_adapter(std::string_view text, char delimiter, bool decimal_comma,
                                                      SourceBytes* owner = nullptr);

// The opener of a delimited file's text: `parse_csv`, its failure as the
// message "parsing CSV: ...".
std::expected<CsvAdapter, std::string> open_csv_text(std::string_view text, char delimiter,
                                                     const CsvOptions& options);

}  // namespace tolvo
