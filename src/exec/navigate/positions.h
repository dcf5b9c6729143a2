#pragma once

// Positional brackets: `[n]` keeps the element at position n, `[a..b]` the stretch from a
// through b. Positions count from 1; a negative one counts from the end; one outside the list
// selects nothing. A condition bracket leaves the list as it is.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "exec/run/capsa.h"

namespace tolvo {

struct PositionStretch {
    std::size_t begin = 0;
    std::size_t end = 0;  // exclusive; empty when end <= begin
};

// The 0-based stretch a positional bracket keeps of a list of n elements; the whole list for a
// condition bracket.
PositionStretch position_stretch(const Predicate& bracket, std::size_t n);

template <class T>
std::vector<T> select_by_position(std::vector<T> items, const Predicate& bracket) {
    PositionStretch s = position_stretch(bracket, items.size());
    if (s.end <= s.begin) {
        items.clear();
        return items;
    }
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(s.end), items.end());
    items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(s.begin));
    return items;
}

std::vector<NodeId> select_nodes_by_position(std::vector<NodeId> nodes, const Predicate& bracket);
CapsaList select_capsae_by_position(CapsaList capsae, const Predicate& bracket);

}  // namespace tolvo
