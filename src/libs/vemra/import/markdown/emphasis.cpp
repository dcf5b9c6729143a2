#include "libs/vemra/import/markdown/emphasis.h"

#include "unicode/properties.h"

namespace tolvo::vemra {

std::optional<std::size_t> StarClosers::find(std::size_t width, std::size_t from) {
    Answer& answer = answers_[width - 1];
    if (!answer.known || from < answer.start || (answer.found && *answer.found < from)) {
        answer = {true, from, scan(width, from)};
    }
    return answer.found;
}

std::optional<std::size_t> StarClosers::scan(std::size_t width, std::size_t from) const {
    std::size_t run = 0;
    for (std::size_t j = from; j < chars_.size(); ++j) {
        run = chars_[j] == U'*' ? run + 1 : 0;
        if (run < width) continue;
        std::size_t at = j + 1 - width;
        if (at == 0 || is_white_space(chars_[at - 1])) continue;
        if (width == 1 && (chars_[at - 1] == U'*' || (j + 1 < chars_.size() && chars_[j + 1] == U'*'))) continue;
        return at;
    }
    return std::nullopt;
}

bool is_ascii_punctuation(char32_t c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

}  // namespace tolvo::vemra
