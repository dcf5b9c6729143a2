#include "exec/builtins/value_sort.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "core/value/order.h"
#include "core/value/text.h"
#include "exec/builtins/collation.h"

namespace tolvo {

namespace {

// Each key computed once; the indexes sorted stably by their keys.
template <class Key, class MakeKey, class Compare>
std::vector<std::size_t> order_by(std::span<const Value> values, MakeKey make_key, Compare compare) {
    std::vector<Key> keys(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) make_key(keys[i], values[i]);
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return compare(keys[a], keys[b]) < 0; });
    return order;
}

}  // namespace

std::vector<std::size_t> sort_order(const Command& call, std::span<const Value> values, const UnitReader& unit_reader) {
    if (const std::optional<Collation> collation = sort_collator(call))
        // A named collation orders display texts, numbers and every other kind included: the
        // integers 10 and 9 sort as 10, 9.
        return order_by<std::string>(
            values, [](std::string& key, const Value& v) { key = value_display(v); }, collation->compare);
    if (const std::optional<Collation> collation = run_collator()) {
        std::vector<std::size_t> order(values.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return collated_compare(values[a], values[b], &*collation, unit_reader) < 0;
        });
        return order;
    }
    return order_by<SortKey>(
        values, [&](SortKey& key, const Value& v) { value_sort_key_into(key, v, unit_reader); }, compare_sort_keys);
}

}  // namespace tolvo
