// A subtree of an LDAP directory as a tree of entries: the base entry is the root, every entry's
// children are the entries one level below it, and the DN-valued attributes of a fixed list are
// links. Entries are read when first needed and kept; links and backlinks are looked up again at
// every call. A walk of every entry below one lists the entries level by level, the listings of
// one level sent together, each the same one-level search a single listing is. A failed listing or backlink search other than "no such object" or "insufficient
// access" is recorded for the run and asked again the next time.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
    struct Node {
        std::optional<NodeId> parent;
        std::size_t entry = 0;
        std::optional<std::vector<NodeId>> children;
        bool whole = false;  // every entry below it is listed
    };

    LdapAdapter(std::string base_dn, Connection connection) : base_dn_(std::move(base_dn)), connection_(std::move(connection)) {}

    // The node of the entry's DN, a new one (with that parent) when the DN has none yet.
    NodeId intern(LdapEntry entry, std::optional<NodeId> parent) const;
    // The node of a DN, reading its entry when the DN has none yet; none when it cannot be read.
    std::optional<NodeId> node_for_dn(const std::string& dn) const;
    const LdapEntry& entry_of(NodeId node) const;
    // The children a listing of the node found, or none when it failed in a way to record.
    std::optional<std::vector<NodeId>> take_listing(NodeId node, Connection::Outcome found) const;

    std::string base_dn_;
    Connection connection_;
    mutable std::vector<Node> nodes_;
    mutable std::vector<LdapEntry> entries_;
    mutable std::unordered_map<std::string, NodeId> dn_index_;
};

// The values of the entry's attribute of that name (any ASCII case), or null.
const std::vector<std::string>* find_attribute(const LdapEntry& entry, std::string_view name);

}  // namespace tolvo::ldap
