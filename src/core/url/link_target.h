#pragma once

// Link targets in one canonical form, so that two spellings of the same target compare equal:
// absolute paths with their "." and ".." steps walked, relative texts as written, and targets
// read against a base. URL targets are not read yet: no text is taken for a URL.

#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// Whether the text is an absolute URL with a host or an opaque one. Always false for now.
bool is_url(std::string_view text);

// An absolute path with repeated separators, "." and ".." walked away, and a trailing "/" kept;
// any other text unchanged.
std::string normalize_link_target(std::string_view text);

// The target read relative to the base: a relative target against a base that is an absolute
// path lands in the base's directory (the base itself when it ends with "/").
std::string resolve_link_target(std::string_view target, std::optional<std::string_view> base);

// A local target made absolute: a URL or an absolute path normalised; a
// relative path that exists (or ".", "..", or one beginning "./" or "../")
// joined to the working directory and walked; anything else unchanged.
std::string absolutize_link_target(std::string_view text);

// "/" and the components of `path` after the walk; "/" appended when `given` ends with one.
std::string normalize_absolute_path(std::string_view path, std::string_view given);

}  // namespace tolvo
