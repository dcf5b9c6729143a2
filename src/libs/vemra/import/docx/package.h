// Opening a Word package held in memory. Every entry is inflated at once so
// that parts can be looked up by name later, each under a bound of its own
// and all under one budget, so a small archive cannot inflate without end.
#pragma once

#include <cstdint>
#include <string_view>

#include "libs/vemra/import/docx/context.h"

namespace tolvo::vemra::docx {

inline constexpr std::uint64_t kDocxEntryBound = std::uint64_t{1} << 26;
inline constexpr std::uint64_t kDocxPackageBound = std::uint64_t{1} << 27;

struct PackageBounds {
    std::uint64_t entry = kDocxEntryBound;
    std::uint64_t package = kDocxPackageBound;
};

// The entries by name, a later one of a name replacing an earlier; fails
// unless "word/document.xml" is among them.
Result<DocxPackage> open_docx_package(std::string_view bytes, const DocxPlatform& platform, PackageBounds bounds = {});

}  // namespace tolvo::vemra::docx
