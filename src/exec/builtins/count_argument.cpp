#include "exec/builtins/count_argument.h"

#include <algorithm>

namespace tolvo {

namespace {

// Ranks written in a query span the whole signed range; 128 bits hold every sum below.
using Rank = __int128;

struct RankRange {
    Rank first = 0;
    Rank last = 0;
};

std::optional<RankRange> written_ranks(const CommandArg& arg, Rank count) {
    if (const ArgLiteral* literal = arg.as<ArgLiteral>()) {
        if (!literal->value.is_int()) return std::nullopt;
        const Rank n = literal->value.as_int();
        if (n == 0) return RankRange{1, 0};
        return n > 0 ? RankRange{1, n} : RankRange{n, -1};
    }
    if (const ArgRange* range = arg.as<ArgRange>())
        return RankRange{range->has_start ? Rank{range->start} : Rank{1}, range->has_end ? Rank{range->end} : count};
    return std::nullopt;
}

}  // namespace

std::optional<CountSpan> count_argument(const CommandArg* arg, std::size_t count, bool from_end) {
    if (!arg) return std::nullopt;
    const Rank n = static_cast<Rank>(count);
    std::optional<RankRange> ranks = written_ranks(*arg, n);
    if (!ranks) return std::nullopt;
    Rank first = ranks->first;
    Rank last = ranks->last;
    if (!from_end) {
        if (first < 0) first += n + 1;
        if (last < 0) last += n + 1;
    } else {
        auto mirror = [n](Rank p) { return p >= 0 ? n + 1 - p : -p; };
        const Rank mirrored_first = mirror(last);
        last = mirror(first);
        first = mirrored_first;
    }
    first = std::max<Rank>(first, 1);
    last = std::min<Rank>(last, n);
    if (last < first) return CountSpan{};
    return CountSpan{static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last)};
}

}  // namespace tolvo
