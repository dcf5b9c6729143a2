// The client side of the CloudWatch Logs adapter: one signed JSON 1.1
// operation, the paged listing of log groups and the paged, bounded read of
// one group's events, each event turned into a timestamped entry whose
// message is text or a JSON tree.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "formats/json/value_tree.h"
#include "logs/cloudwatch/target.h"
#include "logs/log_value.h"
#include "net/http/agent.h"
#include "core/time/instant.h"

namespace tolvo::cwlogs {

struct CwlEvent {
    Instant timestamp;
    std::optional<Instant> ingestion;
    std::optional<std::string> stream;
    std::optional<std::string> event_id;
    // The message as text, or read as JSON.
    std::variant<std::string, logs::LogValue> message;
};

// Sends one operation with its body and gives the reply, or the failure that
// names the operation.
using CwlPoster = std::function<std::expected<json::JsonValue, CwlError>(std::string_view operation,
                                                                          const json::JsonValue& body)>;

// The request that sends the operation, signed at that second (none: now).
http::HttpRequest cwl_request(const CwlTarget& target, std::string_view operation, const json::JsonValue& body,
                              std::optional<std::int64_t> unix_seconds);

// The reply of an operation, or its failure text after the operation name: a
// transport failure as the client tells it (an error status followed by the
// service's own account when its body gives one), an unreadable or
// unparsable body.
std::expected<json::JsonValue, CwlError> read_cwl_reply(std::string_view operation,
                                                        std::expected<http::HttpResponse, http::HttpFailure> response);

// A poster that signs each operation now and sends it with the thread's agent.
CwlPoster cwl_poster(const CwlTarget& target);

// The full names of every log group, in byte order.
std::expected<std::vector<std::string>, CwlError> cwl_list_groups(const CwlPoster& post);

// The group's events within the target's window and limit, sorted by time
// and then by event id.
std::expected<std::vector<CwlEvent>, CwlError> cwl_fetch_events(const CwlTarget& target, std::string_view group,
                                                                const CwlPoster& post);

// One element of a reply's "events"; none when its timestamp is no signed
// 64-bit integer.
std::optional<CwlEvent> cwl_event(const json::JsonValue& element);

// The instant of a count of milliseconds since 1970, with no offset.
Instant instant_of_millis(std::int64_t millis);

}  // namespace tolvo::cwlogs
