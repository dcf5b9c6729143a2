#pragma once
// Trimming by the Unicode White_Space property over UTF-8 text. The folder
// core/text/ holds the text services that values, readers and writers share.

#include <cstddef>
#include <string_view>

namespace tolvo {

// The byte length of the white-space character at the start of text, or 0.
std::size_t white_space_prefix(std::string_view text);

std::string_view trim_leading_white_space(std::string_view text);
std::string_view trim_trailing_white_space(std::string_view text);
std::string_view trim_white_space(std::string_view text);

// The number of runs of non-white-space characters in text.
std::size_t white_space_word_count(std::string_view text);

}  // namespace tolvo
