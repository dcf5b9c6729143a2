// One operation of the DynamoDB JSON 1.0 interface: the body as compact JSON,
// signed for the service "dynamodb", posted to the endpoint, the reply read
// as one JSON document. Every failure names its operation.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "formats/json/value_tree.h"
#include "net/http/agent.h"
#include "stores/dynamodb/target.h"

namespace tolvo::dynamodb {

// The request that sends the operation, signed at that second (none: now).
http::HttpRequest operation_request(const DynamodbTarget& target, std::string_view operation,
                                    const json::JsonValue& body, std::optional<std::int64_t> unix_seconds);

// Sends the operation, signed now, and reads its reply.
std::expected<json::JsonValue, DynamodbError> send_operation(const DynamodbTarget& target,
                                                             std::string_view operation, const json::JsonValue& body);

// The reply of an operation, or its failure text: a transport failure as the
// client tells it, an error status with the service's "message" (or
// "Message", or the whole body), an unreadable or unparsable body.
std::expected<json::JsonValue, DynamodbError> read_operation_reply(
    std::string_view operation, std::expected<http::HttpResponse, http::HttpFailure> response);

}  // namespace tolvo::dynamodb
