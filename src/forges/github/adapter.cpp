#include "forges/github/adapter.h"

#include "forges/forge/values.h"
#include "formats/json/reply.h"

namespace tolvo::github {

using forge::ApiPath;
using forge::ForgeNode;
using forge::SharedRecord;
using json::JsonValue;

namespace {

constexpr std::string_view kSectionWords[] = {"files", "issues", "pulls", "releases"};

}  // namespace

std::string GithubError::display() const {
    if (kind == Kind::Target) return "github target: " + text + " (expected github:[OWNER[/REPO]])";
    return "gh: " + text;
}

forge::ApiPath repo_path(std::string_view full_name) {
    ApiPath path("/repos/");
    const std::size_t slash = full_name.find('/');
    if (slash == std::string_view::npos) return std::move(path.segment(full_name));
    path.segment(full_name.substr(0, slash)).add("/").segment(full_name.substr(slash + 1));
    return path;
}

GithubAdapter::GithubAdapter() : api_("TOLVO_GH", "gh", "github") {}

std::expected<GithubAdapter, GithubError> GithubAdapter::open(std::string_view target) {
    if (!target.starts_with("github:")) return std::unexpected(GithubError{GithubError::Kind::Target, std::string(target)});
    GithubAdapter adapter;
    const std::string rest(target.substr(7));
    // Only gh's own not-found answer reads as a missing owner or repository;
    // a gh that fails otherwise, or is ended at its limit, says so itself.
    forge::ApiFailure failure{{}, true};
    const auto missing = [&failure](std::string what) {
        return std::unexpected(GithubError{GithubError::Kind::Gh, failure.not_found ? what : failure.text});
    };
    if (rest.find('/') != std::string::npos) {
        const NodeId repo = adapter.repo_node(rest, nullptr);
        if (adapter.repo_record(repo, true, &failure) == nullptr) return missing("no such repository: " + rest);
        adapter.entry_ids_ = {repo};
    } else if (rest.empty()) {
        if (std::expected<JsonValue, std::string> probe = adapter.api_.api(ApiPath("/rate_limit")); !probe)
            return std::unexpected(GithubError{GithubError::Kind::Gh, probe.error() + " (is `gh auth login` done?)"});
    } else {
        const NodeId user = adapter.user_node(rest, nullptr);
        if (adapter.user_record(user, &failure) == nullptr) return missing("no such user: " + rest);
        adapter.entry_ids_ = {user};
    }
    return adapter;
}

GithubKind GithubAdapter::kind_of(NodeId node) const {
    const ForgeNode* found = nodes_.at(node);
    return found == nullptr ? GithubKind::Root : static_cast<GithubKind>(found->kind);
}

NodeId GithubAdapter::user_node(const std::string& login, SharedRecord record) const {
    if (std::optional<NodeId> known = forge::interned(user_ids_, login)) return *known;
    ForgeNode node;
    node.parent = 0;
    node.name = login;
    node.kind = static_cast<std::uint8_t>(GithubKind::User);
    node.owner = login;
    node.record = std::move(record);
    const NodeId made = nodes_.push(std::move(node));
    user_ids_.emplace(login, made);
    return made;
}

NodeId GithubAdapter::repo_node(const std::string& full_name, SharedRecord record) const {
    if (std::optional<NodeId> known = forge::interned(repo_ids_, full_name)) return *known;
    const std::size_t slash = full_name.find('/');
    const std::string owner = slash == std::string::npos ? full_name : full_name.substr(0, slash);
    ForgeNode node;
    node.parent = user_node(owner, nullptr);
    node.name = slash == std::string::npos ? full_name : full_name.substr(slash + 1);
    node.kind = static_cast<std::uint8_t>(GithubKind::Repo);
    node.owner = full_name;
    node.record = std::move(record);
    const NodeId made = nodes_.push(std::move(node));
    repo_ids_.emplace(full_name, made);
    return made;
}

NodeId GithubAdapter::item_node(const std::string& key, std::string name, NodeId parent, SharedRecord record) const {
    if (std::optional<NodeId> known = forge::interned(item_ids_, key)) return *known;
    ForgeNode node;
    node.parent = parent;
    node.name = std::move(name);
    node.kind = static_cast<std::uint8_t>(GithubKind::Item);
    node.record = std::move(record);
    const NodeId made = nodes_.push(std::move(node));
    item_ids_.emplace(key, made);
    return made;
}

SharedRecord GithubAdapter::user_record(NodeId node, forge::ApiFailure* failure) const {
    SharedRecord record = nodes_.record(node);
    if (forge::any_member(record.get(), "created_at") != nullptr) return record;
    const std::string login = nodes_.at(node)->owner;
    return fetched_record(node, std::move(record), api_.request(ApiPath("/users/").segment(login)), failure);
}

SharedRecord GithubAdapter::repo_record(NodeId node, bool full, forge::ApiFailure* failure) const {
    SharedRecord record = nodes_.record(node);
    if (record != nullptr && (!full || forge::any_member(record.get(), "subscribers_count") != nullptr)) return record;
    const std::string full_name = nodes_.at(node)->owner;
    return fetched_record(node, std::move(record), api_.request(repo_path(full_name)), failure);
}

SharedRecord GithubAdapter::fetched_record(NodeId node, SharedRecord record,
                                           std::expected<JsonValue, forge::ApiFailure> fetched,
                                           forge::ApiFailure* failure) const {
    if (!fetched) {
        if (failure != nullptr) *failure = std::move(fetched.error());
        return record;
    }
    if (fetched->kind != JsonValue::Kind::Object) return record;
    return nodes_.set_record(node, std::move(*fetched));
}

std::vector<NodeId> GithubAdapter::children(NodeId node) const {
    return nodes_.children(node, [&] { return listing(node); });
}

std::optional<NodeId> GithubAdapter::numbered_item(NodeId section, const std::string& full_name, JsonValue item) const {
    const std::optional<std::int64_t> number = forge::int_member(&item, "number");
    if (!number) return std::nullopt;
    return item_node(full_name + "#" + std::to_string(*number), std::to_string(*number), section,
                     forge::share(std::move(item)));
}

std::optional<std::vector<NodeId>> GithubAdapter::listing(NodeId node) const {
    const GithubKind kind = kind_of(node);
    const std::string owner = nodes_.at(node)->owner;
    std::vector<NodeId> ids;
    if (kind == GithubKind::Root) return entry_ids_;
    if (kind == GithubKind::Item || kind == GithubKind::File) return ids;
    if (kind == GithubKind::Dir) return list_contents(node, owner, nodes_.at(node)->path);
    if (kind == GithubKind::Repo) {
        for (std::uint8_t section = 0; section < 4; ++section) {
            ForgeNode made;
            made.parent = node;
            made.name = std::string(kSectionWords[section]);
            made.kind = static_cast<std::uint8_t>(GithubKind::Section);
            made.section = section;
            made.owner = owner;
            ids.push_back(nodes_.push(std::move(made)));
        }
        return ids;
    }
    if (kind == GithubKind::User) {
        forge::Listing repos = api_.list_pages(ApiPath("/users/").segment(owner).add("/repos"));
        if (repos.failed) return std::nullopt;
        for (JsonValue& item : repos.items)
            if (const std::string* full_name = forge::string_member(&item, "full_name"))
                ids.push_back(repo_node(*full_name, forge::share(std::move(item))));
        return ids;
    }
    const auto section = static_cast<GithubSection>(nodes_.at(node)->section);
    if (section == GithubSection::Files) return list_contents(node, owner, {});
    static constexpr std::string_view kListings[] = {"", "/issues", "/pulls", "/releases"};
    forge::Listing items = api_.list_pages(repo_path(owner).add(kListings[static_cast<int>(section)]));
    if (items.failed) return std::nullopt;
    for (JsonValue& item : items.items) {
        std::optional<NodeId> made;
        if (section == GithubSection::Releases) {
            if (const std::string* tag = forge::string_member(&item, "tag_name"))
                made = item_node(owner + "@" + *tag, *tag, node, forge::share(std::move(item)));
        } else if (section == GithubSection::Pulls || json::member(item, "pull_request") == nullptr) {
            // The issues listing holds the pull requests too; the pulls section shows them.
            made = numbered_item(node, owner, std::move(item));
        }
        if (made) ids.push_back(*made);
    }
    return ids;
}

std::optional<std::vector<NodeId>> GithubAdapter::list_contents(NodeId node, const std::string& full_name,
                                                                const std::string& path) const {
    ApiPath request = repo_path(full_name).add("/contents/");
    if (!path.empty()) request.segments(path);
    std::expected<JsonValue, std::string> reply = api_.api(request);
    if (!reply) {
        api_.record_failure("listing", request, reply.error());
        return std::nullopt;
    }
    std::vector<NodeId> ids;
    if (reply->kind != JsonValue::Kind::Array) return ids;
    for (JsonValue& item : reply->items) {
        const std::string* name = forge::string_member(&item, "name");
        const std::string* item_path = forge::string_member(&item, "path");
        const std::string* type = forge::string_member(&item, "type");
        if (name == nullptr || item_path == nullptr || type == nullptr) continue;
        ForgeNode made;
        made.parent = node;
        made.name = *name;
        made.kind = static_cast<std::uint8_t>(*type == "dir" ? GithubKind::Dir : GithubKind::File);
        made.owner = full_name;
        made.path = *item_path;
        made.record = forge::share(std::move(item));
        ids.push_back(nodes_.push(std::move(made)));
    }
    return ids;
}

std::vector<NodeId> GithubAdapter::children_named(NodeId node, std::string_view name) const {
    const ForgeNode* found = nodes_.at(node);
    if (found == nullptr) return {};
    const GithubKind kind = kind_of(node);
    const std::string owner = found->owner;
    // A user or repository is made only once the forge knows it, so a name
    // that names nothing leaves no node behind.
    if (kind == GithubKind::Root) {
        const std::string login(name);
        if (std::optional<NodeId> known = forge::interned(user_ids_, login)) return {*known};
        std::expected<JsonValue, std::string> record = api_.api(ApiPath("/users/").segment(login));
        if (!record || record->kind != JsonValue::Kind::Object) return {};
        return {user_node(login, forge::share(std::move(*record)))};
    }
    if (kind == GithubKind::User) {
        const std::string full_name = owner + "/" + std::string(name);
        if (std::optional<NodeId> known = forge::interned(repo_ids_, full_name)) return {*known};
        ApiPath request("/repos/");
        request.segment(owner).add("/").segment(name);
        std::expected<JsonValue, std::string> record = api_.api(request);
        if (!record || record->kind != JsonValue::Kind::Object) return {};
        return {repo_node(full_name, forge::share(std::move(*record)))};
    }
    const auto section = static_cast<GithubSection>(found->section);
    if (kind != GithubKind::Section || (section != GithubSection::Issues && section != GithubSection::Pulls))
        return Adapter::children_named(node, name);
    const std::optional<std::int64_t> number = forge::parse_decimal(name);
    if (!number) return {};
    const std::string key = owner + "#" + std::to_string(*number);
    if (std::optional<NodeId> known = forge::interned(item_ids_, key)) return {*known};
    std::expected<JsonValue, std::string> record =
        api_.api(repo_path(owner).add(section == GithubSection::Issues ? "/issues/" : "/pulls/").number(*number));
    if (!record || record->kind != JsonValue::Kind::Object) return {};
    return {item_node(key, std::to_string(*number), node, forge::share(std::move(*record)))};
}


std::optional<std::string> GithubAdapter::file_text(const std::string& full_name, const std::string& path) const {
    ApiPath request = repo_path(full_name).add("/contents/");
    request.segments(path);
    return file_texts_.read(api_, full_name + ":" + path, request);
}

}  // namespace tolvo::github
