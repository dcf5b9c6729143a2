// Bond files (".nodix"): one bond a line, "#" comments, and the directives
// "#!cldr TAG [VERSION]" (a CLDR list of abbreviations) and "#!include PATH".
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/plexadon/bond_set.h"

namespace tolvo::plexadon {

// The built-in CLDR lists are those of this release.
inline constexpr std::string_view kBuiltinRelease = "48.2";

struct ParseError {
    std::size_t line = 0;  // 1-based; for a failure in an included file, the "#!include" line
    std::string message;
    std::string shown() const { return "line " + std::to_string(line) + ": " + message; }
};

// Where includes are resolved and which files are being read: `base` is the
// folder of the file the text came from (none for a text without a file),
// `stack` the canonical paths of the files being parsed, the outermost
// first. Includes must stay inside the folder of the outermost file.
struct IncludeContext {
    std::optional<std::filesystem::path> base;
    std::vector<std::filesystem::path> stack;
};

std::expected<BondSet, ParseError> parse_bond_file(std::string_view text, IncludeContext& context);

// A bond file read from a path (as UTF-8), its includes resolved against its
// own folder. The error text is the system's or the parse error shown.
std::expected<BondSet, std::string> load_bond_file(const std::string& path);

// The CLDR list of a language: the built-in one with no release or the
// built-in release, else TAG.nodix of the release in the cache directory.
std::expected<BondSet, std::string> cldr_bonds(std::string_view tag, std::optional<std::string_view> release);

// XDG_CACHE_HOME (an empty value counts), else HOME/.cache, then
// plexadon/cldr; none when neither variable is set.
std::optional<std::filesystem::path> bond_cache_dir();

}  // namespace tolvo::plexadon
