// A response body taken as text: remote services answer in UTF-8, and a
// body that is not is refused with the place where it stops being so.
#pragma once

#include <expected>
#include <string>

namespace tolvo::http {

// The body unchanged, or "the response body is not UTF-8 at byte " and the
// length of its valid beginning.
std::expected<std::string, std::string> body_text(std::string body);

}  // namespace tolvo::http
