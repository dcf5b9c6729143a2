// Running a tagger: a shell command fed the prose on its standard input,
// its CoNLL-U read from its standard output.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace tolvo {

// More output than this ends the command: no annotation is that large.
inline constexpr std::size_t kAnnotatorOutputCap = 268'435'456;

// `sh -c COMMAND`, the text written while the output is read, always waited
// for; the output when it ends with success and is UTF-8.
std::expected<std::string, std::string> run_annotator(std::string_view command, std::string_view text,
                                                      std::size_t output_cap = kAnnotatorOutputCap);

}  // namespace tolvo
