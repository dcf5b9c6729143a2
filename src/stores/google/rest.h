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

#include "formats/json/reply.h"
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
    std::string_view method = "GET";  // or "POST"
    std::string url = {};
    std::optional<std::string_view> token = std::nullopt;  // sent as "Authorization: Bearer TOKEN" when set
    std::optional<std::string> routing = std::nullopt;  // the "x-goog-request-params" header when set
    const json::JsonValue* body = nullptr;  // sent as JSON when set
    std::string shown_url = {};  // the URL as messages show it; empty shows `url`
    json::NegativeZero zero = json::NegativeZero::Float;  // how the reply's "-0" reads
};

// The routing header's value of a Firestore or Datastore database.
std::string routing_params(std::string_view project, std::string_view database);

struct GoogleFailure {
    long status = 0;  // the error status the service answered; 0 for any other failure
    std::string message;
};

// The reply's JSON, or the failure: the HTTP client's text for an error
// status or a broken transfer, "decoding response: " and the reader's text
// for a body that is not JSON.
std::expected<json::JsonValue, GoogleFailure> google_reply(const GoogleRequest& request);

// As `google_reply`, the failure's message alone.
std::expected<json::JsonValue, std::string> google_request(const GoogleRequest& request);

}  // namespace tolvo::google
