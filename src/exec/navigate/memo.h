#pragma once

// The per-run memo of value match and reverse resolution: for one adapter and one scope (a
// literal scope path, or the whole arbor) the scope's node list, and indexes built from it on
// first need, so that a step evaluated at every node of a frontier walks the scope once and
// answers each later question by hash lookups. Everything lives in the current run frame.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/value/hash_keys.h"
#include "exec/run/frame.h"

namespace tolvo {

using ScopePositions = std::vector<std::size_t>;

// The nodes of a scope whose property has a key text, by that text, and those whose property
// value has none; positions ascending into the table's node list.
struct ValueIndex {
    ScopePositions unkeyed;
    std::unordered_map<std::string, ScopePositions, KeyedTextHash> by_key;
};

// The nodes of a scope that refer to each target, positions ascending, without repeats.
struct ReferrerIndex {
    std::unordered_map<NodeId, ScopePositions, KeyedU64Hash> by_target;
};

// Which names of a scope node a reverse resolution tries.
enum class ReferrerSource : std::uint8_t {
    NamedProperty,     // the property the step names (the key text)
    AnyMember,         // every member name of the node
    DefaultReference,  // the node's reference properties towards the target
};

struct MemoTable {
    SharedNodeIds scope_nodes;
    // Keyed by the key text and the label, each with its length so no two keys share a text.
    std::unordered_map<std::string, std::shared_ptr<const ReferrerIndex>, KeyedTextHash> referrer_indexes;
    std::unordered_map<std::string, std::shared_ptr<const ValueIndex>, KeyedTextHash> value_indexes;
    // (through any property, the target's parent or 2^64-1) to whether anything in the scope can
    // refer to the target's container.
    std::map<std::pair<bool, NodeId>, bool> container_checks;
};

// The table of a literal scope, keyed by its text; `scope_nodes` evaluates the scope from the
// root and runs only when the run holds no table under that text yet.
std::shared_ptr<MemoTable> memo_table_for_scope(const Adapter& adapter, std::string_view scope_text,
                                                const std::function<std::vector<NodeId>()>& scope_nodes);

// The table of the whole arbor, under a key no scope text can be.
std::shared_ptr<MemoTable> memo_table_for_arbor(const Adapter& adapter);

// Every node of the tree in pre-order from the root, then the adapter's nodes outside the tree.
std::vector<NodeId> arbor_nodes(const Adapter& adapter);

// The nodes of the table whose `property` may equal `value`: those filed under its key text and
// those whose value has none; the whole list when `value` has no key text. In scope order.
std::vector<NodeId> memo_value_candidates(const Adapter& adapter, MemoTable& table, std::string_view property,
                                          const Value& value);

// The positions of the table's nodes that resolve to `target` through a name of `source`, with
// `label` as the hint; the index is built on first need for (key text, label).
ScopePositions memo_referrer_positions(const Adapter& adapter, MemoTable& table, std::string_view key_text,
                                       ReferrerSource source, std::optional<std::string_view> label,
                                       NodeId target);

// The table's nodes at the positions, in their order.
std::vector<NodeId> memo_nodes_at(const MemoTable& table, const ScopePositions& positions);

// The key text of a reverse resolution that names no property: one index per parent of the
// targets asked about.
std::string default_reference_key(const Adapter& adapter, NodeId target);

}  // namespace tolvo
