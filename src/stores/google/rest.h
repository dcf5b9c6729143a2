// What the Google REST stores share: the service's base URL (or the local
// emulator's, named by the variable Google's own clients read), the checks
// on the project and database names a target gives, path segments made safe
// for a URL, and the one request that sends the bearer token and reads the
// JSON reply.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "formats/json/value_tree.h"

namespace tolvo::google {

// `public_base` ("https://host"), or "http://" and the HOST:PORT the
// environment variable `emulator_variable` names when it is set; an
// emulator must run on this machine, since the token travels in clear.
std::expected<std::string, std::string> service_base(const char* emulator_variable, std::string_view public_base);

// Why a project or database name is refused, or none: a control character
// (it would break the request's headers) or a "." or ".." segment (it would
// move the request's path).
std::optional<std::string> name_refusal(std::string_view name);

// The path with each "/"-separated segment percent-encoded; none when a
// segment is "." or "..".
std::optional<std::string> encoded_path(std::string_view path);

struct GoogleRequest {
    std::string_view method;  // "GET" or "POST"
    std::string url;
    std::string_view token;
    std::string_view project;
    std::string_view database;
    const json::JsonValue* body = nullptr;  // sent as JSON when set
};

// The reply's JSON, or the failure: the HTTP client's text for an error
// status or a broken transfer, "decoding response: " and the reader's text
// for a body that is not JSON.
std::expected<json::JsonValue, std::string> google_request(const GoogleRequest& request);

}  // namespace tolvo::google
