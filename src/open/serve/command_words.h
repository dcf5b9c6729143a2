// The words of a served adapter's command. The command names a program and
// its arguments; no shell ever reads it, so nothing in it is expanded,
// redirected or run as a second command.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

// Splits at blanks (space, tab, line feed). Inside single quotes every
// character is literal; inside double quotes a backslash keeps only a
// following '"' or '\' literal; elsewhere a backslash keeps the next
// character literal. "", '' and the like make an empty word. `$`, `*`, `|`,
// `;`, `>` and the rest are plain characters. An unclosed quote, or a final
// backslash, is refused with the message to show.
std::expected<std::vector<std::string>, std::string> split_command_words(std::string_view command);

}  // namespace tolvo
