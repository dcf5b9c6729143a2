// Links, backlinks, references and link properties of the GitHub tree:
// worked out afresh at every call from the listings they name.
#include <algorithm>

#include "forges/forge/values.h"
#include "forges/github/adapter.h"
#include "formats/json/reply.h"

namespace tolvo::github {

using forge::ApiPath;
using forge::SharedRecord;
using json::JsonValue;

namespace {

const JsonValue* object_member(const SharedRecord& record, std::string_view name) {
    return forge::object_member(record.get(), name);
}

// The node of each listed element that names one, under `label`.
template <class Make>
void add_links(std::vector<Link>& out, forge::Listing listing, std::string_view key, std::string_view label,
               Make make) {
    for (JsonValue& item : listing.items)
        if (const std::string* name = forge::string_member(&item, key)) {
            const std::string copy = *name;
            out.push_back(Link{std::string(label), make(copy, forge::share(std::move(item)))});
        }
}

}  // namespace

std::optional<NodeId> GithubAdapter::item_user(NodeId item) const {
    const SharedRecord record = nodes_.record(item);
    const JsonValue* user = object_member(record, "user");
    if (user == nullptr) user = object_member(record, "author");
    const std::string* login = forge::string_member(user, "login");
    if (login == nullptr) return std::nullopt;
    return user_node(*login, forge::share(*user));
}

std::optional<NodeId> GithubAdapter::resolve(NodeId node, std::string_view property,
                                             std::optional<std::string_view>) const {
    const GithubKind kind = kind_of(node);
    if (kind == GithubKind::Item && property == "author") return item_user(node);
    if (kind != GithubKind::Repo) return std::nullopt;
    if (property == "owner") {
        const SharedRecord record = repo_record(node, false);
        const JsonValue* owner = object_member(record, "owner");
        const std::string* login = forge::string_member(owner, "login");
        if (login == nullptr) return std::nullopt;
        return user_node(*login, forge::share(*owner));
    }
    if (property != "parent") return std::nullopt;
    SharedRecord record = repo_record(node, false);
    if (forge::any_member(record.get(), "parent") == nullptr && forge::true_member(record.get(), "fork"))
        record = repo_record(node, true);
    const JsonValue* parent = object_member(record, "parent");
    const std::string* full_name = forge::string_member(parent, "full_name");
    if (full_name == nullptr) return std::nullopt;
    return repo_node(*full_name, forge::share(*parent));
}

std::vector<Link> GithubAdapter::links(NodeId node) const {
    std::vector<Link> out;
    const GithubKind kind = kind_of(node);
    if (kind == GithubKind::Root) return out;
    const std::string owner = nodes_.at(node)->owner;
    auto user = [this](const std::string& login, SharedRecord record) { return user_node(login, std::move(record)); };
    auto repo = [this](const std::string& full, SharedRecord record) { return repo_node(full, std::move(record)); };
    if (kind == GithubKind::User) {
        const ApiPath base = ApiPath("/users/").segment(owner);
        add_links(out, api_.list_pages(ApiPath(base).add("/following")), "login", "follows", user);
        add_links(out, api_.list_pages(ApiPath(base).add("/starred")), "full_name", "starred", repo);
        add_links(out, api_.list_pages(ApiPath(base).add("/orgs")), "login", "org", user);
    } else if (kind == GithubKind::Repo) {
        if (std::optional<NodeId> to = resolve(node, "owner", std::nullopt)) out.push_back(Link{"owner", *to});
        if (std::optional<NodeId> to = resolve(node, "parent", std::nullopt)) out.push_back(Link{"parent", *to});
        forge::Listing contributors = api_.list_pages(repo_path(owner).add("/contributors"));
        for (JsonValue& item : contributors.items) {
            const std::string* login = forge::string_member(&item, "login");
            if (login == nullptr) continue;
            const std::string copy = *login;
            if (std::optional<std::int64_t> count = forge::int_member(&item, "contributions"))
                contribution_counts_[owner + "@" + copy] = *count;
            out.push_back(Link{"contributor", user_node(copy, forge::share(std::move(item)))});
        }
    } else if (kind == GithubKind::Item) {
        if (std::optional<NodeId> to = item_user(node)) out.push_back(Link{"author", *to});
        const SharedRecord record = nodes_.record(node);
        const JsonValue* assignees = forge::any_member(record.get(), "assignees");
        if (assignees != nullptr && assignees->kind == JsonValue::Kind::Array)
            for (const JsonValue& assignee : assignees->items)
                if (const std::string* login = forge::string_member(&assignee, "login"))
                    out.push_back(Link{"assignee", user_node(*login, forge::share(assignee))});
    }
    return out;
}

std::vector<Link> GithubAdapter::backlinks(NodeId node) const {
    std::vector<Link> out;
    const GithubKind kind = kind_of(node);
    if (kind != GithubKind::User && kind != GithubKind::Repo) return out;
    const std::string owner = nodes_.at(node)->owner;
    auto user = [this](const std::string& login, SharedRecord record) { return user_node(login, std::move(record)); };
    auto repo = [this](const std::string& full, SharedRecord record) { return repo_node(full, std::move(record)); };
    if (kind == GithubKind::User) {
        add_links(out, api_.list_pages(ApiPath("/users/").segment(owner).add("/followers")), "login", "follows", user);
        const std::vector<std::string> kinds = traits(node);
        if (std::find(kinds.begin(), kinds.end(), "organization") != kinds.end())
            add_links(out, api_.list_pages(ApiPath("/orgs/").segment(owner).add("/members")), "login", "org", user);
        return out;
    }
    add_links(out, api_.list_pages(repo_path(owner).add("/stargazers")), "login", "starred", user);
    add_links(out, api_.list_pages(repo_path(owner).add("/forks")), "full_name", "parent", repo);
    return out;
}

std::optional<Value> GithubAdapter::link_property(NodeId source, std::string_view label, NodeId target,
                                                  std::string_view name) const {
    if (label != "contributor" || name != "contributions") return std::nullopt;
    if (kind_of(source) != GithubKind::Repo || kind_of(target) != GithubKind::User) return std::nullopt;
    const auto found = contribution_counts_.find(nodes_.at(source)->owner + "@" + nodes_.at(target)->owner);
    if (found == contribution_counts_.end()) return std::nullopt;
    return Value::make_int(found->second);
}

}  // namespace tolvo::github
