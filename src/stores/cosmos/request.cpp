#include "stores/cosmos/request.h"

#include "core/codec/base_encoding.h"
#include "core/text/ascii_case.h"
#include "formats/json/reply.h"
#include "net/aws/sign.h"
#include "net/http/body_text.h"
#include "net/http/http_date.h"

namespace tolvo::cosmos {

namespace {

using json::JsonValue;

constexpr std::string_view kBodyReadPrefix = "reading the response body: ";

// The service's own account of an error reply.
std::string error_detail(const std::string& body) {
    const std::expected<JsonValue, std::string> parsed = json::read_reply(body, kCosmosNesting);
    if (!parsed) return http::quoted_error(body);
    const JsonValue* message = json::at_pointer(*parsed, "/message");
    // The service's own account, cut to a few hundred characters.
    return http::quoted_error(message != nullptr && message->kind == JsonValue::Kind::String ? message->text : body);
}

}  // namespace

std::string master_key_token(std::string_view key, std::string_view verb, std::string_view resource_type,
                             std::string_view resource_link, std::string_view date) {
    std::string to_sign = ascii_lower(verb);
    to_sign += '\n';
    to_sign += resource_type;
    to_sign += '\n';
    to_sign += resource_link;
    to_sign += '\n';
    to_sign += ascii_lower(date);
    to_sign += "\n\n";
    const auto mac = aws::hmac_sha256(key, to_sign);
    const std::string signature =
        base64_encode(std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size()));
    return aws::aws_uri_encode("type=master&ver=1.0&sig=" + signature, false);
}

std::expected<http::HttpRequest, std::string> cosmos_request(const CosmosTarget& target, const CosmosCall& call,
                                                             std::optional<std::int64_t> unix_seconds) {
    const std::optional<std::int64_t> now = unix_seconds ? unix_seconds : http::unix_now();
    if (!now || *now < 0) return std::unexpected(std::string("clock before 1970"));
    const std::optional<std::string> date = http::rfc1123_date(*now);
    if (!date) return std::unexpected(std::string("clock past the year 9999"));
    http::HttpRequest request;
    request.method = call.verb == "POST" ? "POST" : "GET";
    request.url = target.endpoint + "/" + call.path;
    request.headers.emplace_back("authorization",
                                 master_key_token(target.key, call.verb, call.resource_type, call.resource_link, *date));
    request.headers.emplace_back("x-ms-date", *date);
    request.headers.emplace_back("x-ms-version", std::string(kApiVersion));
    request.headers.insert(request.headers.end(), call.headers.begin(), call.headers.end());
    if (call.body) request.body = *call.body;
    return request;
}

std::expected<JsonValue, CosmosError> send_cosmos(const CosmosTarget& target, const CosmosCall& call) {
    std::expected<http::HttpRequest, std::string> request = cosmos_request(target, call, std::nullopt);
    if (!request) return std::unexpected(CosmosError::request(std::move(request.error())));
    return read_cosmos_reply(call, http::http_agent().send(*request));
}

std::expected<JsonValue, CosmosError> read_cosmos_reply(
    const CosmosCall& call, std::expected<http::HttpResponse, http::HttpFailure> response) {
    const std::string head = call.verb + " " + call.path + ": ";
    if (!response) {
        http::HttpFailure& failure = response.error();
        switch (failure.kind) {
            case http::HttpFailure::Kind::Status: {
                // A body that does not read as text counts as empty.
                std::expected<std::string, std::string> body = http::body_text(std::move(failure.body));
                const std::string detail = body ? error_detail(*body) : std::string();
                return std::unexpected(CosmosError::request(head + std::to_string(failure.status) + ": " + detail));
            }
            case http::HttpFailure::Kind::BodyTooLarge:
                return std::unexpected(CosmosError::request(head + "reading: " + failure.message));
            case http::HttpFailure::Kind::Transport:
                if (failure.message.starts_with(kBodyReadPrefix))
                    return std::unexpected(CosmosError::request(head + "reading: " + failure.message));
                return std::unexpected(CosmosError::request(head + failure.message));
        }
    }
    const std::optional<std::string_view> header = response->header("x-ms-continuation");
    const std::optional<std::string> continuation = header ? std::optional<std::string>(*header) : std::nullopt;
    std::expected<std::string, std::string> text = http::body_text(std::move(response->body));
    if (!text) return std::unexpected(CosmosError::request(head + "reading: " + text.error()));
    std::expected<JsonValue, std::string> reply = json::read_reply(*text, kCosmosNesting);
    if (!reply) return std::unexpected(CosmosError::request(head + "parsing: " + reply.error()));
    if (continuation && reply->kind == JsonValue::Kind::Object) {
        if (JsonValue* held = json::member(*reply, "__continuation")) *held = JsonValue::of_text(*continuation);
        else reply->members.emplace_back("__continuation", JsonValue::of_text(*continuation));
    }
    return std::move(*reply);
}

}  // namespace tolvo::cosmos
