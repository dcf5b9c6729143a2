#include "exec/builtins/value_sort.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "core/value/order.h"
#include "core/value/text.h"
#include "exec/builtins/collation.h"
#include "exec/run/stoppable.h"

namespace tolvo {

namespace {

// The positions of the values, in their own order.
std::vector<std::size_t> positions(std::size_t count) {
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    return order;
}

// The positions sorted stably by `less`; a sort the interrupt stopped gives them unsorted, so
// that the order stays a permutation for the caller of a run that is failing anyway.
template <class Less>
std::vector<std::size_t> sorted_positions(std::size_t count, Less less) {
    std::vector<std::size_t> order = positions(count);
    if (!stable_sort_unless_stopped(order.begin(), order.end(), less)) return positions(count);
    return order;
}

// Each key computed once; the indexes sorted stably by their keys.
template <class Key, class MakeKey, class Compare>
std::vector<std::size_t> order_by(std::span<const Value> values, MakeKey make_key, Compare compare) {
    std::vector<Key> keys(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (run_interrupted_at_tick()) return positions(values.size());
        make_key(keys[i], values[i]);
    }
    return sorted_positions(values.size(),
                            [&](std::size_t a, std::size_t b) { return compare(keys[a], keys[b]) < 0; });
}

}  // namespace

std::vector<std::size_t> sort_order(const Command& call, std::span<const Value> values, const UnitReader& unit_reader) {
    if (const std::optional<Collation> collation = sort_collator(call))
        // A named collation orders display texts, numbers and every other kind included: the
        // integers 10 and 9 sort as 10, 9.
        return order_by<std::string>(
            values, [](std::string& key, const Value& v) { key = value_display(v); }, collation->compare);
    if (const std::optional<Collation> collation = run_collator())
        return sorted_positions(values.size(), [&](std::size_t a, std::size_t b) {
            return collated_compare(values[a], values[b], &*collation, unit_reader) < 0;
        });
    return order_by<SortKey>(
        values, [&](SortKey& key, const Value& v) { value_sort_key_into(key, v, unit_reader); }, compare_sort_keys);
}

}  // namespace tolvo
