#include "forges/gitlab/adapter.h"

#include <algorithm>

#include "forges/forge/values.h"
#include "formats/json/reply.h"

namespace tolvo::gitlab {

using forge::ApiPath;
using forge::ForgeNode;
using forge::SharedRecord;
using json::JsonValue;

namespace {

constexpr std::string_view kSectionWords[] = {"files", "issues", "mrs", "releases", "pipelines"};

// The elements of a listing that name themselves by the string `key`, in
// byte order of it (stable).
std::vector<std::pair<std::string, JsonValue>> keyed_by(forge::Listing& listing, std::string_view key) {
    std::vector<std::pair<std::string, JsonValue>> out;
    for (JsonValue& item : listing.items)
        if (const std::string* text = forge::string_member(&item, key)) {
            std::string copy = *text;
            out.emplace_back(std::move(copy), std::move(item));
        }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

}  // namespace

std::string GitlabError::display() const {
    if (kind == Kind::Target) return "gitlab target: " + text + " (expected gitlab:[PATH])";
    return "glab: " + text;
}

GitlabAdapter::GitlabAdapter() : api_("TOLVO_GLAB", "glab", "gitlab") {}

std::expected<GitlabAdapter, GitlabError> GitlabAdapter::open(std::string_view target) {
    if (!target.starts_with("gitlab:")) return std::unexpected(GitlabError{GitlabError::Kind::Target, std::string(target)});
    GitlabAdapter adapter;
    const std::string path(target.substr(7));
    if (path.empty()) {
        if (std::expected<JsonValue, std::string> probe = adapter.api_.api(ApiPath("version")); !probe)
            return std::unexpected(GitlabError{GitlabError::Kind::Glab, probe.error() + " (is `glab auth login` done?)"});
        return adapter;
    }
    // Each kind is asked while glab answers that the one before is not found;
    // a glab that fails otherwise, or is ended at its limit, says so itself.
    forge::ApiFailure failure{{}, true};
    std::optional<NodeId> found;
    if (path.find('/') != std::string::npos) found = adapter.find_project(path, &failure);
    if (!found && failure.not_found) found = adapter.find_group(path, &failure);
    if (!found && failure.not_found && path.find('/') == std::string::npos) found = adapter.find_user(path, &failure);
    if (!found)
        return std::unexpected(GitlabError{GitlabError::Kind::Glab,
                                           failure.not_found ? "no such project, group, or user: " + path : failure.text});
    adapter.entry_ids_ = {*found};
    return adapter;
}

GitlabKind GitlabAdapter::kind_of(NodeId node) const {
    const ForgeNode* found = nodes_.at(node);
    return found == nullptr ? GitlabKind::Root : static_cast<GitlabKind>(found->kind);
}

NodeId GitlabAdapter::push(GitlabKind kind, std::string name, NodeId parent, SharedRecord record) const {
    ForgeNode node;
    node.parent = parent;
    node.name = std::move(name);
    node.kind = static_cast<std::uint8_t>(kind);
    node.record = std::move(record);
    return nodes_.push(std::move(node));
}

// The groups of the path's missing ancestors are made too, top first (in a
// loop: a path from a reply may be deep).
NodeId GitlabAdapter::group_node(const std::string& full_path, SharedRecord record) const {
    if (std::optional<NodeId> known = forge::interned(group_ids_, full_path)) return *known;
    std::vector<std::size_t> ends{full_path.size()};
    NodeId parent = 0;
    for (std::size_t slash = full_path.rfind('/'); slash != std::string::npos; slash = full_path.rfind('/', slash - 1)) {
        if (std::optional<NodeId> known = forge::interned(group_ids_, full_path.substr(0, slash))) {
            parent = *known;
            break;
        }
        ends.push_back(slash);
        if (slash == 0) break;
    }
    for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
        const std::string path = full_path.substr(0, *end);
        const std::size_t slash = path.rfind('/');
        parent = push(GitlabKind::Group, path.substr(slash == std::string::npos ? 0 : slash + 1), parent,
                      *end == full_path.size() ? std::move(record) : nullptr);
        nodes_.at(parent)->owner = path;
        group_ids_.emplace(path, parent);
    }
    return parent;
}

NodeId GitlabAdapter::user_node(const std::string& username, SharedRecord record) const {
    if (std::optional<NodeId> known = forge::interned(user_ids_, username)) return *known;
    const NodeId made = push(GitlabKind::User, username, 0, std::move(record));
    nodes_.at(made)->owner = username;
    user_ids_.emplace(username, made);
    return made;
}

NodeId GitlabAdapter::project_node(const std::string& path, SharedRecord record) const {
    if (std::optional<NodeId> known = forge::interned(project_ids_, path)) return *known;
    const std::size_t slash = path.rfind('/');
    const std::string space = slash == std::string::npos ? std::string() : path.substr(0, slash);
    NodeId parent = 0;
    if (!space.empty()) {
        const JsonValue* namespace_object = forge::any_member(record.get(), "namespace");
        const std::string* kind = forge::string_member(namespace_object, "kind");
        if (kind != nullptr && *kind == "user" && space.find('/') == std::string::npos) parent = user_node(space, nullptr);
        else parent = group_node(space, nullptr);
    }
    const NodeId made =
        push(GitlabKind::Project, path.substr(slash == std::string::npos ? 0 : slash + 1), parent, std::move(record));
    nodes_.at(made)->owner = path;
    project_ids_.emplace(path, made);
    return made;
}

NodeId GitlabAdapter::item_node(const std::string& key, std::string name, NodeId parent, SharedRecord record) const {
    if (std::optional<NodeId> known = forge::interned(item_ids_, key)) return *known;
    const NodeId made = push(GitlabKind::Item, std::move(name), parent, std::move(record));
    item_ids_.emplace(key, made);
    return made;
}

// A pipeline met twice, listed or looked up, is one node.
NodeId GitlabAdapter::pipeline_node(const std::string& project, std::int64_t id, NodeId section,
                                    SharedRecord record) const {
    const std::string key = project + "!p!" + std::to_string(id);
    if (std::optional<NodeId> known = forge::interned(item_ids_, key)) return *known;
    const NodeId made = push(GitlabKind::Pipeline, std::to_string(id), section, std::move(record));
    nodes_.at(made)->owner = project;
    nodes_.at(made)->number = id;
    item_ids_.emplace(key, made);
    return made;
}

std::vector<NodeId> GitlabAdapter::children(NodeId node) const {
    return nodes_.children(node, [&] { return listing(node); });
}

std::optional<std::vector<NodeId>> GitlabAdapter::list_projects(const ApiPath& path) const {
    forge::Listing listing = api_.list_pages(path);
    if (listing.failed) return std::nullopt;
    std::vector<NodeId> ids;
    for (auto& [project, item] : keyed_by(listing, "path_with_namespace"))
        ids.push_back(project_node(project, forge::share(std::move(item))));
    return ids;
}

std::optional<std::vector<NodeId>> GitlabAdapter::list_tree(NodeId node, const std::string& project,
                                                            const std::string& path) const {
    ApiPath request = ApiPath("projects/").segment(project).add("/repository/tree");
    if (!path.empty()) request.add("?path=").segment(path);
    forge::Listing listing = api_.list_pages(request);
    if (listing.failed) return std::nullopt;
    std::vector<NodeId> ids;
    for (JsonValue& item : listing.items) {
        const std::string* name = forge::string_member(&item, "name");
        const std::string* item_path = forge::string_member(&item, "path");
        const std::string* type = forge::string_member(&item, "type");
        if (name == nullptr || item_path == nullptr || type == nullptr) continue;
        const GitlabKind kind = *type == "tree" ? GitlabKind::Dir : GitlabKind::File;
        std::string entry_path = *item_path;
        const NodeId made = push(kind, *name, node, forge::share(std::move(item)));
        nodes_.at(made)->owner = project;
        nodes_.at(made)->path = std::move(entry_path);
        ids.push_back(made);
    }
    return ids;
}

std::optional<std::vector<NodeId>> GitlabAdapter::listing(NodeId node) const {
    const GitlabKind kind = kind_of(node);
    const std::string owner = nodes_.at(node)->owner;
    std::vector<NodeId> ids;
    switch (kind) {
        case GitlabKind::Root: return entry_ids_;
        case GitlabKind::Item:
        case GitlabKind::Job:
        case GitlabKind::File: return ids;
        case GitlabKind::Dir: return list_tree(node, owner, nodes_.at(node)->path);
        case GitlabKind::Group: {
            forge::Listing subgroups =
                api_.list_pages(ApiPath("groups/").segment(owner).add("/subgroups?all_available=true"));
            if (subgroups.failed) return std::nullopt;
            for (auto& [path, item] : keyed_by(subgroups, "full_path")) {
                const NodeId group = group_node(path, nullptr);
                nodes_.set_record(group, std::move(item));
                ids.push_back(group);
            }
            std::optional<std::vector<NodeId>> projects = list_projects(ApiPath("groups/").segment(owner).add("/projects"));
            if (!projects) return std::nullopt;
            ids.insert(ids.end(), projects->begin(), projects->end());
            return ids;
        }
        case GitlabKind::User: {
            const SharedRecord record = user_record(node);
            const std::optional<std::int64_t> id = forge::int_member(record.get(), "id");
            if (!id) return std::nullopt;
            return list_projects(ApiPath("users/").number(*id).add("/projects"));
        }
        case GitlabKind::Project:
            for (std::uint8_t section = 0; section < 5; ++section) {
                const NodeId made = push(GitlabKind::Section, std::string(kSectionWords[section]), node, nullptr);
                nodes_.at(made)->section = section;
                nodes_.at(made)->owner = owner;
                ids.push_back(made);
            }
            return ids;
        case GitlabKind::Pipeline: {
            forge::Listing jobs = api_.list_pages(
                ApiPath("projects/").segment(owner).add("/pipelines/").number(nodes_.at(node)->number).add("/jobs"));
            if (jobs.failed) return std::nullopt;
            for (JsonValue& item : jobs.items)
                if (const std::string* job = forge::string_member(&item, "name")) {
                    std::string job_name = *job;
                    ids.push_back(push(GitlabKind::Job, std::move(job_name), node, forge::share(std::move(item))));
                }
            return ids;
        }
        case GitlabKind::Section: break;
    }
    const auto section = static_cast<GitlabSection>(nodes_.at(node)->section);
    if (section == GitlabSection::Files) return list_tree(node, owner, {});
    static constexpr std::string_view kListings[] = {"", "/issues?state=opened", "/merge_requests?state=opened",
                                                     "/releases", "/pipelines"};
    forge::Listing items =
        api_.list_pages(ApiPath("projects/").segment(owner).add(kListings[static_cast<int>(section)]));
    if (items.failed) return std::nullopt;
    for (JsonValue& item : items.items) {
        if (section == GitlabSection::Releases) {
            if (const std::string* tag = forge::string_member(&item, "tag_name")) {
                const std::string copy = *tag;
                ids.push_back(item_node(owner + "!r!" + copy, copy, node, forge::share(std::move(item))));
            }
            continue;
        }
        const std::optional<std::int64_t> number = forge::int_member(&item, section == GitlabSection::Pipelines ? "id" : "iid");
        if (!number) continue;
        if (section == GitlabSection::Pipelines) {
            ids.push_back(pipeline_node(owner, *number, node, forge::share(std::move(item))));
            continue;
        }
        const std::string key = owner + (section == GitlabSection::Issues ? "!i!" : "!m!") + std::to_string(*number);
        ids.push_back(item_node(key, std::to_string(*number), node, forge::share(std::move(item))));
    }
    return ids;
}

std::vector<NodeId> GitlabAdapter::lookup_number(NodeId section_node, std::string_view name) const {
    const std::optional<std::int64_t> number = forge::parse_decimal(name);
    if (!number) return {};
    const std::string owner = nodes_.at(section_node)->owner;
    const auto section = static_cast<GitlabSection>(nodes_.at(section_node)->section);
    const std::string key = owner + (section == GitlabSection::Issues ? "!i!" : section == GitlabSection::Mrs ? "!m!" : "!p!") +
                            std::to_string(*number);
    if (std::optional<NodeId> known = forge::interned(item_ids_, key)) return {*known};
    static constexpr std::string_view kRecords[] = {"", "/issues/", "/merge_requests/", "", "/pipelines/"};
    std::expected<JsonValue, std::string> reply =
        api_.api(ApiPath("projects/").segment(owner).add(kRecords[static_cast<int>(section)]).number(*number));
    if (!reply || reply->kind != JsonValue::Kind::Object) return {};
    SharedRecord record = forge::share(std::move(*reply));
    if (section == GitlabSection::Pipelines) return {pipeline_node(owner, *number, section_node, std::move(record))};
    return {item_node(key, std::to_string(*number), section_node, std::move(record))};
}

std::vector<NodeId> GitlabAdapter::children_named(NodeId node, std::string_view name) const {
    const ForgeNode* found = nodes_.at(node);
    if (found == nullptr) return {};
    const GitlabKind kind = kind_of(node);
    const std::string owner = found->owner;
    const std::string wanted(name);
    if (kind == GitlabKind::Root) {
        if (std::optional<NodeId> known = forge::interned(group_ids_, wanted)) return {*known};
        if (std::optional<NodeId> known = forge::interned(user_ids_, wanted)) return {*known};
        if (std::optional<NodeId> group = find_group(wanted)) return {*group};
        if (wanted.find('/') != std::string::npos) return {};
        if (std::optional<NodeId> user = find_user(wanted)) return {*user};
        return {};
    }
    if (kind == GitlabKind::Group || kind == GitlabKind::User) {
        const std::string key = owner + "/" + wanted;
        if (std::optional<NodeId> known = forge::interned(project_ids_, key)) return {*known};
        if (kind == GitlabKind::Group)
            if (std::optional<NodeId> known = forge::interned(group_ids_, key)) return {*known};
        if (std::optional<NodeId> project = find_project(key)) return {*project};
        if (kind == GitlabKind::Group)
            if (std::optional<NodeId> group = find_group(key)) return {*group};
        return {};
    }
    if (kind == GitlabKind::Section) {
        const auto section = static_cast<GitlabSection>(found->section);
        if (section == GitlabSection::Issues || section == GitlabSection::Mrs || section == GitlabSection::Pipelines)
            return lookup_number(node, name);
    }
    return Adapter::children_named(node, name);
}


}  // namespace tolvo::gitlab
