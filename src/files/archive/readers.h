// The format readers behind `open_archive_bounded`, each reading one file
// into the members of an `ArchiveAdapter`.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "files/archive/archive.h"

namespace tolvo {

enum class TarCompression : std::uint8_t { Plain = 0, Gzip = 1, Xz = 2, Bzip2 = 3, Zstd = 4 };

std::expected<ArchiveAdapter, ArchiveError> read_zip_members(const std::string& path, const DecodeOptions& options);
std::expected<ArchiveAdapter, ArchiveError> read_tar_members(const std::string& path, TarCompression compression,
                                                             const DecodeOptions& options, std::uint64_t bound);
// 7z and RAR, through libarchive's format readers.
std::expected<ArchiveAdapter, ArchiveError> read_7z_members(const std::string& path, const DecodeOptions& options,
                                                            std::uint64_t bound);
std::expected<ArchiveAdapter, ArchiveError> read_rar_members(const std::string& path, const DecodeOptions& options,
                                                             std::uint64_t bound);
std::expected<ArchiveAdapter, ArchiveError> read_chm_members(const std::string& path, const DecodeOptions& options,
                                                             std::uint64_t bound);
std::expected<ArchiveAdapter, ArchiveError> read_mhtml_members(const std::string& path, const DecodeOptions& options);

// Why a 7z file's headers are refused before libarchive reads them: a
// header past the end of the file, a count of records larger than the
// header could hold, or a packed header unpacking past 256 MiB; none when
// they pass.
std::optional<ArchiveError> seven_zip_header_fault(const std::string& path);

// The name of the first member a RAR 5 file marks as encrypted; none for a
// file without one, another format, or headers that cannot be walked (the
// reader proper reports those).
std::optional<std::string> rar5_encrypted_member(const std::string& path);

// Whether the first 512 bytes of the file look like a MIME message.
std::expected<bool, ArchiveError> looks_like_mhtml(const std::string& path);

// The whole sum of uncompressed sizes an xz file's indexes declare, and
// whether its structure could be read; nothing is decompressed.
std::pair<bool, std::uint64_t> xz_uncompressed_size(std::string_view bytes);

// An entry name's raw bytes decoded as member texts are, failing with `Name`.
std::expected<std::string, ArchiveError> decode_entry_name(const DecodeOptions& options, std::string_view raw);

// The running total of declared member sizes, saturating.
inline std::uint64_t add_declared(std::uint64_t total, std::uint64_t declared) {
    return declared > UINT64_MAX - total ? UINT64_MAX : total + declared;
}

// Text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The unsigned number in the `n` bytes (at most eight) at `at`, least significant first.
inline std::uint64_t little_endian(std::string_view bytes, std::size_t at, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}

// Up to `n` bytes from the start of the file (fewer at its end).
std::expected<std::string, ArchiveError> read_file_head(const std::string& path, std::uint64_t n);

}  // namespace tolvo

namespace tolvo {

// A member's text under the options, with one more label a format gives:
// `before_sniffer` (an MHTML part's charset) goes after the byte-order mark
// and before the sniffer, `after_sniffer` (a CHM file's code page) after the
// sniffer and before UTF-8. An unknown label fails as the options' would.
std::expected<DecodedSource, SourceDecodeError> decode_member(const DecodeOptions& options, std::string_view name,
                                                              std::string_view bytes,
                                                              std::optional<std::string_view> before_sniffer,
                                                              std::optional<std::string_view> after_sniffer);

}  // namespace tolvo

namespace tolvo {

// The encoding label of a CHM locale (its LCID).
std::string chm_code_page_label(std::uint32_t lcid);

// What is wrong with a CHM file's directory that would keep libchm walking
// it forever; none for a sound one.
std::optional<std::string> chm_directory_fault(const std::string& path);

}  // namespace tolvo
