// What the log adapters that fetch a snapshot over HTTP or from a program
// share: the target's rest after its scheme, secrets from the environment,
// the base URL their credentials may go to, the JSON of a reply with the
// service's own account of a refusal, and a program's output as text.
#pragma once

#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "formats/json/value_tree.h"
#include "net/http/agent.h"

namespace tolvo::logs {

// The target after the first of the prefixes it begins with and every
// leading "//" pair; none when it begins with none of them.
std::optional<std::string_view> target_rest(std::string_view target, std::initializer_list<std::string_view> prefixes);

// The base URL requests with credentials go to: the endpoint= value when
// given (https, or plain http to a loopback host only, no user or query), else
// the service's own https base; its trailing "/" removed. Or why the value
// is refused.
std::expected<std::string, std::string> credential_base(const std::optional<std::string>& endpoint,
                                                         std::string_view service_base);

// The reply's JSON, or why there is none: the agent's failure text, followed
// for an error status by the service's own message when its body gives one;
// a body that is not UTF-8; the JSON reader's message.
std::expected<json::JsonValue, std::string> read_json_reply(std::expected<http::HttpResponse, http::HttpFailure> response);

// The service's message in an error body: "message", "error.message",
// the first of "errors" (a text or an object with "message"), or the body
// itself when it is a short line of text.
std::optional<std::string> service_message(std::string_view body);

// A name from the target as one URL path segment, percent-encoded; "." and
// ".." (which a client would fold into the path) and the empty name refused.
std::expected<std::string, std::string> path_segment(std::string_view name);

// A program's output as UTF-8 (each malformed sequence one U+FFFD) trimmed
// of white space.
std::string program_text(std::string_view bytes);

}  // namespace tolvo::logs
