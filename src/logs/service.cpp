#include "logs/service.h"

#include <cstdlib>

#include "core/encoding/encoding.h"
#include "core/text/white_space.h"
#include "core/url/url_parts.h"
#include "formats/json/reply.h"
#include "net/http/body_text.h"
#include "net/http/endpoint.h"

namespace tolvo::logs {

namespace {

using json::JsonValue;

std::optional<std::string> text_of(const JsonValue* value) {
    if (value == nullptr) return std::nullopt;
    if (value->kind == JsonValue::Kind::String && !value->text.empty()) return value->text;
    if (value->kind == JsonValue::Kind::Object) return text_of(json::member(*value, "message"));
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> target_rest(std::string_view target, std::initializer_list<std::string_view> prefixes) {
    for (const std::string_view prefix : prefixes) {
        if (!target.starts_with(prefix)) continue;
        std::string_view rest = target.substr(prefix.size());
        while (rest.starts_with("//")) rest.remove_prefix(2);
        return rest;
    }
    return std::nullopt;
}

std::expected<std::string, std::string> credential_base(const std::optional<std::string>& endpoint,
                                                         std::string_view service_base) {
    if (!endpoint) return std::string(service_base);
    std::string refusal;
    std::optional<http::Endpoint> checked = http::read_endpoint(*endpoint, refusal);
    if (!checked) return std::unexpected(std::move(refusal));
    return std::move(checked->base);
}

namespace {

// The service's own account in a JSON error body, as it stands.
std::optional<std::string> json_message(const JsonValue& parsed) {
    if (parsed.kind != JsonValue::Kind::Object) return std::nullopt;
    if (std::optional<std::string> message = text_of(json::member(parsed, "message"))) return message;
    if (std::optional<std::string> message = text_of(json::member(parsed, "error"))) return message;
    const JsonValue* errors = json::member(parsed, "errors");
    if (errors != nullptr && errors->kind == JsonValue::Kind::Array && !errors->items.empty())
        return text_of(&errors->items.front());
    return std::nullopt;
}

}  // namespace

std::optional<std::string> service_message(std::string_view body) {
    const std::expected<std::string, std::string> text = http::body_text(std::string(body));
    if (!text) return std::nullopt;
    if (const std::expected<JsonValue, std::string> parsed = json::read_reply(*text)) {
        // A message of any size makes a few hundred characters.
        std::optional<std::string> message = json_message(*parsed);
        if (message) return http::quoted_error(*message);
        return std::nullopt;
    }
    const std::string_view trimmed = trim_white_space(*text);
    if (trimmed.empty() || trimmed.size() > http::kQuotedErrorBytes || trimmed.find('\n') != std::string_view::npos)
        return std::nullopt;
    return std::string(trimmed);
}

std::expected<JsonValue, std::string> read_json_reply(std::expected<http::HttpResponse, http::HttpFailure> response) {
    if (!response) {
        const http::HttpFailure& failure = response.error();
        std::string text = failure.message;
        if (failure.kind == http::HttpFailure::Kind::Status)
            if (const std::optional<std::string> message = service_message(failure.body)) text += ": " + *message;
        return std::unexpected(std::move(text));
    }
    std::expected<std::string, std::string> text = http::body_text(std::move(response->body));
    if (!text) return std::unexpected(std::move(text.error()));
    return json::read_reply(*text);
}

std::expected<std::string, std::string> path_segment(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return std::unexpected("\"" + std::string(name) + "\" cannot name a path segment");
    std::string out;
    url::append_percent_encoded(out, name, url::EncodeSet::Component);
    return out;
}

std::string program_text(std::string_view bytes) {
    const DecodedSource decoded = decode_with_encoding(bytes, utf8_encoding(), EncodingChoice::Default);
    return std::string(trim_white_space(decoded.text));
}

}  // namespace tolvo::logs
