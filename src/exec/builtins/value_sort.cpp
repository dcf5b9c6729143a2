#include "exec/builtins/value_sort.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>

#include "core/value/order.h"
#include "core/value/text.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

bool is_atergo(const CommandArg& arg) {
    const ArgLiteral* literal = arg.as<ArgLiteral>();
    const std::string* word = literal ? literal->value.if_text() : nullptr;
    return word && *word == "atergo";
}

// Whether the call asks for the atergo reading. A locale, named or the run's, has no collation
// here yet: that is recorded, and the sort goes on without it.
bool read_collation(const Command& call) {
    const bool atergo = std::any_of(call.args.begin(), call.args.end(), is_atergo);
    const bool locale = std::any_of(call.args.begin(), call.args.end(),
                                    [](const CommandArg& arg) { return !is_atergo(arg); });
    if (locale)
        record_run_error("sort: ordering under a locale is not yet supported; sort and sort(atergo) order "
                         "without one");
    else if (!atergo && run_locale())
        record_run_error("sort: ordering under the run's locale is not yet supported; sort(atergo) orders "
                         "without it");
    return atergo;
}

// Code points from the end: the text that runs out first sorts first.
std::weak_ordering compare_from_end(std::string_view a, std::string_view b) {
    std::size_t i = a.size();
    std::size_t j = b.size();
    auto prev = [](std::string_view s, std::size_t& k) {
        std::size_t start = k - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        std::uint32_t cp = static_cast<unsigned char>(s[start]);
        if (k - start > 1) {
            cp &= 0xFFu >> (k - start + 1);
            for (std::size_t x = start + 1; x < k; ++x) cp = (cp << 6) | (static_cast<unsigned char>(s[x]) & 0x3F);
        }
        k = start;
        return cp;
    };
    while (i > 0 && j > 0) {
        const std::uint32_t ca = prev(a, i);
        const std::uint32_t cb = prev(b, j);
        if (ca != cb) return ca < cb ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    if (i == 0 && j == 0) return std::weak_ordering::equivalent;
    return i == 0 ? std::weak_ordering::less : std::weak_ordering::greater;
}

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
    if (read_collation(call))
        // A named collation orders display texts, numbers and every other kind included: the
        // integers 10 and 9 sort as 10, 9.
        return order_by<std::string>(
            values, [](std::string& key, const Value& v) { key = value_display(v); }, compare_from_end);
    return order_by<SortKey>(
        values, [&](SortKey& key, const Value& v) { value_sort_key_into(key, v, unit_reader); }, compare_sort_keys);
}

}  // namespace tolvo
