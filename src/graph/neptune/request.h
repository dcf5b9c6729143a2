// The two kinds of request a Neptune database answers, each signed for the
// service "neptune-db": a GET of the property-graph statistics, and an
// openCypher query POSTed as a form with its values as JSON parameters.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/json/value_tree.h"
#include "graph/neptune/target.h"
#include "net/http/agent.h"

namespace tolvo::neptune {

// The form encoding of a text: letters, digits and "-._~" kept, a blank as
// "+", every other byte as "%" and two upper-case hexadecimal digits.
std::string form_encode(std::string_view text);

// "query=" and the query; "&parameters=" and their JSON when there are any.
std::string cypher_form(std::string_view query, const json::JsonValue& parameters);

// The signed request (none: signed now) and the reading of its answer.
http::HttpRequest neptune_request(const NeptuneTarget& target, std::string_view method, std::string url,
                                  std::string body, std::optional<std::int64_t> unix_seconds);
std::expected<json::JsonValue, NeptuneError> read_neptune_answer(
    std::expected<http::HttpResponse, http::HttpFailure> response);

// One signed request and its answer; `call_start` as the agent takes it,
// for a request that is one of several of a call.
std::expected<json::JsonValue, NeptuneError> signed_request(
    const NeptuneTarget& target, std::string_view method, std::string url, std::string body,
    std::optional<WaitClock::time_point> call_start = std::nullopt);

// The rows of an openCypher query ("/results"; none when it is missing).
std::expected<std::vector<json::JsonValue>, NeptuneError> run_cypher(
    const NeptuneTarget& target, std::string_view query, const json::JsonValue& parameters,
    std::optional<WaitClock::time_point> call_start = std::nullopt);

}  // namespace tolvo::neptune
