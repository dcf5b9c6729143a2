// Small text helpers of references and link targets: the inner part of a
// quoted text, and a base text with its trailing slash.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// The text without every leading and trailing straight double quote (U+0022)
// and curly double quotation mark (U+201C, U+201D), in any mix and number;
// inner quote marks, guillemets and single quotes stay.
std::string_view trim_quote_marks(std::string_view text);

// The text followed by one "/" (even when it ends in one already); the
// fallback unchanged when there is no text.
std::string with_trailing_slash(std::optional<std::string_view> text, std::string_view fallback);

}  // namespace tolvo
