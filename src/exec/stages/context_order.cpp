#include "exec/stages/context_order.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/value/sort_key_hash.h"
#include "exec/builtins/count_argument.h"
#include "exec/builtins/value_sort.h"
#include "exec/commands/context_command.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

// Marks the capsae that entered without a topic, and gives each its node's name and provenance.
std::vector<bool> name_node_capsae(CapsaList& capsae, const Adapter& adapter) {
    std::vector<bool> at_node(capsae.size(), false);
    for (std::size_t i = 0; i < capsae.size(); ++i) {
        if (run_interrupted_at_tick()) break;
        Capsa& capsa = capsae[i];
        if (capsa.topic) continue;
        at_node[i] = true;
        adopt_node_provenance(capsa);
        capsa.topic = capsa_value(adapter, capsa);
    }
    return at_node;
}

// Even a context of fewer than two capsae goes through the sort: a locale the collation tables
// cannot serve fails the run whatever the number of items.
CapsaList sort_context(const Command& call, CapsaList capsae, const Adapter& adapter) {
    ValueList topics;
    topics.reserve(capsae.size());
    for (Capsa& capsa : capsae) topics.push_back(std::move(*capsa.topic));
    const std::vector<std::size_t> order = sort_order(call, topics, adapter_unit_reader(adapter));
    if (run_interrupted()) return {};
    CapsaList out;
    out.reserve(capsae.size());
    for (std::size_t i : order) {
        if (run_interrupted_at_tick()) return {};
        capsae[i].topic = std::move(topics[i]);
        out.push_back(std::move(capsae[i]));
    }
    return out;
}

CapsaList keep_span(CapsaList capsae, CountSpan span) {
    capsae.erase(capsae.begin() + static_cast<std::ptrdiff_t>(span.end), capsae.end());
    capsae.erase(capsae.begin(), capsae.begin() + static_cast<std::ptrdiff_t>(span.start));
    return capsae;
}

CapsaList first_or_last(const Command& call, CapsaList capsae, bool from_end) {
    const std::size_t n = capsae.size();
    const CommandArg* arg = call.args.empty() ? nullptr : &call.args.front();
    if (std::optional<CountSpan> span = count_argument(arg, n, from_end)) return keep_span(std::move(capsae), *span);
    if (n == 0) return capsae;
    return keep_span(std::move(capsae), from_end ? CountSpan{n - 1, n} : CountSpan{0, 1});
}

// The output place kept for `key`, and whether the key is new: a new key takes `next`.
template <class Map, class Key>
std::pair<std::size_t, bool> place_of(Map& map, Key key, std::size_t next) {
    const auto [slot, fresh] = map.try_emplace(std::move(key), next);
    return {slot->second, fresh};
}

CapsaList unique_context(CapsaList capsae, const std::vector<bool>& at_node, const Adapter& adapter) {
    const UnitReader units = adapter_unit_reader(adapter);
    std::unordered_map<NodeId, std::size_t> by_node;
    std::unordered_map<SortKey, std::size_t, SortKeyHash, SortKeyEqual> by_value;
    CapsaList out;
    for (std::size_t i = 0; i < capsae.size(); ++i) {
        if (run_interrupted_at_tick()) return {};
        Capsa& capsa = capsae[i];
        const auto [kept, fresh] = at_node[i] ? place_of(by_node, capsa.node, out.size())
                                              : place_of(by_value, value_sort_key(*capsa.topic, units), out.size());
        if (fresh) out.push_back(std::move(capsa));
        else provenance_absorb(out[kept].provenance, capsa.provenance);
    }
    return out;
}

}  // namespace

bool is_context_ordering(std::string_view name) {
    return name == "sort" || name == "first" || name == "last" || name == "unique" || name == "reverse";
}

CapsaList order_context(const Command& call, CapsaList capsae, const StageContext& context) {
    const std::vector<bool> at_node = name_node_capsae(capsae, context.adapter);
    // A stopped naming leaves capsae without a topic; the run fails, so nothing is ordered.
    if (run_interrupted()) return {};
    const std::string& name = call.name;
    if (name == "sort") return sort_context(call, std::move(capsae), context.adapter);
    if (name == "first" || name == "last") return first_or_last(call, std::move(capsae), name == "last");
    if (name == "unique") return unique_context(std::move(capsae), at_node, context.adapter);
    if (name == "reverse") std::reverse(capsae.begin(), capsae.end());
    return capsae;
}

}  // namespace tolvo
