#include "services/ldap/adapter.h"

#include <array>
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

bool holds_dn(const std::vector<std::string>* values, std::string_view dn) {
    if (values == nullptr) return false;
    for (const std::string& value : *values)
        if (ascii_equal_ignoring_case(value, dn)) return true;
    return false;
}

bool ends_silently(int code) { return code == kNoSuchObject || code == kInsufficientAccess; }

}  // namespace

const std::vector<std::string>* find_attribute(const LdapEntry& entry, std::string_view name) {
    const std::string lowered = ascii_lower(name);
    for (const auto& [attribute, values] : entry.attributes)
        if (attribute == lowered) return &values;
    return nullptr;
}

std::expected<LdapAdapter, LdapError> LdapAdapter::open(std::string_view text) {
    std::expected<LdapTarget, LdapError> target = read_ldap_target(text);
    if (!target) return std::unexpected(std::move(target.error()));
    std::expected<Connection, LdapError> connection = Connection::open(*target);
    if (!connection) return std::unexpected(std::move(connection.error()));
    std::expected<std::vector<LdapEntry>, SearchFailure> base =
        connection->search(target->base_dn, Scope::Base, std::string(kEveryEntry));
    if (!base) return std::unexpected(LdapError::client(base.error().text));
    // The search succeeded yet showed nothing: the entry is hidden from the bound user.
    if (base->empty()) return std::unexpected(LdapError::client("base DN not found or not readable: " + target->base_dn));
    LdapAdapter adapter(target->base_dn, std::move(*connection));
    // The root is keyed by the DN the server returned, so the base entry reached again by a
    // child listing, a link or a backlink is the root itself; the form the target wrote names it too.
    adapter.intern(std::move(base->front()), std::nullopt);
    adapter.dn_index_.emplace(ascii_lower(target->base_dn), 0);
    return adapter;
}

NodeId LdapAdapter::intern(LdapEntry entry, std::optional<NodeId> parent) const {
    std::string key = ascii_lower(entry.dn);
    if (const auto known = dn_index_.find(key); known != dn_index_.end()) return known->second;
    const NodeId id = nodes_.size();
    nodes_.push_back(Node{parent, entries_.size(), std::nullopt});
    entries_.push_back(std::move(entry));
    dn_index_.emplace(std::move(key), id);
    return id;
}

std::optional<NodeId> LdapAdapter::node_for_dn(const std::string& dn) const {
    if (const auto known = dn_index_.find(ascii_lower(dn)); known != dn_index_.end()) return known->second;
    std::expected<std::vector<LdapEntry>, SearchFailure> found =
        connection_.search(dn, Scope::Base, std::string(kEveryEntry));
    if (!found || found->empty()) return std::nullopt;
    return intern(std::move(found->front()), std::nullopt);
}

const LdapEntry& LdapAdapter::entry_of(NodeId node) const { return entries_[nodes_[node].entry]; }

std::optional<std::vector<NodeId>> LdapAdapter::take_listing(NodeId node, Connection::Outcome found) const {
    std::vector<NodeId> ids;
    if (found) {
        for (LdapEntry& entry : *found) ids.push_back(intern(std::move(entry), node));
    } else if (!ends_silently(found.error().code)) {
        return std::nullopt;
    }
    nodes_[node].children = ids;
    return ids;
}

std::vector<NodeId> LdapAdapter::children(NodeId node) const {
    if (node >= nodes_.size()) return {};
    if (nodes_[node].children) return *nodes_[node].children;
    const std::string dn = entry_of(node).dn;
    Connection::Outcome found = connection_.search(dn, Scope::OneLevel, std::string(kEveryEntry));
    std::optional<std::string> failure = found ? std::nullopt : std::optional<std::string>(found.error().text);
    std::optional<std::vector<NodeId>> ids = take_listing(node, std::move(found));
    if (!ids) {
        record_run_error("ldap: listing under " + dn + ": " + *failure);
        return {};
    }
    return std::move(*ids);
}

void LdapAdapter::prefetch_subtree(NodeId node) const {
    if (node >= nodes_.size() || nodes_[node].whole) return;
    // The listings come level by level, kept by DN; the entries become nodes afterwards, in the
    // order a walk that listed them one by one would make them.
    std::unordered_map<std::string, std::vector<LdapEntry>> listed;
    std::unordered_set<std::string> seen;
    // An entry the server has just said has no subordinates lists none: it is not asked. (An
    // entry read before may have gained some since, and is asked.)
    const auto leaf = [&](const LdapEntry& entry) {
        const std::vector<std::string>* values = find_attribute(entry, "hassubordinates");
        if (values == nullptr || values->size() != 1 || !ascii_equal_ignoring_case(values->front(), "FALSE")) return false;
        listed.emplace(ascii_lower(entry.dn), std::vector<LdapEntry>{});
        return true;
    };
    std::vector<std::string> level{entry_of(node).dn};
    bool gaps = false;
    while (!level.empty()) {
        std::vector<std::string> asking;
        std::vector<std::string> next;
        for (std::string& dn : level) {
            if (!seen.insert(ascii_lower(dn)).second) continue;
            const auto known = dn_index_.find(ascii_lower(dn));
            if (known != dn_index_.end() && nodes_[known->second].children) {
                for (const NodeId child : *nodes_[known->second].children) next.push_back(entry_of(child).dn);
                continue;
            }
            asking.push_back(std::move(dn));
        }
        std::vector<std::optional<Connection::Outcome>> outcomes =
            connection_.search_each(asking, Scope::OneLevel, std::string(kEveryEntry));
        for (std::size_t i = 0; i < asking.size(); ++i) {
            std::optional<Connection::Outcome>& outcome = outcomes[i];
            // Left for the walk, which lists the entry again and records what fails.
            if (!outcome || (!*outcome && !ends_silently(outcome->error().code))) {
                gaps = true;
                continue;
            }
            std::vector<LdapEntry> entries = *outcome ? std::move(**outcome) : std::vector<LdapEntry>{};
            for (const LdapEntry& entry : entries)
                if (!leaf(entry)) next.push_back(entry.dn);
            listed.emplace(ascii_lower(asking[i]), std::move(entries));
        }
        level = std::move(next);
    }
    std::vector<NodeId> stack{node};
    std::unordered_set<NodeId> visited;
    while (!stack.empty()) {
        const NodeId at = stack.back();
        stack.pop_back();
        if (!visited.insert(at).second) continue;
        if (!nodes_[at].children) {
            const auto found = listed.find(ascii_lower(entry_of(at).dn));
            if (found == listed.end()) continue;
            take_listing(at, std::move(found->second));
            listed.erase(found);
        }
        const std::vector<NodeId> kids = *nodes_[at].children;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    nodes_[node].whole = !gaps;
}

std::optional<std::string> LdapAdapter::name(NodeId node) const {
    if (node == 0 || node >= nodes_.size()) return std::nullopt;
    return entry_of(node).name;
}

std::optional<NodeId> LdapAdapter::parent(NodeId node) const {
    if (node >= nodes_.size()) return std::nullopt;
    return nodes_[node].parent;
}

std::vector<std::string> LdapAdapter::traits(NodeId node) const {
    std::vector<std::string> out;
    if (node >= nodes_.size()) return out;
    if (const std::vector<std::string>* classes = find_attribute(entry_of(node), "objectclass"))
        for (const std::string& value : *classes) out.push_back(ascii_lower(value));
    return out;
}

std::optional<Value> LdapAdapter::property(NodeId node, std::string_view name) const {
    if (node >= nodes_.size()) return std::nullopt;
    const std::vector<std::string>* values = find_attribute(entry_of(node), name);
    if (values == nullptr || values->empty()) return std::nullopt;
    if (values->size() == 1) return Value::make_text(values->front());
    ValueList items;
    for (const std::string& value : *values) items.push_back(Value::make_text(value));
    return make_list_value(std::move(items));
}

std::optional<Value> LdapAdapter::metadata(NodeId node, std::string_view key) const {
    if (node >= nodes_.size()) return std::nullopt;
    if (key == "n-attrs") return Value::make_int(static_cast<std::int64_t>(entry_of(node).attributes.size()));
    if (key == "dn") return Value::make_text(entry_of(node).dn);
    return std::nullopt;
}

std::vector<Link> LdapAdapter::links(NodeId node) const {
    std::vector<Link> out;
    if (node >= nodes_.size()) return out;
    // A copy: reading a member's entry may grow the entry table.
    const auto attributes = entry_of(node).attributes;
    for (const auto& [attribute, values] : attributes) {
        if (!is_link_attribute(attribute)) continue;
        for (const std::string& value : values)
            if (std::optional<NodeId> target = node_for_dn(value)) out.push_back(Link{attribute, *target});
    }
    return out;
}

std::optional<NodeId> LdapAdapter::resolve(NodeId node, std::string_view property,
                                           std::optional<std::string_view> label) const {
    if (node >= nodes_.size()) return std::nullopt;
    const std::string lowered = ascii_lower(property);
    if (!is_link_attribute(lowered)) return std::nullopt;
    const std::vector<std::string>* values = find_attribute(entry_of(node), lowered);
    if (values == nullptr || values->empty()) return std::nullopt;
    const std::string first = values->front();
    return node_for_dn(first);
}

std::vector<Link> LdapAdapter::backlinks(NodeId node) const {
    std::vector<Link> out;
    if (node >= nodes_.size()) return out;
    const std::string dn = entry_of(node).dn;
    const std::string escaped = connection_.escape_filter_value(dn);
    std::string filter = "(|";
    for (std::string_view attribute : kLinkAttributes) filter += "(" + std::string(attribute) + "=" + escaped + ")";
    filter += ")";
    std::expected<std::vector<LdapEntry>, SearchFailure> found = connection_.search(base_dn_, Scope::Subtree, filter);
    if (!found) {
        if (!ends_silently(found.error().code))
            record_run_error("ldap: searching " + filter + ": " + found.error().text);
        return out;
    }
    for (LdapEntry& entry : *found) {
        std::string label = "ref";
        for (std::string_view attribute : kLinkAttributes) {
            if (holds_dn(find_attribute(entry, attribute), dn)) {
                label = std::string(attribute);
                break;
            }
        }
        out.push_back(Link{std::move(label), intern(std::move(entry), std::nullopt)});
    }
    return out;
}

std::string LdapAdapter::locator(NodeId node) const {
    if (node >= nodes_.size()) return {};
    return entry_of(node).dn;
}

}  // namespace tolvo::ldap
