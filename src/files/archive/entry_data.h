// What the libarchive-backed readers share: an entry's data read whole, never
// past the size its header declares, and the reader's own error text.
#pragma once

#include <archive.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace tolvo {

using ArchivePtr = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

std::string archive_text(struct archive* a);

// The current entry's data; an error text for damaged data or content
// longer than `declared`.
std::expected<std::string, std::string> read_entry_data(struct archive* a, std::uint64_t declared,
                                                        std::string_view name);

}  // namespace tolvo
