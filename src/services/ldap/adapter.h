// A subtree of an LDAP directory as a tree of entries: the base entry is the root, every entry's
// children are the entries one level below it, and the DN-valued attributes of a fixed list are
// links. Entries are read when first needed and kept; links and backlinks are looked up again at
// every call. A walk of every entry below one lists the entries level by level, the listings of
// one level sent together, each the same one-level search a single listing is. A failed listing or backlink search other than "no such object" or "insufficient
// access" is recorded for the run and asked again the next time. An entry is held as the bytes of
// its DN and values with little more, its attribute names once for all.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapter/adapter.h"
#include "services/ldap/connection.h"

namespace tolvo::ldap {

class LdapAdapter final : public Adapter {
public:
    static std::expected<LdapAdapter, LdapError> open(std::string_view target);

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<Link> links(NodeId node) const override;
    std::vector<Link> backlinks(NodeId node) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;
    void prefetch_subtree(NodeId node) const override;

    // The node's DN.
    std::string locator(NodeId node) const;

private:
    static constexpr NodeId kNoParent = static_cast<NodeId>(-1);
    struct Node {
        NodeId parent = kNoParent;
        LdapEntry entry;
        std::unique_ptr<std::vector<NodeId>> children;  // none until listed
        bool whole = false;                             // every entry below it is listed
    };

    LdapAdapter(std::string base_dn, Connection connection) : base_dn_(std::move(base_dn)), connection_(std::move(connection)) {}

    // The node of the entry's DN, a new one (with that parent) when the DN has none yet.
    NodeId intern(LdapEntry entry, std::optional<NodeId> parent) const;
    // The entries of a search kept, and a node for each, in order.
    std::vector<NodeId> intern_all(EntryBatch batch, std::optional<NodeId> parent) const;
    // The node of a DN, reading its entry when the DN has none yet; none when it cannot be read.
    std::optional<NodeId> node_for_dn(std::string_view dn) const;
    // The node of a DN known already, ASCII letter case ignored.
    std::optional<NodeId> known_dn(std::string_view dn) const;
    void index_dn(NodeId node) const;
    const LdapEntry& entry_of(NodeId node) const { return nodes_[node].entry; }
    // The values of the node's attribute of that name (any ASCII case), or none.
    std::optional<std::vector<std::string_view>> attribute(const LdapEntry& entry, std::string_view name) const;
    // The children a listing of the node found, or none when it failed in a way to record.
    std::optional<std::vector<NodeId>> take_listing(NodeId node, Connection::Outcome found) const;

    std::string base_dn_;
    Connection connection_;
    mutable EntryBlocks blocks_;
    mutable std::vector<Node> nodes_;
    // Nodes by the hash of their DN, lower-cased in ASCII: open addressing, the DN read from the node.
    mutable std::vector<NodeId> dn_slots_;
    // The base DN as the target wrote it, lower-cased, which names the root too.
    std::string base_key_;
};


}  // namespace tolvo::ldap
