// One request to the REST interface of a Cosmos DB account, authorised with
// the master key: the verb, resource type, resource link and date signed by
// HMAC-SHA256, sent through the shared agent, the reply read as one JSON
// document. Every failure names its verb and path.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "formats/json/value_tree.h"
#include "net/http/agent.h"
#include "stores/cosmos/target.h"

namespace tolvo::cosmos {

// The service's API version, sent with every request.
inline constexpr std::string_view kApiVersion = "2018-12-31";
// Replies nested deeper than this are refused.
inline constexpr int kCosmosNesting = 127;

struct CosmosCall {
    std::string verb;           // "GET" or "POST"; any other verb is sent as GET
    std::string path;           // below the endpoint, its segments already escaped
    std::string resource_type;  // signed as given
    std::string resource_link;  // signed as given: the resource's ids unescaped
    std::optional<std::string> body;
    http::HeaderList headers;   // sent after the fixed ones, in their order
};

// The value of the authorization header: "type=master&ver=1.0&sig=" and the
// base64 HMAC-SHA256 of the string to sign, all of it percent-encoded.
std::string master_key_token(std::string_view key, std::string_view verb, std::string_view resource_type,
                             std::string_view resource_link, std::string_view date);

// The request of the call, dated at that second (none: now); a clock outside
// the years 1970 to 9999 gives the failure text instead.
std::expected<http::HttpRequest, std::string> cosmos_request(const CosmosTarget& target, const CosmosCall& call,
                                                             std::optional<std::int64_t> unix_seconds);

// Sends the call, dated now, and reads its reply.
std::expected<json::JsonValue, CosmosError> send_cosmos(const CosmosTarget& target, const CosmosCall& call);

// The reply of a call, with its continuation token as the member
// "__continuation" of an object reply; or the failure: a transport failure
// as the client tells it, an error status with the service's "message" (or
// the whole body), an unreadable or unparsable body.
std::expected<json::JsonValue, CosmosError> read_cosmos_reply(
    const CosmosCall& call, std::expected<http::HttpResponse, http::HttpFailure> response);

}  // namespace tolvo::cosmos
