// The few rules of lusp streams that a served adapter's reply frames need:
// the text checks, the header and the split of each data line into its left
// side and its value text. Directives and comments are passed over. It reads
// no schema, type library or unit; a full stream reader belongs to the lusp
// library.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "libs/lusp/error.h"

namespace tolvo {

struct FrameDataLine {
    std::string_view left;   // from the first character through the namepath, trailing blanks removed
    std::string_view value;  // everything after the "=", the line ending excluded
};

// The data lines of a lusp-family text, in order; views into `text`.
std::expected<std::vector<FrameDataLine>, lusp::LexErrorAt> read_frame_lines(std::string_view text);

// "LexErrorAt { error: InvalidVersion, line: 1 }".
std::string lex_error_debug(const lusp::LexErrorAt& at);

}  // namespace tolvo
