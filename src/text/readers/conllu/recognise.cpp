#include <algorithm>
#include <charconv>
#include <cstdint>

#include "core/text/white_space.h"
#include "text/readers/conllu/parse.h"

namespace tolvo {
namespace {

bool is_u32(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// A number, or two joined by "-" or ".".
bool is_token_id(std::string_view id) {
    const std::size_t cut = id.find_first_of("-.");
    if (cut == std::string_view::npos) return is_u32(id);
    return is_u32(id.substr(0, cut)) && is_u32(id.substr(cut + 1));
}


}  // namespace

bool looks_like_conllu(std::string_view text) {
    std::size_t expected = 10;
    for (int looked = 0; looked < 200 && !text.empty(); ++looked) {
        const std::size_t cut = text.find('\n');
        std::string_view line = text.substr(0, cut);
        text.remove_prefix(cut == std::string_view::npos ? text.size() : cut + 1);
        while (line.ends_with('\r')) line.remove_suffix(1);
        if (trim_white_space(line).empty()) continue;
        if (line.front() == '#') {
            const std::size_t eq = line.find('=');
            if (eq != std::string_view::npos && trim_white_space(line.substr(1, eq - 1)) == "global.columns")
                expected = std::max<std::size_t>(2, white_space_word_count(line.substr(eq + 1)));
            continue;
        }
        std::size_t fields = 1;
        for (const char c : line) fields += c == '\t';
        return fields == expected && is_token_id(line.substr(0, line.find('\t')));
    }
    return false;
}

}  // namespace tolvo
