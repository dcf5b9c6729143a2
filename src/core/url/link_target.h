#pragma once

// Link targets in one canonical form, so that two spellings of the same target compare equal:
// URLs in their WHATWG serialization without a fragment, absolute paths with their "." and ".."
// steps walked, relative texts as written, and targets read against a base.

#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// Whether the text is an absolute URL with a host ("https://example.com/") or an opaque one
// ("mailto:a@b", "urn:isbn:1"): a file URL with an empty host, a path behind a drive letter and
// an absolute path are not.
bool is_url(std::string_view text);

// A URL serialized without its fragment; an absolute path with repeated separators, "." and
// ".." walked away, and a trailing "/" kept; any other text unchanged.
std::string normalize_link_target(std::string_view text);

// The target read relative to the base: joined onto a base URL by the URL Standard; against a
// base that is an absolute path, a relative target lands in the base's directory (the base
// itself when it ends with "/").
std::string resolve_link_target(std::string_view target, std::optional<std::string_view> base);

// A local target made absolute against the working directory: ".", "..", "./x" and "../x"
// always, another relative text only when a file-system entry of that name exists (else it is
// kept as written); URLs and absolute paths are normalized.
std::string absolutize_link_target(std::string_view text);

// "/" and the components of `path` after the walk; "/" appended when `given` ends with one.
std::string normalize_absolute_path(std::string_view path, std::string_view given);

}  // namespace tolvo
