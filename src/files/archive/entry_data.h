// What the libarchive-backed readers share: an entry's data read whole, never
// past the size its header declares, and the reader's own error text.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace tolvo {

using ArchivePtr = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

std::string archive_text(struct archive* a);

// What an encrypted entry fails with, after its name.
inline constexpr std::string_view kEncryptedEntry = "encrypted, and no password is given";

// The current entry's data; an error text for an encrypted entry (no
// password is ever given, and some readers would hand out the stored bytes
// as if they were the content), damaged data or content longer than
// `declared`.
std::expected<std::string, std::string> read_entry_data(struct archive* a, struct archive_entry* entry,
                                                        std::uint64_t declared, std::string_view name);

}  // namespace tolvo
