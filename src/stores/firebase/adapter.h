// One location of a Firebase Realtime Database as a tree, read lazily: a
// node is asked for ("shallow=true", one level) the first time an operation
// needs its content, and what came back is kept. An object or array lists
// its keys as children, numeric keys first in numeric order; a scalar is a
// leaf whose value is the node's; the property P of a node is the scalar at
// its child P. A failed fetch is recorded for the run and kept not, so the
// next run asks again; a location answered 401 is denied and reached only
// by name. A refs document turns fields into links to records of root-level
// containers. One path is one node, however it was reached.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/adapter/adapter.h"
#include "stores/firebase/target.h"

namespace tolvo::firebase {

enum class FirebaseState : std::uint8_t { Unfetched, Scalar, Children, Denied };

struct FirebaseNode {
    std::optional<NodeId> parent;
    std::string path;      // the keys from the root joined by "/"; empty for the root
    std::string url_path;  // the same keys percent-encoded; empty for the root
    std::optional<std::string> key;
    bool bad_key = false;  // "." or "..", which no request can name
    FirebaseState state = FirebaseState::Unfetched;
    Value value;                  // Scalar
    std::vector<NodeId> children;  // Children
};

class FirebaseAdapter final : public Adapter {
public:
    static std::expected<FirebaseAdapter, FirebaseError> open(std::string_view target, FirebaseRefs refs);
    static std::expected<FirebaseAdapter, FirebaseError> open_without_refs(std::string_view target);

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<Link> links(NodeId node) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;
    std::optional<std::string> reference_label(NodeId node) const override;
    bool declares_references() const override { return true; }

    std::string locator(NodeId node) const;

    // The node of the key under the parent, made when missing; never fetches.
    NodeId child(NodeId parent, std::string_view key) const;
    // Asks for the node once: its state, or why the location could not be read
    // (the node then stays unfetched).
    std::expected<void, std::string> fetch(NodeId node) const;
    // `fetch`, a failure recorded for the run; whether the node is fetched.
    bool ensure_loaded(NodeId node) const;

private:
    FirebaseAdapter(FirebaseTarget target, FirebaseRefs refs);

    const FirebaseNode& node_at(NodeId node) const;
    // The node fetched: its state, Unfetched after a failure.
    FirebaseState loaded_state(NodeId node) const;
    // The fetched node's scalar other than Null, or none.
    std::optional<Value> scalar_of(NodeId node) const;
    // The record under the container a value names, unless it holds null.
    std::optional<NodeId> target_node(std::string_view container, const Value& value) const;

    FirebaseTarget target_;
    FirebaseRefs refs_;
    mutable std::deque<FirebaseNode> nodes_;
    mutable std::unordered_map<std::string, NodeId> path_index_;  // by the encoded path
};

}  // namespace tolvo::firebase
