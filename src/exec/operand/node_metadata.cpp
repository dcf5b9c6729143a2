#include "exec/operand/node_metadata.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "exec/navigate/step_tests.h"
#include "exec/render/serialize.h"
#include "exec/run/identities.h"
#include "exec/run/node_positions.h"
#include "exec/run/provenance_text.h"
#include "exec/run/shared_lists.h"

namespace tolvo {

namespace {

Value int_or_null(std::optional<std::uint64_t> n) {
    return n ? Value::make_int(static_cast<std::int64_t>(*n)) : Value();
}

Value metadata_text(std::optional<std::string> text) { return text ? Value::make_text(std::move(*text)) : Value(); }

std::uint64_t descendant_count(const Adapter& adapter, NodeId node) {
    std::vector<NodeId> subtree;
    collect_subtree_nodes(adapter, node, subtree);
    return subtree.size() - 1;
}

std::optional<Value> tree_metadata(const Adapter& adapter, NodeId node, std::string_view key) {
    if (key == "id" || key == "origin") return node_id_value(node);
    if (key == "%origin") return origin_record(node, 0);
    if (key == "@origin") return Value::make_list(ValueList{origin_record(node, 0)});
    if (key == "name") return metadata_text(adapter.name(node));
    if (key == "traits") {
        ValueList traits;
        for (std::string& trait : adapter.traits(node)) traits.push_back(Value::make_text(std::move(trait)));
        return Value::make_list(std::move(traits));
    }
    if (key == "parent-id") {
        std::optional<NodeId> parent = adapter.parent(node);
        return parent ? node_id_value(*parent) : Value();
    }
    if (key == "parent-name") {
        std::optional<NodeId> parent = adapter.parent(node);
        return parent ? metadata_text(adapter.name(*parent)) : Value();
    }
    if (key == "parent-index") {
        std::optional<NodeId> parent = adapter.parent(node);
        return parent ? int_or_null(child_position(adapter, *parent)) : Value();
    }
    if (key == "is-root") return Value::make_bool(!adapter.parent(node));
    if (key == "is-leaf") return Value::make_bool(adapter.children(node).empty());
    if (key == "n-children") return int_or_null(adapter.children(node).size());
    if (key == "n-descendants") return int_or_null(descendant_count(adapter, node));
    if (key == "n-siblings") return int_or_null(sibling_count(adapter, node));
    if (key == "depth") return int_or_null(node_depth(adapter, node));
    if (key == "is-top-level") return Value::make_bool(node_depth(adapter, node) == std::uint64_t{1});
    if (key == "index") return int_or_null(child_position(adapter, node));
    if (key == "is-first-child") return Value::make_bool(child_position(adapter, node) == std::uint64_t{1});
    if (key == "is-last-child") {
        std::optional<std::uint64_t> position = child_position(adapter, node);
        std::optional<std::uint64_t> siblings = sibling_count(adapter, node);
        return Value::make_bool(position && siblings && *position == *siblings + 1);
    }
    if (key == "is-non-tree") {
        const std::vector<NodeId> outside = adapter.non_tree_nodes();
        return Value::make_bool(std::find(outside.begin(), outside.end(), node) != outside.end());
    }
    if (key == "index-path") return Value::make_text(node_index_path(adapter, node));
    if (key == "id-path") return Value::make_text(node_id_path(adapter, node));
    if (key == "name-path") return Value::make_text(node_name_path(adapter, node));
    return std::nullopt;
}

std::optional<Value> identity_metadata(const Adapter& adapter, NodeId node, std::string_view key) {
    static constexpr std::string_view kKeys[] = {"source",     "path",        "dpid",       "instant",
                                                 "elided",     "provenance",  "%provenance", "@provenance"};
    if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys)) return std::nullopt;
    const NodeIdentityList list = identities_of_node(adapter, node);
    const NodeIdentity first = first_identity_copy(list);
    if (key == "source") return metadata_text(first.source);
    if (key == "path") return metadata_text(first.path);
    if (key == "dpid") return metadata_text(first.node);
    if (key == "instant") {
        std::optional<Instant> instant = latest_identity_instant(list.identities);
        return instant ? Value::make_instant(*instant) : Value();
    }
    if (key == "elided") return Value::make_int(list.elided);
    if (key == "provenance") return metadata_text(provenance_suffix_text(list.identities, list.elided));
    if (key == "%provenance") return provenance_record(first);
    ValueList records;
    for (const NodeIdentity& identity : list.identities) records.push_back(provenance_record(identity));
    return Value::make_list(std::move(records));
}

}  // namespace

std::optional<Value> builtin_node_metadata(const Adapter& adapter, NodeId node, std::string_view key) {
    if (std::optional<Value> value = tree_metadata(adapter, node, key)) return value;
    return identity_metadata(adapter, node, key);
}

}  // namespace tolvo
