// Compound files (the OLE2 structured-storage container of Word 97 and
// HWP 5 documents) read from bytes in memory: versions 3 and 4, the DIFAT,
// FAT and mini stream, streams found by their path from the root storage,
// and a depth-first walk of the directory.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::cfb {

struct CfbError {
    std::string message;
};

enum class EntryKind : std::uint8_t { Storage, Stream };

// One directory entry below the root, as the walk meets it.
struct CfbEntry {
    std::string path;  // "/" and the names from the root down, joined by "/"
    EntryKind kind = EntryKind::Stream;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
};

inline constexpr std::string_view kCfbSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};

bool has_cfb_signature(std::string_view bytes);

class CompoundFile {
public:
    // Checks the header, loads the FAT, the mini FAT and the directory.
    // The bytes must outlive the reader.
    static std::expected<CompoundFile, CfbError> open(std::string_view bytes);

    // The stream at `path` ("/WordDocument", "/BodyText/Section0"), read
    // whole; names compare ignoring ASCII case, as the container does.
    std::expected<std::string, CfbError> read(std::string_view path) const;

    // Every entry below the root in depth-first order: a storage, then what
    // it holds, siblings in the directory's name order.
    const std::vector<CfbEntry>& entries() const { return entries_; }

private:
    CompoundFile() = default;
    std::expected<void, CfbError> load_fat();
    std::expected<void, CfbError> load_directory();
    std::expected<std::string, CfbError> read_chain(std::uint32_t start, std::uint64_t size, bool mini) const;
    std::expected<std::string, CfbError> read_regular(std::uint32_t start, std::uint64_t size) const;

    std::string_view bytes_;
    std::uint32_t sector_shift_ = 9;
    std::uint32_t mini_shift_ = 6;
    std::uint32_t mini_cutoff_ = 4096;
    std::uint32_t first_directory_ = 0;
    std::uint32_t first_mini_fat_ = 0;
    std::uint64_t sector_count_ = 0;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> mini_fat_;
    std::string mini_stream_;
    std::vector<CfbEntry> entries_;
};

}  // namespace tolvo::cfb
