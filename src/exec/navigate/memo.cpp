#include "exec/navigate/memo.h"

#include <algorithm>
#include <limits>

#include "core/value/order.h"
#include "exec/navigate/step_tests.h"

namespace tolvo {

namespace {

// The whole arbor's key begins with a NUL byte, which no scope text holds.
constexpr std::string_view kArborKey{"\0arbor", 6};

std::shared_ptr<MemoTable> memo_table(const Adapter& adapter, std::string_view key,
                                      const std::function<std::vector<NodeId>()>& nodes) {
    if (std::shared_ptr<MemoTable> found = run_path_memo_get(&adapter, key)) return found;
    // No borrow is held while the nodes are listed: the listing may itself use the memo.
    auto table = std::make_shared<MemoTable>();
    table->scope_nodes = std::make_shared<const NodeIdList>(nodes());
    run_path_memo_insert(&adapter, std::string(key), table);
    return table;
}

void add_position(ScopePositions& positions, std::size_t position) {
    if (positions.empty() || positions.back() != position) positions.push_back(position);
}

std::shared_ptr<const ValueIndex> build_value_index(const Adapter& adapter, const NodeIdList& nodes,
                                                    std::string_view property) {
    auto index = std::make_shared<ValueIndex>();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        std::optional<Value> value = adapter.property(nodes[i], property);
        if (!value) continue;
        std::optional<std::string> key = value_index_key(*value);
        if (!key) index->unkeyed.push_back(i);
        else index->by_key[std::move(*key)].push_back(i);
    }
    return index;
}

std::vector<std::string> names_tried(const Adapter& adapter, NodeId node, std::string_view key_text,
                                     ReferrerSource source, NodeId target) {
    switch (source) {
    case ReferrerSource::NamedProperty: return {std::string(key_text)};
    case ReferrerSource::AnyMember: return adapter.member_names(node);
    case ReferrerSource::DefaultReference: return adapter.reference_properties(node, target);
    }
    return {};
}

std::shared_ptr<const ReferrerIndex> build_referrer_index(const Adapter& adapter, const NodeIdList& nodes,
                                                          std::string_view key_text, ReferrerSource source,
                                                          std::optional<std::string_view> label, NodeId target) {
    auto index = std::make_shared<ReferrerIndex>();
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (const std::string& name : names_tried(adapter, nodes[i], key_text, source, target))
            if (std::optional<NodeId> to = adapter.resolve(nodes[i], name, label)) add_position(index->by_target[*to], i);
    return index;
}

std::string referrer_key(std::string_view key_text, std::optional<std::string_view> label) {
    std::string key = std::to_string(key_text.size());
    key += ':';
    key += key_text;
    if (!label) return key += '-';
    key += '+';
    return key += *label;
}

}  // namespace

std::shared_ptr<MemoTable> memo_table_for_scope(const Adapter& adapter, std::string_view scope_text,
                                                const std::function<std::vector<NodeId>()>& scope_nodes) {
    return memo_table(adapter, scope_text, scope_nodes);
}

std::shared_ptr<MemoTable> memo_table_for_arbor(const Adapter& adapter) {
    return memo_table(adapter, kArborKey, [&] { return arbor_nodes(adapter); });
}

std::vector<NodeId> arbor_nodes(const Adapter& adapter) {
    std::vector<NodeId> nodes;
    collect_subtree_nodes(adapter, adapter.root(), nodes);
    const std::vector<NodeId> outside = adapter.non_tree_nodes();
    nodes.insert(nodes.end(), outside.begin(), outside.end());
    return nodes;
}

std::vector<NodeId> memo_value_candidates(const Adapter& adapter, MemoTable& table, std::string_view property,
                                          const Value& value) {
    std::optional<std::string> key = value_index_key(value);
    if (!key) return *table.scope_nodes;
    std::shared_ptr<const ValueIndex> index;
    if (auto found = table.value_indexes.find(std::string(property)); found != table.value_indexes.end()) index = found->second;
    if (!index) {
        index = build_value_index(adapter, *table.scope_nodes, property);
        table.value_indexes.insert_or_assign(std::string(property), index);
    }
    ScopePositions positions;
    if (auto keyed = index->by_key.find(*key); keyed != index->by_key.end()) positions = keyed->second;
    positions.insert(positions.end(), index->unkeyed.begin(), index->unkeyed.end());
    if (positions.size() > 1) {
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    }
    return memo_nodes_at(table, positions);
}

ScopePositions memo_referrer_positions(const Adapter& adapter, MemoTable& table, std::string_view key_text,
                                       ReferrerSource source, std::optional<std::string_view> label,
                                       NodeId target) {
    const std::string key = referrer_key(key_text, label);
    std::shared_ptr<const ReferrerIndex> index;
    if (auto found = table.referrer_indexes.find(key); found != table.referrer_indexes.end()) index = found->second;
    if (!index) {
        index = build_referrer_index(adapter, *table.scope_nodes, key_text, source, label, target);
        table.referrer_indexes.insert_or_assign(key, index);
    }
    auto at = index->by_target.find(target);
    return at == index->by_target.end() ? ScopePositions{} : at->second;
}

std::vector<NodeId> memo_nodes_at(const MemoTable& table, const ScopePositions& positions) {
    std::vector<NodeId> nodes;
    nodes.reserve(positions.size());
    for (std::size_t p : positions) nodes.push_back(table.scope_nodes->at(p));
    return nodes;
}

std::string default_reference_key(const Adapter& adapter, NodeId target) {
    const NodeId parent = adapter.parent(target).value_or(std::numeric_limits<NodeId>::max());
    std::string key("\0default:", 9);
    return key += std::to_string(parent);
}

}  // namespace tolvo
