// Traits, properties, metadata and default values of the GitHub tree: read
// from the node's record, a user's or repository's full record fetched when
// a field needs it.
#include <algorithm>
#include <array>

#include "core/text/ascii_case.h"
#include "forges/forge/values.h"
#include "forges/github/adapter.h"
#include "formats/json/reply.h"

namespace tolvo::github {

using forge::SharedRecord;
using json::JsonValue;

namespace {

struct Field {
    std::string_view property;
    std::string_view pointer;
};

constexpr std::array kUserFields{
    Field{"bio", "/bio"},         Field{"name", "/name"},          Field{"blog", "/blog"},
    Field{"type", "/type"},       Field{"login", "/login"},        Field{"email", "/email"},
    Field{"repos", "/public_repos"}, Field{"gists", "/public_gists"}, Field{"company", "/company"},
    Field{"created", "/created_at"}, Field{"updated", "/updated_at"}, Field{"location", "/location"},
    Field{"followers", "/followers"}, Field{"following", "/following"},
};

// "topics" and "parent" are read apart; "license" and "watchers" need the full record.
constexpr std::array kRepoFields{
    Field{"name", "/name"},
    Field{"size", "/size"},
    Field{"owner", "/owner/login"},
    Field{"stars", "/stargazers_count"},
    Field{"forks", "/forks_count"},
    Field{"pushed", "/pushed_at"},
    Field{"license", "/license/spdx_id"},
    Field{"created", "/created_at"},
    Field{"updated", "/updated_at"},
    Field{"watchers", "/subscribers_count"},
    Field{"language", "/language"},
    Field{"homepage", "/homepage"},
    Field{"full-name", "/full_name"},
    Field{"description", "/description"},
    Field{"open-issues", "/open_issues_count"},
    Field{"default-branch", "/default_branch"},
};

// "labels" and "author" are read apart.
constexpr std::array kItemFields{
    Field{"tag", "/tag_name"},       Field{"base", "/base/ref"},        Field{"head", "/head/ref"},
    Field{"name", "/name"},          Field{"title", "/title"},          Field{"state", "/state"},
    Field{"number", "/number"},      Field{"closed", "/closed_at"},     Field{"merged", "/merged_at"},
    Field{"created", "/created_at"}, Field{"updated", "/updated_at"},   Field{"comments", "/comments"},
    Field{"milestone", "/milestone/title"}, Field{"published", "/published_at"},
};

constexpr std::array kContentFields{Field{"size", "/size"}, Field{"type", "/type"}};

template <std::size_t N>
std::optional<std::string_view> pointer_of(const std::array<Field, N>& fields, std::string_view property) {
    for (const Field& field : fields)
        if (field.property == property) return field.pointer;
    return std::nullopt;
}

bool has_member(const SharedRecord& record, std::string_view name) {
    return forge::any_member(record.get(), name) != nullptr;
}

}  // namespace

std::vector<std::string> GithubAdapter::traits(NodeId node) const {
    const SharedRecord record = nodes_.record(node);
    switch (kind_of(node)) {
        case GithubKind::Root: return {};
        case GithubKind::Section: return {"section"};
        case GithubKind::Dir: return {"dir"};
        case GithubKind::File: {
            const std::string* type = forge::string_member(record.get(), "type");
            return {type != nullptr ? *type : "file"};
        }
        case GithubKind::User: {
            const std::string* type = forge::string_member(record.get(), "type");
            SharedRecord full;
            if (type == nullptr) {
                full = user_record(node);
                type = forge::string_member(full.get(), "type");
            }
            const std::string word = type != nullptr ? *type : "User";
            if (word == "Organization") return {"organization", "org", "group"};
            return {ascii_lower(word)};
        }
        case GithubKind::Repo: {
            std::vector<std::string> out{"repo"};
            for (std::string_view flag : {"fork", "archived", "private", "is_template"})
                if (forge::true_member(record.get(), flag))
                    out.emplace_back(flag.starts_with("is_") ? flag.substr(3) : flag);
            forge::append_texts(out, forge::any_member(record.get(), "topics"));
            return out;
        }
        case GithubKind::Item: break;
    }
    std::vector<std::string> out;
    if (has_member(record, "tag_name")) out.emplace_back("release");
    else if (has_member(record, "head") || has_member(record, "pull_request")) out.emplace_back("pull");
    else out.emplace_back("issue");
    if (const std::string* state = forge::string_member(record.get(), "state")) out.push_back(*state);
    if (const JsonValue* merged = forge::any_member(record.get(), "merged_at");
        merged != nullptr && merged->kind != JsonValue::Kind::Null)
        out.emplace_back("merged");
    if (forge::true_member(record.get(), "draft")) out.emplace_back("draft");
    if (forge::true_member(record.get(), "prerelease")) out.emplace_back("prerelease");
    const JsonValue* labels = forge::any_member(record.get(), "labels");
    if (labels != nullptr && labels->kind == JsonValue::Kind::Array)
        for (const JsonValue& label : labels->items)
            if (const std::string* label_name = forge::string_member(&label, "name")) out.push_back(*label_name);
    return out;
}

std::optional<Value> GithubAdapter::property(NodeId node, std::string_view name) const {
    switch (kind_of(node)) {
        case GithubKind::Root:
        case GithubKind::Section: return std::nullopt;
        case GithubKind::User: {
            const std::optional<std::string_view> pointer = pointer_of(kUserFields, name);
            if (!pointer) return std::nullopt;
            return forge::scalar_at(user_record(node).get(), *pointer);
        }
        case GithubKind::Repo: {
            if (name == "topics") {
                const SharedRecord record = repo_record(node, false);
                return forge::text_list(forge::any_member(record.get(), "topics"));
            }
            if (name == "parent") {
                SharedRecord record = repo_record(node, false);
                if (!has_member(record, "parent") && forge::true_member(record.get(), "fork"))
                    record = repo_record(node, true);
                return forge::scalar_at(record.get(), "/parent/full_name");
            }
            const std::optional<std::string_view> pointer = pointer_of(kRepoFields, name);
            if (!pointer) return std::nullopt;
            return forge::scalar_at(repo_record(node, name == "license" || name == "watchers").get(), *pointer);
        }
        case GithubKind::Item: {
            const SharedRecord record = nodes_.record(node);
            if (name == "labels") return forge::text_list(forge::any_member(record.get(), "labels"), "name");
            if (name == "author") {
                if (std::optional<Value> user = forge::scalar_at(record.get(), "/user/login")) return user;
                return forge::scalar_at(record.get(), "/author/login");
            }
            const std::optional<std::string_view> pointer = pointer_of(kItemFields, name);
            return pointer ? forge::scalar_at(record.get(), *pointer) : std::nullopt;
        }
        case GithubKind::Dir:
        case GithubKind::File: {
            const std::optional<std::string_view> pointer = pointer_of(kContentFields, name);
            return pointer ? forge::scalar_at(nodes_.record(node).get(), *pointer) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<Value> GithubAdapter::default_value(NodeId node) const {
    const GithubKind kind = kind_of(node);
    if (kind == GithubKind::Item) {
        const SharedRecord record = nodes_.record(node);
        if (const std::string* body = forge::string_member(record.get(), "body")) return Value::make_text(*body);
        return std::nullopt;
    }
    if (kind != GithubKind::File) return std::nullopt;
    const std::string full_name = nodes_.at(node)->owner;
    const std::string path = nodes_.at(node)->path;
    std::optional<std::string> text = file_text(full_name, path);
    if (!text) return std::nullopt;
    return Value::make_text(std::move(*text));
}

std::optional<Value> GithubAdapter::metadata(NodeId node, std::string_view key) const {
    return nodes_.metadata(node, key, "html_url");
}

}  // namespace tolvo::github
