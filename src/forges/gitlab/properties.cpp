// Traits, properties, metadata and default values of the GitLab tree: read
// from the node's record; a group's, project's or user's record fetched
// when a property needs it.
#include <array>

#include "forges/forge/values.h"
#include "forges/gitlab/adapter.h"
#include "formats/json/reply.h"

namespace tolvo::gitlab {

using forge::ApiPath;
using forge::SharedRecord;
using json::JsonValue;

namespace {

struct Field {
    std::string_view property;
    std::string_view pointer;
    bool full = false;  // a project's full record holds it
};

constexpr std::array kGroupFields{
    Field{"name", "/name"},           Field{"path", "/path"},           Field{"created", "/created_at"},
    Field{"full-path", "/full_path"}, Field{"visibility", "/visibility"}, Field{"description", "/description"},
};

// "topics" is read apart.
constexpr std::array kProjectFields{
    Field{"name", "/name"},
    Field{"path", "/path"},
    Field{"stars", "/star_count", true},
    Field{"forks", "/forks_count", true},
    Field{"parent", "/forked_from_project/path_with_namespace", true},
    Field{"created", "/created_at"},
    Field{"activity", "/last_activity_at"},
    Field{"full-path", "/path_with_namespace"},
    Field{"visibility", "/visibility"},
    Field{"description", "/description"},
    Field{"open-issues", "/open_issues_count", true},
    Field{"default-branch", "/default_branch"},
};

constexpr std::array kUserFields{Field{"name", "/name"}, Field{"state", "/state"}, Field{"username", "/username"}};

// Items, pipelines, jobs and files; "labels" is read apart.
constexpr std::array kRecordFields{
    Field{"iid", "/iid"},
    Field{"sha", "/sha"},
    Field{"tag", "/tag_name"},
    Field{"ref", "/ref"},
    Field{"name", "/name"},
    Field{"size", "/size"},
    Field{"title", "/title"},
    Field{"state", "/state"},
    Field{"author", "/author/username"},
    Field{"weight", "/weight"},
    Field{"closed", "/closed_at"},
    Field{"merged", "/merged_at"},
    Field{"status", "/status"},
    Field{"source", "/source"},
    Field{"upvotes", "/upvotes"},
    Field{"created", "/created_at"},
    Field{"updated", "/updated_at"},
    Field{"command", "/command"},
    Field{"comments", "/user_notes_count"},
    Field{"released", "/released_at"},
    Field{"duration", "/duration"},
    Field{"milestone", "/milestone/title"},
    Field{"source-branch", "/source_branch"},
    Field{"target-branch", "/target_branch"},
};

template <std::size_t N>
const Field* field_of(const std::array<Field, N>& fields, std::string_view property) {
    for (const Field& field : fields)
        if (field.property == property) return &field;
    return nullptr;
}

const JsonValue* member_of(const SharedRecord& record, std::string_view name) {
    return forge::any_member(record.get(), name);
}

}  // namespace

std::vector<std::string> GitlabAdapter::traits(NodeId node) const {
    const SharedRecord record = nodes_.record(node);
    std::vector<std::string> out;
    auto add_string = [&](std::string_view member) {
        if (const std::string* text = forge::string_member(record.get(), member)) out.push_back(*text);
    };
    auto add_flag = [&](std::string_view member, std::string_view trait) {
        if (forge::true_member(record.get(), member)) out.emplace_back(trait);
    };
    switch (kind_of(node)) {
        case GitlabKind::Root: break;
        case GitlabKind::Group:
            out.emplace_back("group");
            add_string("visibility");
            break;
        case GitlabKind::Project: {
            out = {"project", "repo"};
            add_string("visibility");
            add_flag("archived", "archived");
            const JsonValue* parent = member_of(record, "forked_from_project");
            if (parent != nullptr && parent->kind != JsonValue::Kind::Null) out.emplace_back("fork");
            forge::append_texts(out, member_of(record, "topics"));
            break;
        }
        case GitlabKind::User: out.emplace_back("user"); break;
        case GitlabKind::Section: out.emplace_back("section"); break;
        case GitlabKind::Item:
            if (member_of(record, "tag_name") != nullptr) out.emplace_back("release");
            else if (member_of(record, "source_branch") != nullptr) out.emplace_back("mr");
            else out.emplace_back("issue");
            add_string("state");
            add_flag("draft", "draft");
            add_flag("confidential", "confidential");
            add_flag("upcoming_release", "upcoming");
            forge::append_texts(out, member_of(record, "labels"));
            break;
        case GitlabKind::Pipeline:
        case GitlabKind::Job:
            out.emplace_back(kind_of(node) == GitlabKind::Pipeline ? "pipeline" : "job");
            add_string("status");
            break;
        case GitlabKind::Dir:
        case GitlabKind::File: {
            const std::string* type = forge::string_member(record.get(), "type");
            if (type != nullptr && *type == "commit") return {"submodule"};
            out.emplace_back(kind_of(node) == GitlabKind::Dir ? "dir" : "file");
            break;
        }
    }
    return out;
}

std::optional<Value> GitlabAdapter::property(NodeId node, std::string_view name) const {
    switch (kind_of(node)) {
        case GitlabKind::Root:
        case GitlabKind::Section:
        case GitlabKind::Dir: return std::nullopt;
        case GitlabKind::Group: {
            const Field* field = field_of(kGroupFields, name);
            return field == nullptr ? std::nullopt : forge::scalar_at(group_record(node).get(), field->pointer);
        }
        case GitlabKind::Project: {
            if (name == "topics") return forge::text_list(member_of(project_record(node, false), "topics"));
            const Field* field = field_of(kProjectFields, name);
            return field == nullptr ? std::nullopt
                                    : forge::scalar_at(project_record(node, field->full).get(), field->pointer);
        }
        case GitlabKind::User: {
            const Field* field = field_of(kUserFields, name);
            return field == nullptr ? std::nullopt : forge::scalar_at(user_record(node).get(), field->pointer);
        }
        case GitlabKind::Item:
        case GitlabKind::Pipeline:
        case GitlabKind::Job:
        case GitlabKind::File: break;
    }
    const SharedRecord record = nodes_.record(node);
    if (name == "labels") return forge::text_list(member_of(record, "labels"));
    const Field* field = field_of(kRecordFields, name);
    return field == nullptr ? std::nullopt : forge::scalar_at(record.get(), field->pointer);
}

std::optional<Value> GitlabAdapter::default_value(NodeId node) const {
    const GitlabKind kind = kind_of(node);
    if (kind == GitlabKind::Item) {
        const SharedRecord record = nodes_.record(node);
        if (const std::string* text = forge::string_member(record.get(), "description")) return Value::make_text(*text);
        return std::nullopt;
    }
    if (kind != GitlabKind::File) return std::nullopt;
    const std::string project = nodes_.at(node)->owner;
    const std::string path = nodes_.at(node)->path;
    std::optional<std::string> text = file_text(project, path);
    if (!text) return std::nullopt;
    return Value::make_text(std::move(*text));
}

std::optional<std::string> GitlabAdapter::file_text(const std::string& project, const std::string& path) const {
    // The branch the project's record names; no request is made for it.
    std::string branch = "HEAD";
    if (std::optional<NodeId> node = forge::interned(project_ids_, project))
        if (const std::string* named = forge::string_member(nodes_.record(*node).get(), "default_branch")) branch = *named;
    ApiPath request = ApiPath("projects/").segment(project).add("/repository/files/").segment(path);
    request.add("?ref=").segment(branch);
    return file_texts_.read(api_, project + ":" + path, request);
}

std::optional<Value> GitlabAdapter::metadata(NodeId node, std::string_view key) const {
    return nodes_.metadata(node, key, "web_url");
}

}  // namespace tolvo::gitlab
