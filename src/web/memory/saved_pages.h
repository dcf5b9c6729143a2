// Opening a folder or an archive of saved HTML pages as a website held in
// memory.
#pragma once

#include <expected>
#include <string>

#include "core/encoding/encoding.h"
#include "web/adapter.h"

namespace tolvo {

// The saved files of one opening stay under this many bytes.
inline constexpr std::uint64_t kSavedPagesBound = 1073741824;

std::expected<WebAdapter, std::string> open_saved_directory(const std::string& path, const std::string& base,
                                                            const DecodeOptions& decoding);
std::expected<WebAdapter, std::string> open_saved_archive(const std::string& path, const std::string& base,
                                                          const DecodeOptions& decoding);

}  // namespace tolvo
