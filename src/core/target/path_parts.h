// The parts of a path that choose how a file is read: its last component,
// and its extension. Plain text rules, not std::filesystem's, which
// gives "a." and ".." other answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// The last component, trailing "/" set aside; none for an empty path, "."
// and "..".
std::optional<std::string_view> path_file_name(std::string_view path);

// The text after the last '.' of the last component, when that dot is not
// the component's first character ("archive.tar.gz" has "gz", ".profile" and
// "README" have none, "a." has the empty extension).
std::optional<std::string_view> path_extension(std::string_view path);

// The extension with ASCII letters lowered, when it is valid UTF-8; the form
// in which readers are chosen by name.
std::optional<std::string> lower_extension(std::string_view path);

}  // namespace tolvo
