// ASCII-only case folding, for words the system compares regardless of case
// (option values, file extensions); other bytes are left as they are.
#pragma once

#include <string>
#include <string_view>

namespace tolvo {

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace tolvo
