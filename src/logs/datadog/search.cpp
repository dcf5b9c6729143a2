#include <algorithm>
#include <array>

#include "core/text/ascii_case.h"
#include "core/time/clock.h"
#include "core/time/instant.h"
#include "formats/json/reply.h"
#include "logs/datadog/datadog.h"
#include "logs/service.h"
#include "net/http/paging.h"

namespace tolvo::ddlogs {

namespace {

using json::JsonValue;

constexpr std::uint64_t kPageEvents = 1000;

constexpr std::array<std::pair<std::string_view, std::int64_t>, 10> kRanks{{
    {"emergency", 800}, {"alert", 700}, {"critical", 600}, {"error", 500}, {"warn", 400},
    {"warning", 400}, {"notice", 300}, {"info", 200}, {"debug", 100}, {"trace", 100},
}};

std::int64_t severity_rank(std::string_view lowered) {
    for (const auto& [name, rank] : kRanks)
        if (name == lowered) return rank;
    return 0;
}

std::optional<std::string> text_member(const JsonValue& object, std::string_view name) {
    const JsonValue* value = json::member(object, name);
    if (value == nullptr || value->kind != JsonValue::Kind::String) return std::nullopt;
    return value->text;
}

std::optional<std::string> trace_id(const JsonValue* value) {
    if (value == nullptr) return std::nullopt;
    switch (value->kind) {
        case JsonValue::Kind::String: return value->text;
        case JsonValue::Kind::UInt: return std::to_string(value->uint);
        case JsonValue::Kind::Int: return std::to_string(value->sint);
        case JsonValue::Kind::Float: return json::compact_json(*value);
        default: return std::nullopt;
    }
}

DdlError search_failure(std::string text) { return {DdlError::Kind::Datadog, "logs/events/search: " + std::move(text)}; }

std::string request_body(const DdlSearch& search, std::uint64_t page_size, const std::optional<std::string>& cursor) {
    JsonValue filter = JsonValue::object();
    filter.members.emplace_back("from", JsonValue::of_text(search.from));
    filter.members.emplace_back("to", JsonValue::of_text(search.to));
    if (search.query) filter.members.emplace_back("query", JsonValue::of_text(*search.query));
    JsonValue page = JsonValue::object();
    page.members.emplace_back("limit", JsonValue::of_int(static_cast<std::int64_t>(page_size)));
    if (cursor) page.members.emplace_back("cursor", JsonValue::of_text(*cursor));
    JsonValue body = JsonValue::object();
    body.members.emplace_back("filter", std::move(filter));
    body.members.emplace_back("page", std::move(page));
    body.members.emplace_back("sort", JsonValue::of_text("timestamp"));
    return json::compact_json(body);
}

}  // namespace

std::optional<logs::LogEntry> ddl_entry(const JsonValue& event) {
    const JsonValue* attributes = json::member(event, "attributes");
    if (attributes == nullptr || attributes->kind != JsonValue::Kind::Object) return std::nullopt;
    const std::optional<std::string> stamp = text_member(*attributes, "timestamp");
    const std::optional<Instant> timestamp = stamp ? parse_iso_instant(*stamp) : std::nullopt;
    if (!timestamp) return std::nullopt;
    logs::LogEntry entry;
    entry.timestamp = *timestamp;
    entry.order_key = text_member(event, "id");
    const std::string status = text_member(*attributes, "status").value_or("info");
    const std::string lowered = ascii_lower(status);
    entry.traits = {"entry", lowered};
    const JsonValue* custom = json::member(*attributes, "attributes");
    if (custom != nullptr && custom->kind == JsonValue::Kind::Object)
        for (const auto& [name, value] : custom->members) entry.fields.push_back({name, logs::log_json_to_value(value)});
    const std::optional<std::string> trace = trace_id(json::at_pointer(*attributes, "/attributes/dd/trace_id"));
    logs::LogFields tags;
    if (const JsonValue* list = json::member(*attributes, "tags"); list != nullptr && list->kind == JsonValue::Kind::Array)
        for (const JsonValue& tag : list->items) {
            if (tag.kind != JsonValue::Kind::String) continue;
            const std::size_t colon = tag.text.find(':');
            if (colon == std::string::npos) continue;
            tags.push_back({tag.text.substr(0, colon), logs::LogValue{logs::log_text_value(tag.text.substr(colon + 1))}});
        }
    const std::optional<std::string> service = text_member(*attributes, "service");
    const std::optional<std::string> host = text_member(*attributes, "host");
    const std::optional<std::string> message = text_member(*attributes, "message");
    const std::optional<std::string> index = text_member(*attributes, "index");

    if (host) entry.known.emplace_back("host", Value::make_text(*host));
    if (trace) entry.known.emplace_back("trace", Value::make_text(*trace));
    entry.known.emplace_back("status", Value::make_text(status));
    if (service) entry.known.emplace_back("service", Value::make_text(*service));
    entry.known.emplace_back("timestamp", Value::make_instant(*timestamp));
    if (message) entry.summary = Value::make_text(*message);
    entry.metadata.emplace_back("severity", Value::make_int(severity_rank(lowered)));
    if (index) entry.metadata.emplace_back("index", Value::make_text(*index));
    if (entry.order_key) entry.metadata.emplace_back("id", Value::make_text(*entry.order_key));
    entry.lookups.push_back({});
    if (!tags.empty()) {
        entry.lookups.push_back({entry.fields.size()});
        entry.fields.push_back({"tags", logs::LogValue{std::move(tags)}});
    }
    return entry;
}

std::expected<logs::LogTreeAdapter, DdlError> open_ddl(std::string_view target) {
    const std::optional<FixedTime> pinned = fixed_now();
    std::expected<DdlSearch, DdlError> search = read_ddl_target(target, pinned ? std::optional(pinned->first) : std::nullopt);
    if (!search) return std::unexpected(std::move(search.error()));
    std::vector<logs::LogEntry> entries;
    std::optional<std::string> cursor;
    http::EmptyPageGuard guard;
    while (true) {
        const std::uint64_t collected = entries.size();
        const std::uint64_t page_size =
            search->limit ? std::clamp<std::uint64_t>(*search->limit > collected ? *search->limit - collected : 0, 1, kPageEvents)
                          : kPageEvents;
        http::HttpRequest request;
        request.method = "POST";
        request.url = search->url;
        request.headers = {{"DD-API-KEY", search->api_key},
                           {"DD-APPLICATION-KEY", search->app_key},
                           {"Content-Type", "application/json"}};
        request.body = request_body(*search, page_size, cursor);
        std::expected<JsonValue, std::string> reply = logs::read_json_reply(http::http_agent().send(request));
        if (!reply) return std::unexpected(search_failure(std::move(reply.error())));
        bool brought = false;
        if (const JsonValue* data = json::member(*reply, "data"); data != nullptr && data->kind == JsonValue::Kind::Array) {
            brought = !data->items.empty();
            for (const JsonValue& event : data->items)
                if (std::optional<logs::LogEntry> entry = ddl_entry(event)) entries.push_back(std::move(*entry));
        }
        if (search->limit && entries.size() >= *search->limit) {
            entries.resize(static_cast<std::size_t>(*search->limit));
            break;
        }
        const JsonValue* after = json::at_pointer(*reply, "/meta/page/after");
        if (after == nullptr || after->kind != JsonValue::Kind::String) break;
        cursor = after->text;
        if (!guard.next(brought)) return std::unexpected(search_failure(http::EmptyPageGuard::message()));
    }
    logs::sort_entries(entries);
    std::vector<logs::LogTable> tables(1);
    tables[0].entries = std::move(entries);
    return logs::LogTreeAdapter(std::move(tables), true);
}

}  // namespace tolvo::ddlogs
