#include "stores/cosmos/calls.h"

#include "formats/json/reply.h"
#include "net/aws/sign.h"

namespace tolvo::cosmos {

namespace {

using json::JsonValue;

// The feed of a container's documents, with its path and link.
std::expected<CosmosCall, CosmosError> docs_feed(std::string_view verb, std::string_view database,
                                                 std::string_view container) {
    std::expected<std::string, CosmosError> db = path_segment(database);
    if (!db) return std::unexpected(std::move(db.error()));
    std::expected<std::string, CosmosError> coll = path_segment(container);
    if (!coll) return std::unexpected(std::move(coll.error()));
    CosmosCall call;
    call.verb = std::string(verb);
    call.path = "dbs/" + *db + "/colls/" + *coll + "/docs";
    call.resource_type = "docs";
    call.resource_link = "dbs/" + std::string(database) + "/colls/" + std::string(container);
    return call;
}

}  // namespace

std::expected<std::string, CosmosError> path_segment(std::string_view id) {
    if (id.empty() || id == "." || id == "..")
        return std::unexpected(CosmosError::request("the id \"" + std::string(id) + "\" cannot stand in a URL path"));
    return aws::aws_uri_encode(id, false);
}

std::expected<CosmosCall, CosmosError> containers_call(std::string_view database) {
    std::expected<std::string, CosmosError> db = path_segment(database);
    if (!db) return std::unexpected(std::move(db.error()));
    CosmosCall call;
    call.verb = "GET";
    call.path = "dbs/" + *db + "/colls";
    call.resource_type = "colls";
    call.resource_link = "dbs/" + std::string(database);
    return call;
}

std::expected<CosmosCall, CosmosError> documents_call(std::string_view database, std::string_view container) {
    return docs_feed("GET", database, container);
}

std::expected<CosmosCall, CosmosError> id_query_call(std::string_view database, std::string_view container,
                                                     std::string_view id) {
    std::expected<CosmosCall, CosmosError> call = docs_feed("POST", database, container);
    if (!call) return call;
    JsonValue parameter = JsonValue::object();
    parameter.members.emplace_back("name", JsonValue::of_text("@v"));
    parameter.members.emplace_back("value", JsonValue::of_text(std::string(id)));
    JsonValue parameters = JsonValue::array();
    parameters.items.push_back(std::move(parameter));
    JsonValue query = JsonValue::object();
    query.members.emplace_back("query", JsonValue::of_text("SELECT * FROM c WHERE c.id = @v"));
    query.members.emplace_back("parameters", std::move(parameters));
    call->body = json::compact_json(query);
    call->headers = {{"x-ms-documentdb-isquery", "true"},
                     {"content-type", "application/query+json"},
                     {"x-ms-documentdb-query-enablecrosspartition", "true"}};
    return call;
}

}  // namespace tolvo::cosmos
