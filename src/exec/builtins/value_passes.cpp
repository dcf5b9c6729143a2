#include "exec/builtins/value_passes.h"

#include <unordered_set>

namespace tolvo {
namespace {

std::vector<Value> first_of_each_key(std::vector<Value> values, bool drop_nulls, const UnitReader& unit_reader) {
    std::unordered_set<SortKey, SortKeyHash, SortKeyEqual> seen;
    std::vector<Value> out;
    out.reserve(values.size());
    for (Value& v : values) {
        if (drop_nulls && v.is_null()) continue;
        if (seen.insert(value_sort_key(v, unit_reader)).second) out.push_back(std::move(v));
    }
    return out;
}

}  // namespace

SortKeyCounts count_sort_keys(std::span<const Value> values, const UnitReader& unit_reader) {
    SortKeyCounts counts;
    for (const Value& v : values)
        if (!v.is_null()) ++counts[value_sort_key(v, unit_reader)];
    return counts;
}

std::vector<Value> hapax_values(std::vector<Value> values, const SortKeyCounts& counts,
                                const UnitReader& unit_reader) {
    std::vector<Value> out;
    for (Value& v : values) {
        if (v.is_null()) continue;
        const auto found = counts.find(value_sort_key(v, unit_reader));
        if (found != counts.end() && found->second == 1) out.push_back(std::move(v));
    }
    return out;
}

std::vector<Value> distinct_values(std::vector<Value> values, const UnitReader& unit_reader) {
    return first_of_each_key(std::move(values), false, unit_reader);
}

std::vector<Value> distinct_non_null_values(std::vector<Value> values, const UnitReader& unit_reader) {
    return first_of_each_key(std::move(values), true, unit_reader);
}

std::vector<Value> column_kind_names(std::span<const ScalarKind> kinds) {
    std::vector<Value> out;
    out.reserve(kinds.size());
    for (ScalarKind kind : kinds) out.push_back(Value::make_text(scalar_kind_name(kind)));
    return out;
}

}  // namespace tolvo
