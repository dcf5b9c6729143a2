// What a datastore:// target names, the adapter's error, and the one call it
// makes of the service: runQuery, for the kind names and for every entity of
// one kind, page after page.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/json/value_tree.h"
#include "stores/datastore/values.h"

namespace tolvo::datastore {

struct DatastoreError {
    enum class Kind : std::uint8_t { Message, BadTarget };
    Kind kind = Kind::Message;
    std::string text;  // BadTarget: the whole target; Message: the message

    static DatastoreError message(std::string text) { return {Kind::Message, std::move(text)}; }
    std::string display() const;
};

struct DatastoreClient {
    std::string project;   // never empty
    std::string database;  // empty: the project's default database
    std::string url;       // of runQuery
    std::string token;
};

// "datastore://PROJECT[/DATABASE][?account=EMAIL]": the names checked, the
// token fetched.
std::expected<DatastoreClient, DatastoreError> open_datastore_client(std::string_view target);

using EntityResults = std::vector<std::pair<EntityKey, PropertyList>>;

// One query ({"kind": [{"name": KIND}]}) and its reply.
std::expected<json::JsonValue, DatastoreError> post_run_query(const DatastoreClient& client,
                                                              const json::JsonValue& query);
// The kinds' names but those that begin with "__", every page.
std::expected<std::vector<std::string>, DatastoreError> list_kind_names(const DatastoreClient& client);
// Every entity of the kind with a well-formed key, in reply order.
std::expected<EntityResults, DatastoreError> list_entities(const DatastoreClient& client, const std::string& kind);

}  // namespace tolvo::datastore
