// The project's zip reader: the central directory (ZIP64 included), local
// headers checked against it, and members read by index into memory with
// their CRC-32 verified. Names stay the raw bytes the archive stores; the
// caller decodes them. No password is ever asked for.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::zip {

struct ZipError {
    std::string message;
};

struct ZipEntry {
    std::string raw_name;             // the stored name bytes, undecoded
    std::uint16_t flags = 0;          // general-purpose bit flags
    std::uint16_t method = 0;         // compression method number
    std::uint32_t crc = 0;            // CRC-32 of the uncompressed bytes
    std::uint64_t compressed = 0;     // compressed size, from the central directory
    std::uint64_t size = 0;           // uncompressed size, from the central directory
    std::uint64_t header_offset = 0;  // where the local header begins
    std::uint64_t data_offset = 0;    // where the member's data begins, once its local header was checked

    bool encrypted() const { return (flags & 1U) != 0; }
    bool is_directory() const { return raw_name.ends_with('/') || raw_name.ends_with('\\'); }
};

class ZipReader {
public:
    // Opens the file and reads its central directory; the file stays open
    // for the reader's life and members are read from it on demand.
    static std::expected<ZipReader, ZipError> open_file(const std::string& path);
    // The same over bytes already in memory (a package part, a fuzz input).
    static std::expected<ZipReader, ZipError> open_bytes(std::string bytes);

    ZipReader(ZipReader&& other) noexcept;
    ZipReader& operator=(ZipReader&& other) noexcept;
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
    ~ZipReader();

    const std::vector<ZipEntry>& entries() const { return entries_; }

    // Reads and checks every entry's local header; the first damaged one
    // fails with its name and what is wrong.
    std::expected<void, ZipError> check_local_headers();

    // The index of the first entry whose stored name is exactly `name`.
    std::optional<std::size_t> find(std::string_view name) const;

    // The whole decompressed content of entry `index`. Fails for an encrypted
    // entry, an unknown method, damaged data, a CRC mismatch, content longer
    // or shorter than declared, and a declared size above `limit`; the
    // message does not name the entry, which the caller knows.
    std::expected<std::string, ZipError> read(std::size_t index, std::uint64_t limit) const;

private:
    ZipReader() = default;
    std::expected<void, ZipError> read_directory();
    std::expected<void, ZipError> read_at(std::uint64_t offset, std::size_t n, std::string& out) const;
    std::expected<std::uint64_t, ZipError> data_offset_of(const ZipEntry& entry) const;

    int fd_ = -1;
    std::string bytes_;  // the archive itself when it lives in memory
    std::uint64_t size_ = 0;
    std::vector<ZipEntry> entries_;
};

// Inflates a Deflate64 ("enhanced deflate") stream: at most `limit` bytes
// of output, and an error for a malformed stream or one that runs short.
std::expected<std::string, ZipError> inflate64(std::string_view input, std::uint64_t limit);

}  // namespace tolvo::zip
