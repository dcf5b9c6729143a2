// ASCII-only case folding, for names the system compares without regard to
// the case of Latin letters (extensions, option words).
#pragma once

#include <string>
#include <string_view>

namespace tolvo {

// `text` with A-Z lowered; every other byte unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace tolvo
