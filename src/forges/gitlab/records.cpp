// The records of groups, projects and users: found by path or name, and
// fetched whole when a property needs what a listing element lacks.
#include "forges/forge/values.h"
#include "forges/gitlab/adapter.h"
#include "formats/json/reply.h"

namespace tolvo::gitlab {

using forge::ApiPath;
using forge::SharedRecord;
using json::JsonValue;

namespace {

// A failed request; `failure`, when given, is told why.
std::nullopt_t failed(std::expected<JsonValue, forge::ApiFailure>& reply, forge::ApiFailure* failure) {
    if (failure != nullptr) *failure = std::move(reply.error());
    return std::nullopt;
}

}  // namespace

std::optional<NodeId> GitlabAdapter::find_group(const std::string& path, forge::ApiFailure* failure) const {
    std::expected<JsonValue, forge::ApiFailure> reply = api_.request(ApiPath("groups/").segment(path));
    if (!reply) return failed(reply, failure);
    const std::string* full_path = forge::string_member(&*reply, "full_path");
    if (full_path == nullptr) return std::nullopt;
    const NodeId node = group_node(*full_path, nullptr);
    nodes_.set_record(node, std::move(*reply));
    return node;
}

std::optional<NodeId> GitlabAdapter::find_project(const std::string& path, forge::ApiFailure* failure) const {
    if (path.find('/') == std::string::npos) return std::nullopt;
    std::expected<JsonValue, forge::ApiFailure> reply = api_.request(ApiPath("projects/").segment(path));
    if (!reply) return failed(reply, failure);
    const std::string* found_path = forge::string_member(&*reply, "path_with_namespace");
    if (found_path == nullptr) return std::nullopt;
    const std::string key = *found_path;
    SharedRecord record = forge::share(std::move(*reply));
    const NodeId node = project_node(key, record);
    nodes_.at(node)->record = std::move(record);
    full_projects_.insert(key);
    return node;
}

std::optional<NodeId> GitlabAdapter::find_user(const std::string& username, forge::ApiFailure* failure) const {
    if (std::optional<NodeId> known = forge::interned(user_ids_, username)) return known;
    std::expected<JsonValue, forge::ApiFailure> reply = api_.request(ApiPath("users?username=").segment(username));
    if (!reply) return failed(reply, failure);
    if (reply->kind != JsonValue::Kind::Array || reply->items.empty()) return std::nullopt;
    return user_node(username, forge::share(std::move(reply->items.front())));
}

SharedRecord GitlabAdapter::user_record(NodeId node) const {
    SharedRecord record = nodes_.record(node);
    if (forge::any_member(record.get(), "id") != nullptr) return record;
    std::expected<JsonValue, std::string> reply = api_.api(ApiPath("users?username=").segment(nodes_.at(node)->owner));
    if (!reply || reply->kind != JsonValue::Kind::Array || reply->items.empty()) return record;
    return nodes_.set_record(node, std::move(reply->items.front()));
}

SharedRecord GitlabAdapter::project_record(NodeId node, bool full) const {
    SharedRecord record = nodes_.record(node);
    const std::string path = nodes_.at(node)->owner;
    if (record != nullptr && (!full || full_projects_.contains(path))) return record;
    std::expected<JsonValue, std::string> reply = api_.api(ApiPath("projects/").segment(path));
    if (!reply || reply->kind != JsonValue::Kind::Object) return record;
    full_projects_.insert(path);
    return nodes_.set_record(node, std::move(*reply));
}

SharedRecord GitlabAdapter::group_record(NodeId node) const {
    SharedRecord record = nodes_.record(node);
    if (record != nullptr) return record;
    std::expected<JsonValue, std::string> reply = api_.api(ApiPath("groups/").segment(nodes_.at(node)->owner));
    if (!reply || reply->kind != JsonValue::Kind::Object) return nullptr;
    return nodes_.set_record(node, std::move(*reply));
}

}  // namespace tolvo::gitlab
