#include "services/ldap/adapter.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <unordered_set>

#include "core/text/ascii_case.h"
#include "exec/run/frame.h"

namespace tolvo::ldap {

namespace {

// The attributes whose values are DNs of other entries, in the order backlinks are labelled by.
constexpr std::array<std::string_view, 7> kLinkAttributes{"member",  "uniquemember", "manager", "secretary",
                                                          "seealso", "owner",        "memberof"};
constexpr std::string_view kEveryEntry = "(objectClass=*)";

bool is_link_attribute(std::string_view name) {
    for (std::string_view attribute : kLinkAttributes)
        if (attribute == name) return true;
    return false;
}

bool holds_dn(const std::optional<std::vector<std::string_view>>& values, std::string_view dn) {
    if (!values) return false;
    for (const std::string_view value : *values)
        if (ascii_equal_ignoring_case(value, dn)) return true;
    return false;
}

bool ends_silently(int code) { return code == kNoSuchObject || code == kInsufficientAccess; }

}  // namespace

std::expected<LdapAdapter, LdapError> LdapAdapter::open(std::string_view text) {
    std::expected<LdapTarget, LdapError> target = read_ldap_target(text);
    if (!target) return std::unexpected(std::move(target.error()));
    std::expected<Connection, LdapError> connection = Connection::open(*target);
    if (!connection) return std::unexpected(std::move(connection.error()));
    Connection::Outcome base = connection->search(target->base_dn, Scope::Base, std::string(kEveryEntry));
    if (!base) return std::unexpected(LdapError::client(base.error().text));
    // The search succeeded yet showed nothing: the entry is hidden from the bound user.
    if (base->entries.empty())
        return std::unexpected(LdapError::client("base DN not found or not readable: " + target->base_dn));
    LdapAdapter adapter(target->base_dn, std::move(*connection));
    // The root is keyed by the DN the server returned, so the base entry reached again by a
    // child listing, a link or a backlink is the root itself; the form the target wrote names it too.
    base->entries.erase(base->entries.begin() + 1, base->entries.end());
    adapter.intern_all(std::move(*base), std::nullopt);
    adapter.base_key_ = ascii_lower(target->base_dn);
    return adapter;
}

namespace {

std::uint64_t dn_hash(std::string_view dn) {
    // FNV-1a over the DN lower-cased in ASCII.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : dn) {
        hash ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        hash *= 1099511628211ull;
    }
    return hash;
}

constexpr NodeId kEmptySlot = static_cast<NodeId>(-1);

}  // namespace

std::optional<NodeId> LdapAdapter::known_dn(std::string_view dn) const { return known_dn(dn, dn_hash(dn)); }

std::optional<NodeId> LdapAdapter::known_dn(std::string_view dn, std::uint64_t hash) const {
    if (!base_key_.empty() && ascii_equal_ignoring_case(dn, base_key_)) return 0;
    if (dn_slots_.empty()) return std::nullopt;
    const std::size_t mask = dn_slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const DnSlot& slot = dn_slots_[at];
        if (slot.node == kEmptySlot) return std::nullopt;
        if (slot.hash == hash && ascii_equal_ignoring_case(nodes_[slot.node].entry.dn(), dn)) return slot.node;
    }
}

void LdapAdapter::index_dn(NodeId node, std::uint64_t hash) const {
    // At most half full, so that a probe ends soon. The larger table is made whole before it
    // takes the place of the one it grows from: memory that runs out leaves that one as it was.
    if (2 * (node + 1) > dn_slots_.size()) {
        std::vector<DnSlot> grown(std::max<std::size_t>(64, 2 * dn_slots_.size()), DnSlot{0, kEmptySlot});
        const std::size_t mask = grown.size() - 1;
        for (const DnSlot& known : dn_slots_)
            if (known.node != kEmptySlot) {
                std::size_t at = known.hash & mask;
                while (grown[at].node != kEmptySlot) at = (at + 1) & mask;
                grown[at] = known;
            }
        dn_slots_.swap(grown);
    }
    const std::size_t mask = dn_slots_.size() - 1;
    std::size_t at = hash & mask;
    while (dn_slots_[at].node != kEmptySlot) at = (at + 1) & mask;
    dn_slots_[at] = DnSlot{hash, node};
}

NodeId LdapAdapter::intern(LdapEntry entry, std::optional<NodeId> parent, std::uint32_t narrowed) const {
    const std::string_view dn = entry.dn();
    const std::uint64_t hash = dn_hash(dn);
    if (const std::optional<NodeId> known = known_dn(dn, hash)) {
        Node& held = nodes_[*known];
        if (held.narrowed != 0 && covers(narrowed, held.narrowed)) {
            held.entry = entry;
            held.narrowed = narrowed;
        }
        return *known;
    }
    // The room for the node and its DN's slot is made first, so that memory that runs out
    // leaves neither a node its DN does not find nor a slot of no node.
    const NodeId id = nodes_.size();
    if (nodes_.size() == nodes_.capacity()) nodes_.reserve(std::max<std::size_t>(64, 2 * nodes_.capacity()));
    index_dn(id, hash);
    nodes_.push_back(Node{parent.value_or(kNoParent), entry, {}, false, false, narrowed});
    return id;
}

std::vector<NodeId> LdapAdapter::intern_all(EntryBatch batch, std::optional<NodeId> parent,
                                            std::uint32_t narrowed) const {
    blocks_.keep(std::move(batch.blocks));
    std::vector<NodeId> ids;
    ids.reserve(batch.entries.size());
    for (const LdapEntry& entry : batch.entries) ids.push_back(intern(entry, parent, narrowed));
    return ids;
}

bool LdapAdapter::covers(std::uint32_t narrowed, std::uint32_t held) const {
    if (narrowed == 0) return true;
    if (held == 0) return false;
    const std::vector<std::string>& wider = asked_[narrowed - 1];
    const std::vector<std::string>& fewer = asked_[held - 1];
    return std::includes(wider.begin(), wider.end(), fewer.begin(), fewer.end());
}

std::uint32_t LdapAdapter::narrowed_as(const std::optional<std::vector<std::string>>& names) const {
    if (!names) return 0;
    for (std::size_t i = 0; i < asked_.size(); ++i)
        if (asked_[i] == *names) return static_cast<std::uint32_t>(i + 1);
    asked_.push_back(*names);
    return static_cast<std::uint32_t>(asked_.size());
}

const LdapEntry& LdapAdapter::whole_entry(NodeId node) const {
    Node& held = nodes_[node];
    if (held.narrowed == 0) return held.entry;
    const std::string dn(held.entry.dn());
    Connection::Outcome found = connection_.search(dn, Scope::Base, std::string(kEveryEntry));
    std::optional<LdapEntry> whole;
    if (found && !found->entries.empty()) {
        whole = found->entries.front();
    } else if (held.parent != kNoParent) {
        // Read from a listing, the entry may grant no search of itself: its parent's listing
        // showed it, and shows it again, asked by its RDN.
        if (const std::optional<std::string> filter = rdn_filter(dn)) {
            found = connection_.search(std::string(entry_of(held.parent).dn()), Scope::OneLevel, *filter);
            if (found)
                for (const LdapEntry& entry : found->entries)
                    if (ascii_equal_ignoring_case(entry.dn(), dn)) whole = entry;
        }
    }
    // An entry gone since keeps what was read of it.
    if (!whole) return held.entry;
    blocks_.keep(std::move(found->blocks));
    held.entry = *whole;
    held.narrowed = 0;
    return held.entry;
}

const LdapEntry& LdapAdapter::entry_with(NodeId node, std::string_view lowered) const {
    const Node& held = nodes_[node];
    if (held.narrowed == 0) return held.entry;
    const std::vector<std::string>& asked = asked_[held.narrowed - 1];
    if (std::binary_search(asked.begin(), asked.end(), lowered)) return held.entry;
    return whole_entry(node);
}

std::optional<NodeId> LdapAdapter::node_for_dn(std::string_view dn) const {
    if (const std::optional<NodeId> known = known_dn(dn)) return known;
    Connection::Outcome found = connection_.search(std::string(dn), Scope::Base, std::string(kEveryEntry));
    if (!found || found->entries.empty()) return std::nullopt;
    found->entries.erase(found->entries.begin() + 1, found->entries.end());
    return intern_all(std::move(*found), std::nullopt).front();
}

std::optional<std::vector<std::string_view>> LdapAdapter::attribute(const LdapEntry& entry,
                                                                    std::string_view name) const {
    const std::optional<std::uint32_t> id = connection_.names().find(ascii_lower(name));
    if (!id) return std::nullopt;
    return entry.values(*id);
}

std::optional<std::vector<NodeId>> LdapAdapter::take_listing(NodeId node, Connection::Outcome found,
                                                             std::uint32_t narrowed) const {
    if (found) return adopt_listing(node, std::move(*found), narrowed);
    if (!ends_silently(found.error().code)) return std::nullopt;
    return adopt_listing(node, EntryBatch{}, narrowed);
}

const std::vector<NodeId>& LdapAdapter::adopt_listing(NodeId node, EntryBatch batch, std::uint32_t narrowed) const {
    std::vector<NodeId> ids = intern_all(std::move(batch), node, narrowed);
    Node& held = nodes_[node];
    held.children = std::move(ids);
    held.listed = true;
    return held.children;
}

std::vector<NodeId> LdapAdapter::children(NodeId node) const {
    if (node >= nodes_.size()) return {};
    if (nodes_[node].listed) return nodes_[node].children;
    const std::string dn(entry_of(node).dn());
    Connection::Outcome found = connection_.search(dn, Scope::OneLevel, std::string(kEveryEntry));
    std::optional<std::string> failure = found ? std::nullopt : std::optional<std::string>(found.error().text);
    std::optional<std::vector<NodeId>> ids = take_listing(node, std::move(found));
    if (!ids) {
        record_run_error("ldap: listing under " + dn + ": " + *failure);
        return {};
    }
    return std::move(*ids);
}

namespace {

// For tests: with "plain", every walk asks every attribute of the entries, as a child step does.
std::string_view test_walk() {
    const char* road = std::getenv("TOLVO_LDAP_TEST_WALK");
    return road == nullptr ? std::string_view() : std::string_view(road);
}

}  // namespace

template <class Visit>
void LdapAdapter::each_below(NodeId node, Visit&& visit) const {
    std::vector<NodeId> stack{node};
    std::vector<bool> visited(nodes_.size());
    while (!stack.empty()) {
        const NodeId at = stack.back();
        stack.pop_back();
        if (visited.size() <= at) visited.resize(std::max<std::size_t>(at + 1, nodes_.size()));
        if (visited[at]) continue;
        visited[at] = true;
        if (!visit(at) || !nodes_[at].listed) continue;
        // Taken after the visit, which may have given the entry its children and grown the nodes.
        const std::vector<NodeId>& kids = nodes_[at].children;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
}

void LdapAdapter::prefetch_subtree(NodeId node, const std::vector<std::string>* reads) const {
    if (node >= nodes_.size()) return;
    // The attributes asked: those the query reads, and objectClass, which a node's traits are.
    std::optional<std::vector<std::string>> names;
    if (reads) {
        names.emplace();
        for (const std::string& name : *reads) names->push_back(ascii_lower(name));
        names->push_back("objectclass");
        std::sort(names->begin(), names->end());
        names->erase(std::unique(names->begin(), names->end()), names->end());
    }
    if (test_walk() == "plain") names.reset();
    if (nodes_[node].whole) {
        widen_subtree(node, names);
        return;
    }
    list_levels(node, names);
}

void LdapAdapter::widen_subtree(NodeId node, const std::optional<std::vector<std::string>>& names) const {
    // The attributes to ask: those named, and those every entry read without some of them holds,
    // so that none is narrowed further.
    std::optional<std::vector<std::string>> asked = names;
    const std::uint32_t wanted = narrowed_as(names);
    bool narrow = false;
    each_below(node, [&](NodeId at) {
        const Node& held = nodes_[at];
        if (held.narrowed != 0 && !covers(held.narrowed, wanted)) {
            narrow = true;
            if (asked) {
                const std::vector<std::string>& more = asked_[held.narrowed - 1];
                std::vector<std::string> both;
                std::set_union(asked->begin(), asked->end(), more.begin(), more.end(), std::back_inserter(both));
                *asked = std::move(both);
            }
        }
        return true;
    });
    if (!narrow) return;
    Connection::Outcome found =
        connection_.search(std::string(entry_of(node).dn()), Scope::Subtree, std::string(kEveryEntry), asked ? &*asked : nullptr);
    // Left to each read, which reads a narrowed entry whole.
    if (!found) return;
    const std::uint32_t narrowed = narrowed_as(asked);
    EntryBatch batch = std::move(*found);
    blocks_.keep(std::move(batch.blocks));
    for (const LdapEntry& entry : batch.entries)
        if (known_dn(entry.dn())) intern(entry, std::nullopt, narrowed);
}

void LdapAdapter::list_levels(NodeId node, const std::optional<std::vector<std::string>>& names) const {
    // What a narrowed listing asks: the attributes named, and what tells a leaf.
    std::optional<std::vector<std::string>> asked = names;
    if (asked && !std::binary_search(asked->begin(), asked->end(), "hassubordinates"))
        asked->insert(std::lower_bound(asked->begin(), asked->end(), "hassubordinates"), "hassubordinates");
    const std::uint32_t narrowed = narrowed_as(asked);
    // The listings come level by level; the entries become nodes afterwards, in the order a walk
    // that listed them one by one would make them. Each listing keeps what became of each entry
    // it showed: the index of its own listing, a leaf, or not listed.
    constexpr std::uint32_t kNotListed = static_cast<std::uint32_t>(-1);
    constexpr std::uint32_t kLeaf = static_cast<std::uint32_t>(-2);
    struct Listing {
        EntryBatch batch;
        std::vector<std::uint32_t> below;
    };
    std::vector<Listing> listings;
    // An entry to list, and where its listing is told: the entry `at` of the listing `in`, or
    // (with `in` none) the node `known`.
    struct Pending {
        std::string dn;
        std::uint32_t in;
        std::uint32_t at;
        NodeId known;
    };
    // The listing of a node known before the walk's listings made it.
    std::vector<std::uint32_t> listing_of;
    const auto tell_node = [&](NodeId at, std::uint32_t listing) {
        if (listing_of.size() <= at) listing_of.resize(std::max<std::size_t>(at + 1, nodes_.size()), kNotListed);
        if (listing_of[at] == kNotListed) listing_of[at] = listing;
    };
    std::unordered_set<std::string> seen;
    std::vector<Pending> level{Pending{std::string(entry_of(node).dn()), kNotListed, 0, node}};
    bool gaps = false;
    while (!level.empty()) {
        std::vector<Pending> asking;
        std::vector<Pending> next;
        for (Pending& pending : level) {
            if (!seen.insert(ascii_lower(pending.dn)).second) continue;
            const std::optional<NodeId> known = pending.in == kNotListed ? pending.known : known_dn(pending.dn);
            if (known && nodes_[*known].listed) {
                for (const NodeId child : nodes_[*known].children)
                    next.push_back(Pending{std::string(entry_of(child).dn()), kNotListed, 0, child});
                continue;
            }
            asking.push_back(std::move(pending));
        }
        std::vector<std::string> bases;
        bases.reserve(asking.size());
        for (const Pending& pending : asking) bases.push_back(pending.dn);
        std::vector<std::optional<Connection::Outcome>> outcomes =
            connection_.search_each(bases, Scope::OneLevel, std::string(kEveryEntry), asked ? &*asked : nullptr);
        // An entry the server has just said has no subordinates lists none: it is not asked. (An
        // entry read before may have gained some since, and is asked.)
        const std::optional<std::uint32_t> subordinates = connection_.names().find("hassubordinates");
        for (std::size_t i = 0; i < asking.size(); ++i) {
            std::optional<Connection::Outcome>& outcome = outcomes[i];
            // Left for the walk, which lists the entry again and records what fails.
            if (!outcome || (!*outcome && !ends_silently(outcome->error().code))) {
                gaps = true;
                continue;
            }
            const auto index = static_cast<std::uint32_t>(listings.size());
            Listing& listing = listings.emplace_back();
            if (*outcome) listing.batch = std::move(**outcome);
            listing.below.assign(listing.batch.entries.size(), kNotListed);
            for (std::size_t e = 0; e < listing.batch.entries.size(); ++e) {
                const LdapEntry& entry = listing.batch.entries[e];
                if (subordinates && entry.has_single_value(*subordinates, "FALSE"))
                    listing.below[e] = kLeaf;
                else
                    next.push_back(Pending{std::string(entry.dn()), index, static_cast<std::uint32_t>(e), 0});
            }
            const Pending& pending = asking[i];
            if (pending.in == kNotListed)
                tell_node(pending.known, index);
            else
                listings[pending.in].below[pending.at] = index;
        }
        level = std::move(next);
    }
    each_below(node, [&](NodeId at) {
        if (nodes_[at].listed) return true;
        const std::uint32_t index = at < listing_of.size() ? listing_of[at] : kNotListed;
        if (index == kNotListed) return false;
        if (index == kLeaf) {
            nodes_[at].listed = true;
            return true;
        }
        Listing& listing = listings[index];
        const std::vector<NodeId>& ids = adopt_listing(at, std::move(listing.batch), narrowed);
        for (std::size_t e = 0; e < ids.size(); ++e)
            if (listing.below[e] != kNotListed) tell_node(ids[e], listing.below[e]);
        return true;
    });
    nodes_[node].whole = !gaps;
}

std::optional<std::string> LdapAdapter::name(NodeId node) const {
    if (node == 0 || node >= nodes_.size()) return std::nullopt;
    return std::string(entry_of(node).name());
}

std::optional<NodeId> LdapAdapter::parent(NodeId node) const {
    if (node >= nodes_.size() || nodes_[node].parent == kNoParent) return std::nullopt;
    return nodes_[node].parent;
}

std::vector<std::string> LdapAdapter::traits(NodeId node) const {
    std::vector<std::string> out;
    if (node >= nodes_.size()) return out;
    if (const std::optional<std::vector<std::string_view>> classes = attribute(entry_with(node, "objectclass"), "objectclass"))
        for (const std::string_view value : *classes) out.push_back(ascii_lower(value));
    return out;
}

std::optional<Value> LdapAdapter::property(NodeId node, std::string_view name) const {
    if (node >= nodes_.size()) return std::nullopt;
    const std::optional<std::vector<std::string_view>> values = attribute(entry_with(node, ascii_lower(name)), name);
    if (!values || values->empty()) return std::nullopt;
    if (values->size() == 1) return Value::make_text(std::string(values->front()));
    ValueList items;
    for (const std::string_view value : *values) items.push_back(Value::make_text(std::string(value)));
    return make_list_value(std::move(items));
}

std::optional<Value> LdapAdapter::metadata(NodeId node, std::string_view key) const {
    if (node >= nodes_.size()) return std::nullopt;
    if (key == "n-attrs") return Value::make_int(static_cast<std::int64_t>(whole_entry(node).attribute_count()));
    if (key == "dn") return Value::make_text(std::string(entry_of(node).dn()));
    return std::nullopt;
}

std::vector<Link> LdapAdapter::links(NodeId node) const {
    std::vector<Link> out;
    if (node >= nodes_.size()) return out;
    // Gathered first: reading a member's entry may grow the node table. (The bytes stay put.)
    std::vector<std::pair<std::string, std::string_view>> linked;
    const AttributeNames& names = connection_.names();
    whole_entry(node).each_attribute([&](std::uint32_t id, const std::vector<std::string_view>& values) {
        if (!is_link_attribute(names.text(id))) return;
        for (const std::string_view value : values) linked.emplace_back(names.text(id), value);
    });
    for (const auto& [attribute, value] : linked)
        if (std::optional<NodeId> target = node_for_dn(value)) out.push_back(Link{attribute, *target});
    return out;
}

std::optional<NodeId> LdapAdapter::resolve(NodeId node, std::string_view property,
                                           std::optional<std::string_view> label) const {
    if (node >= nodes_.size()) return std::nullopt;
    const std::string lowered = ascii_lower(property);
    if (!is_link_attribute(lowered)) return std::nullopt;
    const std::optional<std::vector<std::string_view>> values = attribute(entry_with(node, lowered), lowered);
    if (!values || values->empty()) return std::nullopt;
    return node_for_dn(values->front());
}

std::vector<Link> LdapAdapter::backlinks(NodeId node) const {
    std::vector<Link> out;
    if (node >= nodes_.size()) return out;
    const std::string dn(entry_of(node).dn());
    const std::string escaped = connection_.escape_filter_value(dn);
    std::string filter = "(|";
    for (std::string_view attribute : kLinkAttributes) filter += "(" + std::string(attribute) + "=" + escaped + ")";
    filter += ")";
    Connection::Outcome found = connection_.search(base_dn_, Scope::Subtree, filter);
    if (!found) {
        if (!ends_silently(found.error().code))
            record_run_error("ldap: searching " + filter + ": " + found.error().text);
        return out;
    }
    std::vector<std::string> labels;
    for (const LdapEntry& entry : found->entries) {
        std::string label = "ref";
        for (std::string_view name : kLinkAttributes) {
            if (holds_dn(attribute(entry, name), dn)) {
                label = std::string(name);
                break;
            }
        }
        labels.push_back(std::move(label));
    }
    const std::vector<NodeId> ids = intern_all(std::move(*found), std::nullopt);
    for (std::size_t i = 0; i < ids.size(); ++i) out.push_back(Link{std::move(labels[i]), ids[i]});
    return out;
}

std::string LdapAdapter::locator(NodeId node) const {
    if (node >= nodes_.size()) return {};
    return std::string(entry_of(node).dn());
}

}  // namespace tolvo::ldap
