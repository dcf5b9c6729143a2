// Links, backlinks, references and link properties of the GitLab tree:
// worked out afresh at every call from the listings they name.
#include "forges/forge/values.h"
#include "forges/gitlab/adapter.h"
#include "formats/json/reply.h"

namespace tolvo::gitlab {

using forge::ApiPath;
using forge::SharedRecord;
using json::JsonValue;

namespace {

const JsonValue* object_member(const SharedRecord& record, std::string_view name) {
    return forge::object_member(record.get(), name);
}

std::string_view role_of(std::int64_t level) {
    if (level >= 50) return "owner";
    if (level >= 40) return "maintainer";
    if (level >= 30) return "developer";
    if (level >= 20) return "reporter";
    if (level >= 10) return "guest";
    return "minimal";
}

}  // namespace

std::vector<Link> GitlabAdapter::member_links(std::string_view kind, const std::string& path) const {
    std::vector<Link> out;
    forge::Listing members = api_.list_pages(ApiPath(kind).add("/").segment(path).add("/members"));
    for (JsonValue& item : members.items) {
        const std::string* username = forge::string_member(&item, "username");
        if (username == nullptr) continue;
        const std::string name = *username;
        if (std::optional<std::int64_t> level = forge::int_member(&item, "access_level"))
            access_levels_[path + "@" + name] = *level;
        out.push_back(Link{"member", user_node(name, forge::share(std::move(item)))});
    }
    return out;
}

std::optional<NodeId> GitlabAdapter::author_of(NodeId item) const {
    const JsonValue* author = object_member(nodes_.record(item), "author");
    const std::string* username = forge::string_member(author, "username");
    if (username == nullptr) return std::nullopt;
    return user_node(*username, forge::share(*author));
}

std::optional<NodeId> GitlabAdapter::resolve(NodeId node, std::string_view property,
                                             std::optional<std::string_view>) const {
    const GitlabKind kind = kind_of(node);
    if (kind == GitlabKind::Item && property == "author") return author_of(node);
    if (kind != GitlabKind::Project || property != "parent") return std::nullopt;
    const SharedRecord record = project_record(node, true);
    const JsonValue* parent = object_member(record, "forked_from_project");
    const std::string* path = forge::string_member(parent, "path_with_namespace");
    if (path == nullptr) return std::nullopt;
    return project_node(*path, forge::share(*parent));
}

std::vector<Link> GitlabAdapter::links(NodeId node) const {
    const GitlabKind kind = kind_of(node);
    if (kind == GitlabKind::Group) return member_links("groups", nodes_.at(node)->owner);
    if (kind == GitlabKind::Project) {
        std::vector<Link> out;
        if (std::optional<NodeId> parent = resolve(node, "parent", std::nullopt)) out.push_back(Link{"parent", *parent});
        std::vector<Link> members = member_links("projects", nodes_.at(node)->owner);
        out.insert(out.end(), members.begin(), members.end());
        return out;
    }
    if (kind != GitlabKind::Item) return {};
    std::vector<Link> out;
    if (std::optional<NodeId> author = author_of(node)) out.push_back(Link{"author", *author});
    const SharedRecord record = nodes_.record(node);
    for (const auto& [member, label] : {std::pair{"assignees", "assignee"}, std::pair{"reviewers", "reviewer"}}) {
        const JsonValue* people = forge::any_member(record.get(), member);
        if (people == nullptr || people->kind != JsonValue::Kind::Array) continue;
        for (const JsonValue& person : people->items)
            if (const std::string* username = forge::string_member(&person, "username"))
                out.push_back(Link{label, user_node(*username, forge::share(person))});
    }
    return out;
}

std::vector<Link> GitlabAdapter::backlinks(NodeId node) const {
    if (kind_of(node) != GitlabKind::Project) return {};
    std::vector<Link> out;
    forge::Listing forks = api_.list_pages(ApiPath("projects/").segment(nodes_.at(node)->owner).add("/forks"));
    for (JsonValue& item : forks.items)
        if (const std::string* path = forge::string_member(&item, "path_with_namespace")) {
            const std::string copy = *path;
            out.push_back(Link{"parent", project_node(copy, forge::share(std::move(item)))});
        }
    return out;
}

std::optional<Value> GitlabAdapter::link_property(NodeId source, std::string_view label, NodeId target,
                                                  std::string_view name) const {
    if (label != "member" || (name != "role" && name != "access")) return std::nullopt;
    const GitlabKind kind = kind_of(source);
    if ((kind != GitlabKind::Group && kind != GitlabKind::Project) || kind_of(target) != GitlabKind::User)
        return std::nullopt;
    const auto found = access_levels_.find(nodes_.at(source)->owner + "@" + nodes_.at(target)->owner);
    if (found == access_levels_.end()) return std::nullopt;
    if (name == "access") return Value::make_int(found->second);
    return Value::make_text(role_of(found->second));
}

}  // namespace tolvo::gitlab
