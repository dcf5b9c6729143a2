#include "core/text/white_space.h"
#include "core/time/clock.h"
#include "core/value/text.h"
#include "formats/json/reply.h"
#include "logs/cloudflare/cloudflare.h"
#include "logs/service.h"
#include "net/http/body_text.h"
#include "net/http/endpoint.h"

namespace tolvo::cflogs {

namespace {

using json::JsonValue;

constexpr std::int64_t kNanos = 1'000'000'000;

// A member as a property value: scalars as the log tree reads them, an array
// or object as its compact JSON text.
Value field_value(const JsonValue& value) {
    if (value.kind == JsonValue::Kind::Array || value.kind == JsonValue::Kind::Object)
        return Value::make_text(json::compact_json(value));
    return *logs::log_value_scalar(logs::log_json_to_value(value));
}

const Value* field_named(const logs::LogEntry& entry, std::string_view name) {
    for (const auto& [field, value] : entry.known)
        if (field == name && value) return &*value;
    return nullptr;
}

std::optional<Value> request_line(const logs::LogEntry& entry) {
    const Value* method = field_named(entry, "ClientRequestMethod");
    if (method == nullptr) return std::nullopt;
    std::string line = value_display(*method) + " ";
    for (const std::string_view part : {std::string_view("ClientRequestHost"), std::string_view("ClientRequestURI")})
        if (const Value* value = field_named(entry, part)) line += value_display(*value);
    if (const Value* status = field_named(entry, "EdgeResponseStatus")) line += " " + value_display(*status);
    return Value::make_text(std::move(line));
}

}  // namespace

std::optional<logs::LogEntry> cfl_entry(const JsonValue& record, std::string_view zone) {
    if (record.kind != JsonValue::Kind::Object) return std::nullopt;
    logs::LogEntry entry;
    entry.traits = {"entry"};
    // The well-known names first; the record's members after them, in order.
    entry.known.emplace_back("timestamp", std::nullopt);
    entry.known.emplace_back("ray", std::nullopt);
    for (const auto& [name, member] : record.members) {
        Value value = field_value(member);
        if (name == "EdgeStartTimestamp") {
            if (value.is_int()) {
                const std::int64_t n = value.as_int();
                entry.timestamp = Instant{floor_div(n, kNanos), static_cast<std::uint32_t>(floor_mod(n, kNanos)), std::nullopt};
            } else if (value.is_instant()) {
                entry.timestamp = Instant{value.as_instant().secs, value.as_instant().nanos, std::nullopt};
            }
        }
        entry.known.emplace_back(name, std::move(value));
    }
    entry.known[0].second = Value::make_instant(entry.timestamp);
    if (const Value* ray = field_named(entry, "RayID")) entry.known[1].second = *ray;
    entry.summary = request_line(entry);
    entry.metadata.emplace_back("zone", Value::make_text(std::string(zone)));
    if (const Value* cache = field_named(entry, "CacheCacheStatus")) entry.metadata.emplace_back("cache", *cache);
    return entry;
}

std::expected<logs::LogTreeAdapter, CflError> open_cfl(std::string_view target) {
    std::expected<CflRequest, CflError> read = read_cfl_target(target, clock_unix_seconds());
    if (!read) return std::unexpected(std::move(read.error()));
    http::HttpRequest request;
    request.url = read->url;
    // Messages name the URL without its query, which holds the whole window.
    request.shown_url = http::url_for_message(request.url);
    request.headers = {{"Authorization", "Bearer " + read->token}};
    std::expected<http::HttpResponse, http::HttpFailure> response = http::http_agent().send(request);
    auto failed = [](std::string text) { return CflError{CflError::Kind::Cloudflare, "logs/received: " + std::move(text)}; };
    if (!response) {
        std::string text = response.error().message;
        if (response.error().kind == http::HttpFailure::Kind::Status)
            if (const std::optional<std::string> message = logs::service_message(response.error().body)) text += ": " + *message;
        return std::unexpected(failed(std::move(text)));
    }
    const std::expected<std::string, std::string> text = http::body_text(std::move(response->body));
    if (!text) return std::unexpected(failed(text.error()));
    std::vector<logs::LogEntry> entries;
    bool any_line = false;
    std::string_view body = *text;
    while (!body.empty()) {
        const std::size_t newline = body.find('\n');
        std::string_view line = body.substr(0, newline);
        body = newline == std::string_view::npos ? std::string_view() : body.substr(newline + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (trim_white_space(line).empty()) continue;
        any_line = true;
        if (const std::expected<JsonValue, std::string> record = json::read_reply(line))
            if (std::optional<logs::LogEntry> entry = cfl_entry(*record, read->zone)) entries.push_back(std::move(*entry));
    }
    // A stray line is skipped, but a reply none of whose lines is a record
    // (a proxy's login page, a truncated body) is not an empty log.
    if (any_line && entries.empty()) return std::unexpected(failed("no line of the reply is a JSON record"));
    logs::sort_entries(entries);
    std::vector<logs::LogTable> tables(1);
    tables[0].entries = std::move(entries);
    return logs::LogTreeAdapter(std::move(tables), true);
}

}  // namespace tolvo::cflogs
