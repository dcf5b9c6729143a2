#include <algorithm>
#include <array>

#include "core/time/instant.h"
#include "core/value/text.h"
#include "formats/json/reply.h"
#include "logs/gcl/gcl.h"
#include "logs/options.h"

namespace tolvo::gcplogs {

namespace {

using json::JsonValue;
using logs::LogField;
using logs::LogFields;
using logs::LogValue;

constexpr std::array<std::pair<std::string_view, std::int64_t>, 8> kRanks{{
    {"DEBUG", 100}, {"INFO", 200}, {"NOTICE", 300}, {"WARNING", 400},
    {"ERROR", 500}, {"CRITICAL", 600}, {"ALERT", 700}, {"EMERGENCY", 800},
}};

std::int64_t severity_rank(std::string_view severity) {
    for (const auto& [name, rank] : kRanks)
        if (name == severity) return rank;
    return 0;
}

std::optional<std::string> text_at(const JsonValue& entry, std::string_view pointer) {
    const JsonValue* value = json::at_pointer(entry, pointer);
    if (value == nullptr || value->kind != JsonValue::Kind::String) return std::nullopt;
    return value->text;
}

std::string without_prefix(std::string text, const std::string& prefix) {
    return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

// The string-valued members of an object, as label fields.
LogFields labels_of(const JsonValue* object) {
    LogFields out;
    if (object == nullptr || object->kind != JsonValue::Kind::Object) return out;
    for (const auto& [name, value] : object->members)
        if (value.kind == JsonValue::Kind::String) out.push_back({name, LogValue{logs::log_text_value(value.text)}});
    return out;
}

LogValue scalar(Value value) { return LogValue{std::move(value)}; }

const Value* scalar_member(const LogFields& fields, std::string_view name) {
    for (const LogField& field : fields)
        if (field.name == name) return field.value.scalar();
    return nullptr;
}

// "A B" or "A B C" of the scalars named, when the first two are scalars.
std::optional<Value> request_line(const LogFields& fields, std::string_view method, std::string_view target) {
    const Value* first = scalar_member(fields, method);
    const Value* second = scalar_member(fields, target);
    if (first == nullptr || second == nullptr) return std::nullopt;
    std::string line = value_display(*first) + " " + value_display(*second);
    if (const Value* status = scalar_member(fields, "status")) line += " " + value_display(*status);
    return Value::make_text(std::move(line));
}

std::optional<Value> summary(const std::optional<std::string>& text_payload, const LogFields* payload,
                             const LogFields& request) {
    if (text_payload) return Value::make_text(*text_payload);
    if (payload != nullptr) {
        for (const std::string_view key : {std::string_view("message"), std::string_view("logMessage")})
            if (const Value* value = scalar_member(*payload, key)) return *value;
        if (std::optional<Value> line = request_line(*payload, "method", "resource")) return line;
    }
    return request_line(request, "requestMethod", "requestUrl");
}

std::optional<logs::LogEntry> entry_from_json(const JsonValue& element, std::string_view project) {
    const std::optional<std::string> stamp = text_at(element, "/timestamp");
    const std::optional<Instant> timestamp = stamp ? parse_iso_instant(*stamp) : std::nullopt;
    if (!timestamp) return std::nullopt;
    const std::string prefix = "projects/" + std::string(project);
    const std::string severity = text_at(element, "/severity").value_or("DEFAULT");
    const std::string log_name = text_at(element, "/logName").value_or(std::string());
    const std::string log = logs::percent_decode(without_prefix(log_name, prefix + "/logs/"));
    std::optional<std::string> trace = text_at(element, "/trace");
    if (trace) trace = without_prefix(std::move(*trace), prefix + "/traces/");
    const JsonValue* payload_json = json::member(element, "jsonPayload");
    if (payload_json == nullptr) payload_json = json::member(element, "protoPayload");
    std::optional<LogValue> payload;
    if (payload_json != nullptr) payload = logs::log_json_to_value(*payload_json);
    const std::optional<std::string> text_payload = text_at(element, "/textPayload");
    const std::optional<std::string> resource_type = text_at(element, "/resource/type");
    LogFields resource_labels = labels_of(json::at_pointer(element, "/resource/labels"));
    LogFields labels = labels_of(json::member(element, "labels"));
    LogFields request;
    if (const JsonValue* http = json::member(element, "httpRequest"); http != nullptr && http->kind == JsonValue::Kind::Object)
        for (const auto& [name, value] : http->members) request.push_back({name, logs::log_json_to_value(value)});

    logs::LogEntry entry;
    entry.timestamp = *timestamp;
    entry.order_key = text_at(element, "/insertId");
    entry.traits = {"entry", severity};
    entry.summary = summary(text_payload, payload ? payload->fields() : nullptr, request);
    entry.known = {{"timestamp", Value::make_instant(*timestamp)},
                   {"severity", Value::make_text(severity)},
                   {"logName", Value::make_text(log)}};
    if (trace) entry.known.emplace_back("trace", Value::make_text(*trace));
    if (const std::optional<std::string> span = text_at(element, "/spanId")) entry.known.emplace_back("spanId", Value::make_text(*span));
    if (entry.order_key) entry.known.emplace_back("insertId", Value::make_text(*entry.order_key));
    entry.metadata = {{"log", Value::make_text(log_name)},
                      {"project", Value::make_text(std::string(project))},
                      {"severity", Value::make_int(severity_rank(severity))}};
    if (const std::optional<std::string> received = text_at(element, "/receiveTimestamp"))
        if (const std::optional<Instant> at = parse_iso_instant(*received))
            entry.metadata.emplace_back("received", Value::make_instant(*at));

    // The children: the payload's members, then resource, labels and httpRequest.
    if (payload && payload->fields() != nullptr) entry.fields = std::move(std::get<LogFields>(payload->content));
    const std::size_t payload_end = entry.fields.size();
    entry.lookups.push_back({std::nullopt, 0, payload_end});
    std::optional<std::size_t> labels_at;
    std::optional<std::size_t> resource_at;
    const bool has_type = resource_type.has_value();
    if (has_type || !resource_labels.empty()) {
        LogFields resource;
        if (has_type) resource.push_back({"type", scalar(Value::make_text(*resource_type))});
        for (LogField& label : resource_labels) resource.push_back(std::move(label));
        resource_at = entry.fields.size();
        entry.fields.push_back({"resource", LogValue{std::move(resource)}});
    }
    if (!labels.empty()) {
        labels_at = entry.fields.size();
        entry.fields.push_back({"labels", LogValue{std::move(labels)}});
    }
    if (labels_at) entry.lookups.push_back({labels_at});
    if (resource_at) entry.lookups.push_back({resource_at, has_type ? std::size_t{1} : std::size_t{0}});
    if (!request.empty()) {
        entry.lookups.push_back({entry.fields.size()});
        entry.fields.push_back({"httpRequest", LogValue{std::move(request)}});
    }
    return entry;
}

}  // namespace

std::vector<logs::LogEntry> gcl_entries(const JsonValue& output, std::string_view project, bool newest_first) {
    std::vector<logs::LogEntry> entries;
    for (const JsonValue& element : output.items)
        if (std::optional<logs::LogEntry> entry = entry_from_json(element, project)) entries.push_back(std::move(*entry));
    logs::sort_entries(entries);
    if (newest_first) std::reverse(entries.begin(), entries.end());
    return entries;
}

}  // namespace tolvo::gcplogs
