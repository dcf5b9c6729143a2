// A response body taken as text: remote services answer in UTF-8, and a
// body that is not is refused with the place where it stops being so.
#pragma once

#include <expected>
#include <cstddef>
#include <string>
#include <string_view>

namespace tolvo::http {

// The body unchanged, or "the response body is not UTF-8 at byte " and the
// length of its valid beginning.
std::expected<std::string, std::string> body_text(std::string body);

// The most of a service's error text a message quotes.
inline constexpr std::size_t kQuotedErrorBytes = 300;

// The text as a message quotes it: cut after kQuotedErrorBytes bytes, at a
// character boundary, with "…" and how much was left out after the cut
// ("… (4999700 bytes left out)"), so that an error body of any size makes a
// message of a few hundred characters that still tells its size.
std::string quoted_error(std::string_view text);

}  // namespace tolvo::http
