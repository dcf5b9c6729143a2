#include "graph/neptune/request.h"

#include "formats/json/reply.h"
#include "net/aws/signed_request.h"
#include "net/http/body_text.h"

namespace tolvo::neptune {

namespace {

using json::JsonValue;

constexpr std::string_view kFormType = "application/x-www-form-urlencoded";

NeptuneError decoding(const std::string& message) {
    return NeptuneError::message("decoding response: Failed to read JSON: " + message);
}

// The service's own account of an error answer: its "detailedMessage" or
// "message" when the first of them present is a text, else the whole body.
std::string error_detail(const std::string& body) {
    const std::expected<JsonValue, std::string> parsed = json::read_reply(body);
    // The service's own account, cut to a few hundred characters.
    if (!parsed) return http::quoted_error(body);
    for (const std::string_view name : {"detailedMessage", "message"})
        if (const JsonValue* detail = json::member(*parsed, name))
            return http::quoted_error(detail->kind == JsonValue::Kind::String ? detail->text : body);
    return http::quoted_error(body);
}

}  // namespace

std::string form_encode(std::string_view text) {
    static constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(c);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        }
    }
    return out;
}

std::string cypher_form(std::string_view query, const JsonValue& parameters) {
    std::string body = "query=" + form_encode(query);
    if (!parameters.members.empty()) body += "&parameters=" + form_encode(json::compact_json(parameters));
    return body;
}

http::HttpRequest neptune_request(const NeptuneTarget& target, std::string_view method, std::string url,
                                  std::string body, std::optional<std::int64_t> unix_seconds) {
    aws::SignRequest sign{method, url, target.region, "neptune-db", body, {}};
    if (!body.empty()) sign.extra_headers.emplace_back("content-type", std::string(kFormType));
    return aws::signed_request(target.credentials, sign, unix_seconds);
}

std::expected<JsonValue, NeptuneError> read_neptune_answer(
    std::expected<http::HttpResponse, http::HttpFailure> response) {
    if (!response) {
        http::HttpFailure& failure = response.error();
        if (failure.kind != http::HttpFailure::Kind::Status) {
            NeptuneError error = NeptuneError::message(std::move(failure.message));
            error.timed_out = failure.timed_out;
            return std::unexpected(std::move(error));
        }
        // A body that does not read as text counts as empty.
        std::expected<std::string, std::string> body = http::body_text(std::move(failure.body));
        return std::unexpected(NeptuneError::message(std::to_string(failure.status) + ": " +
                                                     (body ? error_detail(*body) : std::string())));
    }
    std::expected<std::string, std::string> text = http::body_text(std::move(response->body));
    if (!text) return std::unexpected(decoding(text.error()));
    std::expected<JsonValue, std::string> answer = json::read_reply(*text);
    if (!answer) return std::unexpected(decoding(answer.error()));
    return std::move(*answer);
}

std::expected<JsonValue, NeptuneError> signed_request(const NeptuneTarget& target, std::string_view method,
                                                      std::string url, std::string body,
                                                      std::optional<WaitClock::time_point> call_start) {
    http::HttpRequest request = neptune_request(target, method, std::move(url), std::move(body), std::nullopt);
    request.call_start = call_start;
    return read_neptune_answer(http::http_agent().send(request));
}

std::expected<std::vector<JsonValue>, NeptuneError> run_cypher(const NeptuneTarget& target, std::string_view query,
                                                               const JsonValue& parameters,
                                                               std::optional<WaitClock::time_point> call_start) {
    std::expected<JsonValue, NeptuneError> answer = signed_request(
        target, "POST", target.endpoint + "/openCypher", cypher_form(query, parameters), call_start);
    if (!answer) return std::unexpected(std::move(answer.error()));
    JsonValue* results = json::member(*answer, "results");
    if (results == nullptr || results->kind != JsonValue::Kind::Array) return std::vector<JsonValue>();
    return std::move(results->items);
}

}  // namespace tolvo::neptune
