// Reading bond files: their text, or the reason it cannot be had.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace tolvo::plexadon {

// The whole text of a regular file; a folder, a device or bytes that are not
// UTF-8 are refused with the reason.
std::expected<std::string, std::string> read_bond_text(const std::filesystem::path& path);

}  // namespace tolvo::plexadon
