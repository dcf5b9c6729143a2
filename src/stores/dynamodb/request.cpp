#include "stores/dynamodb/request.h"

#include "formats/json/reply.h"
#include "net/aws/signed_request.h"
#include "net/http/body_text.h"

namespace tolvo::dynamodb {

namespace {

using json::JsonValue;

constexpr std::string_view kBodyReadPrefix = "reading the response body: ";

// The service's own account of an error reply.
// The service's own account: its "message" (or "Message"), else the error's
// "__type", else the body; cut to a few hundred characters.
std::string error_detail(const std::string& body) {
    const std::expected<JsonValue, std::string> parsed = json::read_reply(body);
    if (!parsed) return http::quoted_error(body);
    if (const JsonValue* message = json::member(*parsed, "message"))
        return http::quoted_error(message->kind == JsonValue::Kind::String ? message->text : body);
    for (const std::string_view name : {"Message", "__type"})
        if (const JsonValue* message = json::member(*parsed, name);
            message != nullptr && message->kind == JsonValue::Kind::String)
            return http::quoted_error(message->text);
    return http::quoted_error(body);
}

}  // namespace

http::HttpRequest operation_request(const DynamodbTarget& target, std::string_view operation, const JsonValue& body,
                                    std::optional<std::int64_t> unix_seconds) {
    const std::string text = json::compact_json(body);
    aws::SignRequest sign{"POST", target.endpoint, target.region, "dynamodb", text,
                          {{"content-type", "application/x-amz-json-1.0"},
                           {"x-amz-target", "DynamoDB_20120810." + std::string(operation)}}};
    return aws::signed_request(target.credentials, sign, unix_seconds);
}

std::expected<JsonValue, DynamodbError> send_operation(const DynamodbTarget& target, std::string_view operation,
                                                       const JsonValue& body) {
    return read_operation_reply(operation,
                                http::http_agent().send(operation_request(target, operation, body, std::nullopt)));
}

std::expected<JsonValue, DynamodbError> read_operation_reply(
    std::string_view operation, std::expected<http::HttpResponse, http::HttpFailure> response) {
    const std::string op(operation);
    if (!response) {
        http::HttpFailure& failure = response.error();
        switch (failure.kind) {
            case http::HttpFailure::Kind::Status: {
                // A body that does not read as text counts as empty.
                std::expected<std::string, std::string> body = http::body_text(std::move(failure.body));
                const std::string detail = body ? error_detail(*body) : std::string();
                return std::unexpected(
                    DynamodbError::request(op + ": " + std::to_string(failure.status) + ": " + detail));
            }
            case http::HttpFailure::Kind::BodyTooLarge:
                return std::unexpected(DynamodbError::request(op + ": reading response: " + failure.message));
            case http::HttpFailure::Kind::Transport:
                if (failure.message.starts_with(kBodyReadPrefix))
                    return std::unexpected(DynamodbError::request(op + ": reading response: " + failure.message));
                return std::unexpected(DynamodbError::request(op + ": " + failure.message));
        }
    }
    std::expected<std::string, std::string> text = http::body_text(std::move(response->body));
    if (!text) return std::unexpected(DynamodbError::request(op + ": reading response: " + text.error()));
    std::expected<JsonValue, std::string> reply = json::read_reply(*text);
    if (!reply) return std::unexpected(DynamodbError::request(op + ": parsing response: " + reply.error()));
    return std::move(*reply);
}

}  // namespace tolvo::dynamodb
