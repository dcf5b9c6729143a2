// A subtree of an LDAP directory as a tree of entries: the base entry is the root, every entry's
// children are the entries one level below it, and the DN-valued attributes of a fixed list are
// links. Entries are read when first needed and kept; links and backlinks are looked up again at
// every call. A walk of every entry below one lists the entries level by level, the listings of
// one level sent together, each the same one-level search a single listing is; when the query
// says which attributes it reads, they ask only those (and objectClass and hasSubordinates). An
// entry so read is narrowed: a read of any other of its attributes reads it whole first, and a
// later walk asking more reads the narrowed entries below it again in one subtree search. (The
// listings keep the order a listing gives the children and the entries a listing shows, which
// one subtree search does not: it orders them otherwise, and shows the entries below one that
// grants no search below itself.) A failed listing or backlink search other than "no
// such object" or "insufficient access" is recorded for the run and asked again the next time. An
// entry is held as the bytes of its DN and values with little more, its attribute names once for all.
#pragma once

#include <expected>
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
    void prefetch_subtree(NodeId node, const std::vector<std::string>* reads) const override;

    // The node's DN.
    std::string locator(NodeId node) const;

private:
    static constexpr NodeId kNoParent = static_cast<NodeId>(-1);
    struct Node {
        NodeId parent = kNoParent;
        LdapEntry entry;
        std::vector<NodeId> children;  // when `listed`
        bool listed = false;
        bool whole = false;  // every entry below it is listed
        // 0 when the entry holds every attribute; else 1 + the index in `asked_` of the
        // attributes it was read with.
        std::uint32_t narrowed = 0;
    };

    LdapAdapter(std::string base_dn, Connection connection) : base_dn_(std::move(base_dn)), connection_(std::move(connection)) {}

    // The node of the entry's DN, a new one (with that parent) when the DN has none yet. An entry
    // read with `narrowed` attributes replaces a known node's entry that holds fewer.
    NodeId intern(LdapEntry entry, std::optional<NodeId> parent, std::uint32_t narrowed = 0) const;
    // The entries of a search kept, and a node for each, in order.
    std::vector<NodeId> intern_all(EntryBatch batch, std::optional<NodeId> parent, std::uint32_t narrowed = 0) const;
    // Whether attributes read as `narrowed` hold every one that `held` holds.
    bool covers(std::uint32_t narrowed, std::uint32_t held) const;
    // The `narrowed` of the attributes named (lower-cased, sorted, each once); 0 for none (every one).
    std::uint32_t narrowed_as(const std::optional<std::vector<std::string>>& names) const;
    // The node's entry holding the attribute of that lower-cased name if it has one: read whole
    // first when it was read without that attribute.
    const LdapEntry& entry_with(NodeId node, std::string_view lowered) const;
    const LdapEntry& whole_entry(NodeId node) const;
    // Reads again, in one subtree search, the entries below a listed node that were read without
    // some of the attributes named (none: every one).
    void widen_subtree(NodeId node, const std::optional<std::vector<std::string>>& names) const;
    // The level-by-level listing of every entry below the node, asking the attributes named
    // (and hasSubordinates) or, with none named, every one.
    void list_levels(NodeId node, const std::optional<std::vector<std::string>>& names) const;
    // Visits `node` and the entries below it whose children are held, each parent before its
    // children and these in their order; `visit` may give an entry its children, and answers
    // whether to go below it.
    template <class Visit>
    void each_below(NodeId node, Visit&& visit) const;
    // The node of a DN, reading its entry when the DN has none yet; none when it cannot be read.
    std::optional<NodeId> node_for_dn(std::string_view dn) const;
    // The node of a DN known already, ASCII letter case ignored.
    std::optional<NodeId> known_dn(std::string_view dn) const;
    std::optional<NodeId> known_dn(std::string_view dn, std::uint64_t hash) const;
    void index_dn(NodeId node, std::uint64_t hash) const;
    const LdapEntry& entry_of(NodeId node) const { return nodes_[node].entry; }
    // The values of the node's attribute of that name (any ASCII case), or none.
    std::optional<std::vector<std::string_view>> attribute(const LdapEntry& entry, std::string_view name) const;
    // The children a listing of the node found, or none when it failed in a way to record.
    std::optional<std::vector<NodeId>> take_listing(NodeId node, Connection::Outcome found,
                                                    std::uint32_t narrowed = 0) const;
    // The node's children: the entries of its listing.
    const std::vector<NodeId>& adopt_listing(NodeId node, EntryBatch batch, std::uint32_t narrowed) const;

    std::string base_dn_;
    Connection connection_;
    mutable EntryBlocks blocks_;
    mutable std::vector<Node> nodes_;
    // The sets of attributes narrowed entries were read with, by `Node::narrowed` - 1.
    mutable std::vector<std::vector<std::string>> asked_;
    // Nodes by the hash of their DN, lower-cased in ASCII: open addressing, the hash kept with the
    // node so that a probe reads the DN of a node only when the hashes match.
    struct DnSlot {
        std::uint64_t hash;
        NodeId node;
    };
    mutable std::vector<DnSlot> dn_slots_;
    // The base DN as the target wrote it, lower-cased, which names the root too.
    std::string base_key_;
};


}  // namespace tolvo::ldap
