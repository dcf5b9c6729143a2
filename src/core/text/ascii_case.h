// ASCII-only case folding, for names the system compares without regard to
// the case of Latin letters (extensions, option words).
#pragma once

#include <string>
#include <string_view>

namespace tolvo {

// `text` with A-Z lowered; every other byte unchanged.
std::string ascii_lower(std::string_view text);
// `text` with a-z raised; every other byte unchanged.
std::string ascii_upper(std::string_view text);

// Equal once A-Z and a-z are folded; every other byte must be the same.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace tolvo
