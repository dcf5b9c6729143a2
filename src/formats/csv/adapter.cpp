#include "formats/csv/adapter.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "core/adapter/estimate_walk.h"
#include "core/adapter/step_offer.h"
#include "core/value/number.h"
#include "core/value/read.h"
#include "core/text/white_space.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

// What is kept of one column, made the first time it is asked for.
template <class T, class Make>
const T& made_once(std::vector<std::unique_ptr<T>>& by_column, std::size_t columns, std::size_t column, Make&& make) {
    if (by_column.empty()) by_column.resize(columns);
    std::unique_ptr<T>& kept = by_column[column];
    if (!kept) kept = std::make_unique<T>(make());
    return *kept;
}

}  // namespace

CsvAdapter::CsvAdapter(CsvRecords records, bool decimal_comma, char delimiter)
    : records_(std::move(records)), decimal_comma_(decimal_comma), delimiter_(delimiter) {
    rows_ = records_.columns == 0 ? 0 : records_.cell_count() / records_.columns - 1;
    index_columns();
}

// Trimmed header cells made distinct in header order: a repeated name gets
// the first free suffix _2, _3, ..., where free means neither an original
// name nor one given before. The index holds every original name before any
// is renamed, and counters per name keep a long run of equal names linear.
void CsvAdapter::index_columns() {
    headers_.reserve(records_.columns);
    columns_.reserve(records_.columns);
    std::vector<std::size_t> repeated;
    for (std::size_t c = 0; c < records_.columns; ++c) {
        headers_.emplace_back(trim_white_space(records_.cell(c)));
        if (!columns_.emplace(headers_.back(), c).second) repeated.push_back(c);
    }
    std::unordered_map<std::string, std::size_t> next_suffix;
    for (std::size_t c : repeated) {
        std::size_t& suffix = next_suffix.try_emplace(headers_[c], 2).first->second;
        std::string name;
        do name = headers_[c] + "_" + std::to_string(suffix++);
        while (columns_.contains(name));
        columns_.emplace(name, c);
        headers_[c] = std::move(name);
    }
}

std::string_view CsvAdapter::cell(std::size_t row, std::size_t column) const {
    return records_.cell(row, column);
}

std::optional<Value> CsvAdapter::cell_value(std::size_t row, std::size_t column) const {
    const std::string_view text = cell(row, column);
    if (text.empty()) return std::nullopt;
    if (decimal_comma_)
        if (std::optional<std::string> number = normalize_number_text(trim_white_space(text), true))
            return Value::make_text(std::move(*number));
    return Value::make_text(text);
}

std::optional<Value> CsvAdapter::cell_number(std::size_t row, std::size_t column) const {
    const std::string_view text = cell(row, column);
    if (text.empty()) return std::nullopt;
    // Under the decimal point the cell's own bytes are read, with no text made of them first.
    if (!decimal_comma_) return parse_number_value(text, false);
    const std::optional<Value> value = cell_value(row, column);
    return value ? value_to_number(*value) : std::nullopt;
}

std::optional<std::size_t> CsvAdapter::column_of(std::string_view name) const {
    if (!asked_column_ || name != asked_name_) {
        const auto column = columns_.find(name);
        if (column == columns_.end()) return std::nullopt;
        asked_name_.assign(name);
        asked_column_ = column->second;
    }
    return asked_column_;
}

std::vector<NodeId> CsvAdapter::children(NodeId node) const {
    std::vector<NodeId> out;
    if (node != 0) return out;
    out.reserve(rows_);
    for (NodeId k = 1; k <= rows_; ++k) out.push_back(k);
    return out;
}

std::optional<std::string> CsvAdapter::name(NodeId node) const {
    if (!is_row(node)) return std::nullopt;
    return "row";
}

std::optional<NodeId> CsvAdapter::parent(NodeId node) const {
    if (node == 0) return std::nullopt;
    return NodeId{0};
}

bool CsvAdapter::contains(NodeId node) const { return node == 0 || is_row(node); }

std::optional<Value> CsvAdapter::property(NodeId node, std::string_view name) const {
    if (!is_row(node)) return std::nullopt;
    const std::optional<std::size_t> column = column_of(name);
    if (!column) return std::nullopt;
    return cell_value(node, *column);
}

PropertyList CsvAdapter::properties(NodeId node) const {
    PropertyList out;
    if (!is_row(node)) return out;
    for (std::size_t c = 0; c < headers_.size(); ++c)
        if (std::optional<Value> value = cell_value(node, c)) out.emplace_back(headers_[c], std::move(*value));
    return out;
}

const CsvAdapter::ColumnNumbers& CsvAdapter::column_numbers(std::size_t column) const {
    return made_once(numbers_, headers_.size(), column, [&] {
        ColumnNumbers numbers;
        numbers.bits.reserve(rows_ + 1);
        numbers.kinds.reserve(rows_ + 1);
        for (std::size_t row = 0; row <= rows_; ++row) {
            std::optional<Value> number;
            if (row > 0) number = cell_number(row, column);
            if (number && number->is_int()) {
                numbers.bits.push_back(static_cast<std::uint64_t>(number->as_int()));
                numbers.kinds.push_back(ColumnNumbers::Kind::Int);
            } else if (number) {
                numbers.bits.push_back(std::bit_cast<std::uint64_t>(number->as_float()));
                numbers.kinds.push_back(ColumnNumbers::Kind::Float);
            } else {
                numbers.bits.push_back(0);
                numbers.kinds.push_back(ColumnNumbers::Kind::None);
            }
        }
        return numbers;
    });
}

std::optional<Value> CsvAdapter::property_number(NodeId node, std::string_view name) const {
    if (!is_row(node)) return std::nullopt;
    const std::optional<std::size_t> column = column_of(name);
    if (!column) return std::nullopt;
    return column_numbers(*column).value(node);
}

std::optional<Value> CsvAdapter::ColumnNumbers::value(std::size_t row) const {
    switch (kinds[row]) {
        case Kind::Int: return Value::make_int(static_cast<std::int64_t>(bits[row]));
        case Kind::Float: return Value::make_float(std::bit_cast<double>(bits[row]));
        case Kind::None: return std::nullopt;
    }
    return std::nullopt;
}

const CsvAdapter::ColumnClasses& CsvAdapter::column_classes(std::size_t column) const {
    return made_once(classes_, headers_.size(), column, [&] {
        ColumnClasses classes;
        classes.by_row.reserve(rows_ + 1);
        classes.by_row.push_back(0);
        std::unordered_map<std::string_view, std::uint32_t> known;
        for (std::size_t row = 1; row <= rows_; ++row) {
            const auto [at, fresh] = known.try_emplace(cell(row, column), classes.count);
            if (fresh) ++classes.count;
            classes.by_row.push_back(at->second);
        }
        return classes;
    });
}

std::optional<std::vector<std::uint32_t>> CsvAdapter::property_classes(std::span<const NodeId> nodes,
                                                                       std::string_view name) const {
    const std::optional<std::size_t> column = column_of(name);
    if (!column || !std::all_of(nodes.begin(), nodes.end(), [this](NodeId n) { return is_row(n); }))
        return std::nullopt;
    const ColumnClasses& classes = column_classes(*column);
    // The column's classes renumbered by first appearance among the nodes given.
    constexpr std::uint32_t kUnmet = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> renumbered(classes.count, kUnmet);
    std::uint32_t next = 0;
    std::vector<std::uint32_t> out;
    out.reserve(nodes.size());
    for (NodeId node : nodes) {
        std::uint32_t& mine = renumbered[classes.by_row[node]];
        if (mine == kUnmet) mine = next++;
        out.push_back(mine);
    }
    return out;
}

std::optional<std::vector<bool>> CsvAdapter::rows_passing(const StepRequest& request) const {
    if (request.descendants || request.joined || (request.name && *request.name != "row") || request.tests.size() > 1)
        return std::nullopt;
    std::vector<bool> kept;
    if (request.tests.empty()) {
        kept.assign(rows_ + 1, true);
        kept[0] = false;
        return kept;
    }
    const StepValueTest& test = request.tests.front();
    if (!test.through.empty() || !test.value || !(test.value->is_int() || test.value->is_float()) || test.op > 5)
        return std::nullopt;
    const std::optional<std::size_t> column = column_of(test.property);
    if (!column) return std::nullopt;
    // Each cell is read as the comparison reads it; the column's kept readings serve when made.
    // A cell that reads as no number is judged as its text, an empty one as no value at all
    // (which compares as null does): one odd cell does not leave the column to the walk.
    const ColumnNumbers* numbers = numbers_.empty() ? nullptr : numbers_[*column].get();
    kept.resize(rows_ + 1);
    for (std::size_t row = 1; row <= rows_; ++row) {
        std::optional<Value> number;
        if (numbers) number = numbers->value(row);
        else number = cell_number(row, *column);
        const std::optional<bool> passes =
            number ? offered_test_holds(test, *number)
                   : offered_test_holds(test, cell_value(row, *column).value_or(Value::null()));
        if (!passes) return std::nullopt;
        kept[row] = *passes;
    }
    // The executor's test notes each row whose cell it reads, for the provenance of an
    // enclosing value; so does this one, once every row is known to be judged here.
    for (NodeId row = 1; row <= rows_; ++row) prov_note_node(row);
    return kept;
}

std::optional<StepCandidates> CsvAdapter::children_for_step(NodeId node, const StepRequest& request) const {
    if (node != 0 || request.tests.size() != 1) return std::nullopt;
    const std::optional<std::vector<bool>> kept = rows_passing(request);
    if (!kept) return std::nullopt;
    StepCandidates out;
    out.applied = {1};
    for (NodeId row = 1; row <= rows_; ++row)
        if ((*kept)[row]) out.candidates.emplace_back(row, 1);
    return out;
}

std::optional<StepCount> CsvAdapter::count_for_step(NodeId node, const StepRequest& request, std::size_t keep) const {
    if (node != 0) return std::nullopt;
    const std::optional<std::vector<bool>> kept = rows_passing(request);
    if (!kept) return std::nullopt;
    StepCount out;
    for (NodeId row = 1; row <= rows_; ++row) {
        if (!(*kept)[row]) continue;
        if (out.first.size() < keep) out.first.push_back(row);
        ++out.count;
    }
    return out;
}

std::optional<Value> CsvAdapter::metadata(NodeId node, std::string_view key) const {
    if (node == 0) {
        if (key == "n-rows") return Value::make_int(static_cast<std::int64_t>(rows_));
        if (key == "decimal") return Value::make_text(decimal_comma_ ? "comma" : "point");
        if (key == "delimiter") return Value::make_text(std::string(1, delimiter_));
        if (key == "columns") {
            ValueList names;
            names.reserve(headers_.size());
            for (const std::string& header : headers_) names.push_back(Value::make_text(header));
            return Value::make_list(std::move(names));
        }
        return std::nullopt;
    }
    if (!is_row(node)) return std::nullopt;
    if (key == "n-fields") return Value::make_int(static_cast<std::int64_t>(records_.columns));
    return property(node, key);
}

std::optional<Estimate> CsvAdapter::walk_path(std::span<const std::string> names, const StepRequest& request) const {
    return tree_estimate_walk(*this, names, request, Latency::Memory);
}

std::string CsvAdapter::locator(NodeId node) const {
    if (node == 0) return "/";
    return "/row[" + std::to_string(node) + "]";
}

}  // namespace tolvo
