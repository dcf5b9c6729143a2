// The checks of a 7z file's headers made before libarchive reads it.
// libarchive trusts the start header's offset and size of the header that
// lists the members, makes room for as many records as a count inside that
// header claims, and for all a packed header says it unpacks to; a count no
// header of that size could describe, or a packed header of gigabytes,
// would have it allocate them for a file of a hundred bytes.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/archive/readers.h"

namespace tolvo {

namespace {

enum : std::uint8_t {
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnpackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCrc = 0x0A,
    kFolder = 0x0B,
    kCodersUnpackSize = 0x0C,
    kNumUnpackStream = 0x0D,
    kEncodedHeader = 0x17,
};

// libarchive unpacks a packed header whole, into room for the size it
// declares; the header of an archive of millions of members is far smaller.
constexpr std::uint64_t kPackedHeaderBound = std::uint64_t{1} << 28;

// A walk over the plain header that gives up (and leaves the judgment to
// libarchive) where the header is not what it expects, and fails where a
// count claims more records than the bytes left could hold: every record
// takes at least one byte, or one bit of a file's bit vectors.
class HeaderWalk {
public:
    explicit HeaderWalk(std::string_view bytes) : bytes_(bytes) {}

    // Why the header is refused: a count it cannot hold, or a packed header
    // that unpacks past the bound; none when it passes.
    std::optional<std::string> fault() {
        if (byte_is(kEncodedHeader)) {
            if (streams_info() && largest_unpack_ > kPackedHeaderBound)
                return "the packed header unpacks to " + std::to_string(largest_unpack_) + " bytes, past " +
                       std::to_string(kPackedHeaderBound);
            return counted();
        }
        if (!byte_is(kHeader)) return std::nullopt;
        if (byte_is(kArchiveProperties) && !skip_properties()) return counted();
        if (byte_is(kAdditionalStreamsInfo) && !streams_info()) return counted();
        if (byte_is(kMainStreamsInfo) && !streams_info()) return counted();
        if (byte_is(kFilesInfo)) (void)count(8);
        return counted();
    }

private:
    std::optional<std::string> counted() const {
        if (!failed_) return std::nullopt;
        return std::string("the header counts more records than it holds");
    }

    bool byte_is(std::uint8_t id) {
        if (at_ >= bytes_.size() || static_cast<std::uint8_t>(bytes_[at_]) != id) return false;
        ++at_;
        return true;
    }

    std::optional<std::uint8_t> byte() {
        if (at_ >= bytes_.size()) return std::nullopt;
        return static_cast<std::uint8_t>(bytes_[at_++]);
    }

    // A number in the 7z form: the leading one bits of the first byte count the bytes that follow.
    std::optional<std::uint64_t> number() {
        const std::optional<std::uint8_t> first = byte();
        if (!first) return std::nullopt;
        std::uint64_t value = 0;
        int extra = 0;
        while (extra < 8 && (*first & (0x80 >> extra)) != 0) ++extra;
        for (int i = 0; i < extra; ++i) {
            const std::optional<std::uint8_t> next = byte();
            if (!next) return std::nullopt;
            value |= static_cast<std::uint64_t>(*next) << (8 * i);
        }
        if (extra < 8) value |= static_cast<std::uint64_t>(*first & (0xFF >> (extra + 1))) << (8 * extra);
        return value;
    }

    // A count of records that take at least 1/`per_byte` of a byte each.
    std::optional<std::uint64_t> count(std::uint64_t per_byte) {
        const std::optional<std::uint64_t> n = number();
        if (!n) return std::nullopt;
        const std::uint64_t left = bytes_.size() - at_;
        if (*n > left * per_byte) {
            failed_ = true;
            return std::nullopt;
        }
        return n;
    }

    bool skip(std::uint64_t n) {
        if (n > bytes_.size() - at_) return false;
        at_ += static_cast<std::size_t>(n);
        return true;
    }

    bool skip_properties() {
        for (;;) {
            const std::optional<std::uint8_t> type = byte();
            if (!type) return false;
            if (*type == kEnd) return true;
            const std::optional<std::uint64_t> size = number();
            if (!size || !skip(*size)) return false;
        }
    }

    bool numbers(std::uint64_t n) {
        for (std::uint64_t i = 0; i < n; ++i)
            if (!number()) return false;
        return true;
    }

    // A CRC list of `n` items: an all-defined byte, else a bit vector, then
    // the defined CRCs; `defined` gets which are there when asked for.
    bool crcs(std::uint64_t n, std::vector<bool>* defined = nullptr) {
        const std::optional<std::uint8_t> all = byte();
        if (!all || n > (bytes_.size() - at_) * 8 + 8) return false;
        std::uint64_t present = n;
        if (defined != nullptr) defined->assign(static_cast<std::size_t>(n), true);
        if (*all == 0) {
            present = 0;
            for (std::uint64_t i = 0; i < n; i += 8) {
                const std::optional<std::uint8_t> bits = byte();
                if (!bits) return false;
                for (std::uint64_t k = 0; k < 8 && i + k < n; ++k) {
                    const bool on = (*bits & (0x80 >> k)) != 0;
                    present += on ? 1 : 0;
                    if (defined != nullptr) (*defined)[static_cast<std::size_t>(i + k)] = on;
                }
            }
        }
        return present <= (bytes_.size() - at_) / 4 && skip(present * 4);
    }

    bool pack_info() {
        if (!number()) return false;
        const std::optional<std::uint64_t> streams = count(1);
        if (!streams) return false;
        if (byte_is(kSize) && !numbers(*streams)) return false;
        if (byte_is(kCrc) && !crcs(*streams)) return false;
        return byte_is(kEnd);
    }

    // One folder; adds its coders' output streams to `outputs`.
    bool folder(std::uint64_t& outputs) {
        const std::optional<std::uint64_t> coders = count(1);
        if (!coders) return false;
        std::uint64_t inputs = 0;
        std::uint64_t outs = 0;
        for (std::uint64_t i = 0; i < *coders; ++i) {
            const std::optional<std::uint8_t> flags = byte();
            if (!flags || !skip(*flags & 0x0F)) return false;
            std::uint64_t in = 1;
            std::uint64_t out = 1;
            if ((*flags & 0x10) != 0) {
                const std::optional<std::uint64_t> ins = count(1);
                const std::optional<std::uint64_t> os = ins ? count(1) : std::nullopt;
                if (!os) return false;
                in = *ins;
                out = *os;
            }
            if ((*flags & 0x20) != 0) {
                const std::optional<std::uint64_t> size = number();
                if (!size || !skip(*size)) return false;
            }
            inputs += in;
            outs += out;
        }
        if (outs == 0 || outs > bytes_.size()) return false;
        const std::uint64_t pairs = outs - 1;
        if (!numbers(pairs * 2) || pairs > inputs) return false;
        if (inputs - pairs > 1 && !numbers(inputs - pairs)) return false;
        outputs += outs;
        return true;
    }

    bool unpack_info(std::uint64_t& folders, std::vector<bool>& folder_crcs) {
        if (!byte_is(kFolder)) return false;
        const std::optional<std::uint64_t> n = count(1);
        if (!n || !byte_is(0)) return false;
        folders = *n;
        folder_crcs.assign(static_cast<std::size_t>(*n), false);
        std::uint64_t outputs = 0;
        for (std::uint64_t i = 0; i < *n; ++i)
            if (!folder(outputs)) return false;
        if (!byte_is(kCodersUnpackSize)) return false;
        for (std::uint64_t i = 0; i < outputs; ++i) {
            const std::optional<std::uint64_t> size = number();
            if (!size) return false;
            largest_unpack_ = std::max(largest_unpack_, *size);
        }
        if (byte_is(kCrc) && !crcs(*n, &folder_crcs)) return false;
        return byte_is(kEnd);
    }

    bool substreams_info(std::uint64_t folders, const std::vector<bool>& folder_crcs) {
        std::vector<std::uint64_t> streams(static_cast<std::size_t>(folders), 1);
        if (byte_is(kNumUnpackStream))
            for (std::uint64_t& n : streams) {
                // Every stream past a folder's first has its size written.
                const std::optional<std::uint64_t> read = count(1);
                if (!read) return false;
                n = *read;
            }
        if (byte_is(kSize))
            for (std::uint64_t n : streams)
                if (n > 0 && !numbers(n - 1)) return false;
        if (byte_is(kCrc)) {
            std::uint64_t unknown = 0;
            for (std::size_t i = 0; i < streams.size(); ++i)
                unknown += streams[i] == 1 && folder_crcs[i] ? 0 : streams[i];
            if (!crcs(unknown)) return false;
        }
        return byte_is(kEnd);
    }

    bool streams_info() {
        std::uint64_t folders = 0;
        std::vector<bool> folder_crcs;
        if (byte_is(kPackInfo) && !pack_info()) return false;
        if (byte_is(kUnpackInfo) && !unpack_info(folders, folder_crcs)) return false;
        if (byte_is(kSubStreamsInfo) && !substreams_info(folders, folder_crcs)) return false;
        return byte_is(kEnd);
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
    bool failed_ = false;
    std::uint64_t largest_unpack_ = 0;
};

}  // namespace

std::optional<ArchiveError> seven_zip_header_fault(const std::string& path) {
    std::expected<std::string, ArchiveError> head = read_file_head(path, 32);
    if (!head) return std::move(head.error());
    auto fault = [](std::string text) { return ArchiveError{ArchiveError::Kind::SevenZ, std::move(text)}; };
    std::error_code failed;
    const std::uintmax_t size = std::filesystem::file_size(path, failed);
    if (failed || head->size() < 32 || size < 32) return fault("the start header is cut short");
    const std::uint64_t offset = little_endian(*head, 12, 8);
    const std::uint64_t length = little_endian(*head, 20, 8);
    const std::uint64_t after = size - 32;
    if (length != 0 && (offset > after || length > after - offset))
        return fault("the header lies past the end of the file");
    if (length == 0) return std::nullopt;
    std::expected<std::string, ArchiveError> whole = read_file_head(path, 32 + offset + length);
    if (!whole) return std::move(whole.error());
    if (whole->size() != 32 + offset + length) return fault("the header lies past the end of the file");
    HeaderWalk walk(std::string_view(*whole).substr(static_cast<std::size_t>(32 + offset)));
    if (std::optional<std::string> refused = walk.fault()) return fault(std::move(*refused));
    return std::nullopt;
}

}  // namespace tolvo
