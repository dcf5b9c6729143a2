// Secrets that go into a request header: a token or key from the
// environment or from a program. A control character inside one (a line
// feed above all) would end the header and start another, so such a value
// is refused, by the name of where it came from and never by its text.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo::http {

// "NAME holds a control character" when the value holds one of U+0000 to
// U+001F or U+007F; none when it is fit for a header.
std::optional<std::string> secret_refusal(std::string_view name, std::string_view value);

// The variable's value trimmed of white space; none when it is unset, not
// UTF-8 or only white space; the refusal above when what is left holds a
// control character.
std::expected<std::optional<std::string>, std::string> environment_secret(const char* name);

}  // namespace tolvo::http
