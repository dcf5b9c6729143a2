#include "logs/cloudwatch/requests.h"

#include <algorithm>
#include <limits>

#include "core/text/white_space.h"
#include "formats/json/reply.h"
#include "net/aws/signed_request.h"
#include "net/http/body_text.h"
#include "net/http/paging.h"

namespace tolvo::cwlogs {

namespace {

using json::JsonValue;

// The most events one FilterLogEvents page may ask for.
constexpr std::uint64_t kPageEvents = 10'000;

// The service's account of an error reply: its error type (without the
// namespace before "#") and message, when the body gives a message.
std::optional<std::string> error_account(const std::string& body) {
    std::expected<std::string, std::string> text = http::body_text(body);
    if (!text) return std::nullopt;
    const std::expected<JsonValue, std::string> parsed = json::read_reply(*text);
    if (!parsed || parsed->kind != JsonValue::Kind::Object) return std::nullopt;
    const JsonValue* message = json::member(*parsed, "message");
    if (message == nullptr || message->kind != JsonValue::Kind::String) message = json::member(*parsed, "Message");
    if (message == nullptr || message->kind != JsonValue::Kind::String) return std::nullopt;
    std::string account;
    if (const JsonValue* type = json::member(*parsed, "__type");
        type != nullptr && type->kind == JsonValue::Kind::String && !type->text.empty()) {
        const std::size_t hash = type->text.rfind('#');
        account = (hash == std::string::npos ? type->text : type->text.substr(hash + 1)) + ": ";
    }
    return http::quoted_error(account + message->text);
}

std::optional<std::int64_t> signed_millis(const JsonValue* value) {
    if (value == nullptr) return std::nullopt;
    if (value->kind == JsonValue::Kind::Int) return value->sint;
    if (value->kind == JsonValue::Kind::UInt &&
        value->uint <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(value->uint);
    return std::nullopt;
}

std::optional<std::string> text_member(const JsonValue& object, std::string_view name) {
    const JsonValue* value = json::member(object, name);
    if (value == nullptr || value->kind != JsonValue::Kind::String) return std::nullopt;
    return value->text;
}

const JsonValue* array_member(const JsonValue& object, std::string_view name) {
    const JsonValue* value = object.kind == JsonValue::Kind::Object ? json::member(object, name) : nullptr;
    return value != nullptr && value->kind == JsonValue::Kind::Array ? value : nullptr;
}

std::optional<std::string> next_token(const JsonValue& reply) {
    if (reply.kind != JsonValue::Kind::Object) return std::nullopt;
    return text_member(reply, "nextToken");
}

bool before(const CwlEvent& a, const CwlEvent& b) {
    if (a.timestamp.secs != b.timestamp.secs) return a.timestamp.secs < b.timestamp.secs;
    if (a.timestamp.nanos != b.timestamp.nanos) return a.timestamp.nanos < b.timestamp.nanos;
    if (!a.event_id || !b.event_id) return !a.event_id && b.event_id;
    return *a.event_id < *b.event_id;  // char_traits<char> compares bytes as unsigned
}

CwlError paging_stopped(std::string_view operation) {
    return CwlError::cloudwatch(std::string(operation) + ": " + http::EmptyPageGuard::message());
}

}  // namespace

Instant instant_of_millis(std::int64_t millis) {
    const std::int64_t secs = floor_div(millis, 1000);
    return Instant{secs, static_cast<std::uint32_t>(floor_mod(millis, 1000) * 1'000'000), std::nullopt};
}

http::HttpRequest cwl_request(const CwlTarget& target, std::string_view operation, const JsonValue& body,
                              std::optional<std::int64_t> unix_seconds) {
    const std::string text = json::compact_json(body);  // the request below refers to it
    aws::SignRequest sign{"POST", target.endpoint, target.region, "logs", text,
                          {{"content-type", "application/x-amz-json-1.1"},
                           {"x-amz-target", "Logs_20140328." + std::string(operation)}}};
    return aws::signed_request(target.credentials, sign, unix_seconds);
}

std::expected<JsonValue, CwlError> read_cwl_reply(std::string_view operation,
                                                  std::expected<http::HttpResponse, http::HttpFailure> response) {
    const std::string op(operation);
    if (!response) {
        const http::HttpFailure& failure = response.error();
        std::string text = op + ": " + failure.message;
        if (failure.kind == http::HttpFailure::Kind::Status)
            if (const std::optional<std::string> account = error_account(failure.body)) text += ": " + *account;
        return std::unexpected(CwlError::cloudwatch(std::move(text)));
    }
    std::expected<std::string, std::string> text = http::body_text(std::move(response->body));
    if (!text) return std::unexpected(CwlError::cloudwatch(op + ": " + text.error()));
    std::expected<JsonValue, std::string> reply = json::read_reply(*text);
    if (!reply) return std::unexpected(CwlError::cloudwatch(op + ": " + reply.error()));
    return std::move(*reply);
}

CwlPoster cwl_poster(const CwlTarget& target) {
    return [&target](std::string_view operation, const JsonValue& body) {
        return read_cwl_reply(operation, http::http_agent().send(cwl_request(target, operation, body, std::nullopt)));
    };
}

std::expected<std::vector<std::string>, CwlError> cwl_list_groups(const CwlPoster& post) {
    constexpr std::string_view kOperation = "DescribeLogGroups";
    std::vector<std::string> names;
    std::optional<std::string> token;
    http::EmptyPageGuard guard;
    while (true) {
        JsonValue body = JsonValue::object();
        if (token) body.members.emplace_back("nextToken", JsonValue::of_text(*token));
        const std::expected<JsonValue, CwlError> reply = post(kOperation, body);
        if (!reply) return std::unexpected(reply.error());
        const std::size_t before_page = names.size();
        if (const JsonValue* groups = array_member(*reply, "logGroups"))
            for (const JsonValue& group : groups->items)
                if (group.kind == JsonValue::Kind::Object)
                    if (std::optional<std::string> name = text_member(group, "logGroupName"))
                        names.push_back(std::move(*name));
        token = next_token(*reply);
        if (!token) break;
        if (!guard.next(names.size() > before_page)) return std::unexpected(paging_stopped(kOperation));
    }
    std::stable_sort(names.begin(), names.end());
    return names;
}

std::optional<CwlEvent> cwl_event(const JsonValue& element) {
    if (element.kind != JsonValue::Kind::Object) return std::nullopt;
    const std::optional<std::int64_t> timestamp = signed_millis(json::member(element, "timestamp"));
    if (!timestamp) return std::nullopt;
    CwlEvent event;
    event.timestamp = instant_of_millis(*timestamp);
    if (const std::optional<std::int64_t> ingestion = signed_millis(json::member(element, "ingestionTime")))
        event.ingestion = instant_of_millis(*ingestion);
    event.stream = text_member(element, "logStreamName");
    event.event_id = text_member(element, "eventId");
    const std::string message = text_member(element, "message").value_or(std::string());
    const std::string_view trimmed = trim_white_space(message);
    if (!trimmed.empty() && (trimmed.front() == '{' || trimmed.front() == '['))
        if (const std::expected<JsonValue, std::string> parsed = json::read_reply(trimmed)) {
            event.message = logs::log_json_to_value(*parsed);
            return event;
        }
    event.message = std::string(trim_trailing_white_space(message));
    return event;
}

std::expected<std::vector<CwlEvent>, CwlError> cwl_fetch_events(const CwlTarget& target, std::string_view group,
                                                                const CwlPoster& post) {
    constexpr std::string_view kOperation = "FilterLogEvents";
    std::vector<CwlEvent> events;
    std::optional<std::string> token;
    http::EmptyPageGuard guard;
    while (true) {
        JsonValue body = JsonValue::object();
        body.members.emplace_back("logGroupName", JsonValue::of_text(std::string(group)));
        if (target.since_ms) body.members.emplace_back("startTime", JsonValue::of_int(*target.since_ms));
        if (target.until_ms) body.members.emplace_back("endTime", JsonValue::of_int(*target.until_ms));
        if (target.filter) body.members.emplace_back("filterPattern", JsonValue::of_text(*target.filter));
        if (target.limit) {
            const std::uint64_t collected = events.size();
            const std::uint64_t wanted = collected >= *target.limit ? 1 : std::min(*target.limit - collected, kPageEvents);
            body.members.emplace_back("limit", JsonValue::of_int(static_cast<std::int64_t>(wanted)));
        }
        if (token) body.members.emplace_back("nextToken", JsonValue::of_text(*token));
        const std::expected<JsonValue, CwlError> reply = post(kOperation, body);
        if (!reply) return std::unexpected(reply.error());
        const std::size_t before_page = events.size();
        if (const JsonValue* page = array_member(*reply, "events"))
            for (const JsonValue& element : page->items)
                if (std::optional<CwlEvent> event = cwl_event(element)) events.push_back(std::move(*event));
        if (target.limit && events.size() >= *target.limit) {
            events.resize(static_cast<std::size_t>(*target.limit));
            break;
        }
        token = next_token(*reply);
        if (!token) break;
        if (!guard.next(events.size() > before_page)) return std::unexpected(paging_stopped(kOperation));
    }
    std::stable_sort(events.begin(), events.end(), before);
    return events;
}

}  // namespace tolvo::cwlogs
