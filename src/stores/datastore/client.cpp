#include "stores/datastore/client.h"

#include "core/target/display_target.h"
#include "formats/json/reply.h"
#include "net/gcp/access_token.h"
#include "net/http/paging.h"
#include "stores/google/rest.h"
#include "stores/google/target.h"

namespace tolvo::datastore {

namespace {

using json::JsonValue;
using Kind = JsonValue::Kind;

JsonValue kind_query(const std::string& kind, const std::optional<std::string>& cursor) {
    JsonValue name = JsonValue::object();
    name.members.emplace_back("name", JsonValue::of_text(kind));
    JsonValue kinds = JsonValue::array();
    kinds.items.push_back(std::move(name));
    JsonValue query = JsonValue::object();
    query.members.emplace_back("kind", std::move(kinds));
    if (cursor) query.members.emplace_back("startCursor", JsonValue::of_text(*cursor));
    return query;
}

// Each entity result of the page with a well-formed key.
void take_entities(const JsonValue& reply, EntityResults& into) {
    const JsonValue* results = json::at_pointer(reply, "/batch/entityResults");
    if (results == nullptr || results->kind != Kind::Array) return;
    for (const JsonValue& result : results->items) {
        const JsonValue* entity = json::member(result, "entity");
        if (entity == nullptr) continue;
        const JsonValue* key = json::member(*entity, "key");
        std::optional<EntityKey> parsed = key != nullptr ? parse_entity_key(*key) : std::nullopt;
        if (!parsed) continue;
        const JsonValue* properties = json::member(*entity, "properties");
        into.emplace_back(std::move(*parsed), properties != nullptr ? decode_properties(*properties) : PropertyList());
    }
}

// Every page of the kind's query: a page that says "NOT_FINISHED" and gives
// a cursor leads to the next one.
std::expected<EntityResults, DatastoreError> all_pages(const DatastoreClient& client, const std::string& kind,
                                                       bool consult_error) {
    EntityResults out;
    std::optional<std::string> cursor;
    http::EmptyPageGuard guard;
    for (;;) {
        std::expected<JsonValue, DatastoreError> reply = post_run_query(client, kind_query(kind, cursor));
        if (!reply) return std::unexpected(std::move(reply.error()));
        if (const JsonValue* message = json::at_pointer(*reply, "/error/message");
            consult_error && message != nullptr && message->kind == Kind::String)
            return std::unexpected(DatastoreError::message(message->text));
        const std::size_t before = out.size();
        take_entities(*reply, out);
        const JsonValue* more = json::at_pointer(*reply, "/batch/moreResults");
        const JsonValue* next = json::at_pointer(*reply, "/batch/endCursor");
        if (more == nullptr || more->kind != Kind::String || more->text != "NOT_FINISHED" || next == nullptr ||
            next->kind != Kind::String)
            return out;
        if (!guard.next(out.size() > before)) return std::unexpected(DatastoreError::message(http::EmptyPageGuard::message()));
        cursor = next->text;
    }
}

}  // namespace

std::string DatastoreError::display() const {
    if (kind == Kind::BadTarget)
        return "datastore target: " + display_target(text) + " (expected datastore://PROJECT[/DATABASE][?account=EMAIL])";
    return "datastore: " + text;
}

std::expected<DatastoreClient, DatastoreError> open_datastore_client(std::string_view target) {
    constexpr std::string_view kScheme = "datastore://";
    const DatastoreError bad{DatastoreError::Kind::BadTarget, std::string(target)};
    if (target.size() <= kScheme.size() || !target.starts_with(kScheme)) return std::unexpected(bad);
    google::StoreTarget parts = google::split_store_target(target.substr(kScheme.size()));
    if (parts.project.empty()) return std::unexpected(bad);
    for (const std::string* name : {&parts.project, &parts.database})
        if (std::optional<std::string> refusal = google::name_refusal(*name))
            return std::unexpected(DatastoreError::message(std::move(*refusal)));
    std::expected<std::string, std::string> service =
        google::service_base("DATASTORE_EMULATOR_HOST", "https://datastore.googleapis.com");
    if (!service) return std::unexpected(DatastoreError::message(std::move(service.error())));
    std::expected<std::string, std::string> token = gcp::gcp_access_token(parts.account);
    if (!token) return std::unexpected(DatastoreError::message(std::move(token.error())));
    // The project was checked above, so it encodes.
    std::string url = *service + "/v1/projects/" + *google::encoded_path(parts.project) + ":runQuery";
    return DatastoreClient{std::move(parts.project), std::move(parts.database), std::move(url), std::move(*token)};
}

std::expected<JsonValue, DatastoreError> post_run_query(const DatastoreClient& client, const JsonValue& query) {
    JsonValue body = JsonValue::object();
    body.members.emplace_back("query", query);
    if (!client.database.empty()) body.members.emplace_back("databaseId", JsonValue::of_text(client.database));
    std::expected<JsonValue, std::string> reply =
        google::google_request({"POST", client.url, client.token, client.project, client.database, &body});
    if (!reply) return std::unexpected(DatastoreError::message(std::move(reply.error())));
    return std::move(*reply);
}

std::expected<std::vector<std::string>, DatastoreError> list_kind_names(const DatastoreClient& client) {
    std::expected<EntityResults, DatastoreError> kinds = all_pages(client, "__kind__", true);
    if (!kinds) return std::unexpected(std::move(kinds.error()));
    std::vector<std::string> names;
    for (auto& [key, properties] : *kinds)
        if (!key.name.starts_with("__")) names.push_back(std::move(key.name));
    return names;
}

std::expected<EntityResults, DatastoreError> list_entities(const DatastoreClient& client, const std::string& kind) {
    return all_pages(client, kind, false);
}

}  // namespace tolvo::datastore
