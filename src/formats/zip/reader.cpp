#include "formats/zip/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvo::zip {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kMaxComment = 0xFFFF;

std::uint16_t le16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::uint32_t le32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(le16(b, at)) | (static_cast<std::uint32_t>(le16(b, at + 2)) << 16);
}

std::uint64_t le64(std::string_view b, std::size_t at) {
    return static_cast<std::uint64_t>(le32(b, at)) | (static_cast<std::uint64_t>(le32(b, at + 4)) << 32);
}

ZipError reader_error(std::string message) { return ZipError{std::move(message)}; }

// The ZIP64 extended field overrides, in this order, the sizes and the
// offset that the fixed record marks with all ones.
std::expected<void, ZipError> apply_zip64_extra(std::string_view extra, std::uint32_t size32,
                                                std::uint32_t compressed32, std::uint32_t offset32, ZipEntry& entry) {
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        const std::uint16_t id = le16(extra, at);
        const std::uint16_t length = le16(extra, at + 2);
        if (at + 4 + length > extra.size()) break;
        if (id == 0x0001) {
            std::string_view field = extra.substr(at + 4, length);
            std::size_t pos = 0;
            auto take = [&](std::uint64_t& into) -> bool {
                if (pos + 8 > field.size()) return false;
                into = le64(field, pos);
                pos += 8;
                return true;
            };
            if (size32 == 0xFFFFFFFF && !take(entry.size)) return std::unexpected(reader_error("truncated ZIP64 field"));
            if (compressed32 == 0xFFFFFFFF && !take(entry.compressed))
                return std::unexpected(reader_error("truncated ZIP64 field"));
            if (offset32 == 0xFFFFFFFF && !take(entry.header_offset))
                return std::unexpected(reader_error("truncated ZIP64 field"));
            return {};
        }
        at += 4 + length;
    }
    return {};
}

}  // namespace

ZipReader::ZipReader(ZipReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      bytes_(std::move(other.bytes_)),
      size_(other.size_),
      entries_(std::move(other.entries_)) {}

ZipReader& ZipReader::operator=(ZipReader&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        bytes_ = std::move(other.bytes_);
        size_ = other.size_;
        entries_ = std::move(other.entries_);
    }
    return *this;
}

ZipReader::~ZipReader() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<ZipReader, ZipError> ZipReader::open_file(const std::string& path) {
    ZipReader reader;
    reader.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (reader.fd_ < 0) return std::unexpected(reader_error(std::strerror(errno)));
    struct stat info {};
    if (::fstat(reader.fd_, &info) != 0) return std::unexpected(reader_error(std::strerror(errno)));
    if (!S_ISREG(info.st_mode)) return std::unexpected(reader_error("not a regular file"));
    reader.size_ = static_cast<std::uint64_t>(info.st_size);
    if (std::expected<void, ZipError> read = reader.read_directory(); !read) return std::unexpected(read.error());
    return reader;
}

std::expected<ZipReader, ZipError> ZipReader::open_bytes(std::string bytes) {
    ZipReader reader;
    reader.bytes_ = std::move(bytes);
    reader.size_ = reader.bytes_.size();
    if (std::expected<void, ZipError> read = reader.read_directory(); !read) return std::unexpected(read.error());
    return reader;
}

std::expected<void, ZipError> ZipReader::read_at(std::uint64_t offset, std::size_t n, std::string& out) const {
    if (offset > size_ || n > size_ - offset) return std::unexpected(reader_error("unexpected end of archive"));
    out.resize(n);
    if (fd_ < 0) {
        std::memcpy(out.data(), bytes_.data() + offset, n);
        return {};
    }
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, out.data() + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(reader_error(std::strerror(errno)));
        if (got == 0) return std::unexpected(reader_error("unexpected end of archive"));
        done += static_cast<std::size_t>(got);
    }
    return {};
}

std::expected<void, ZipError> ZipReader::read_directory() {
    if (size_ < kEndSize) return std::unexpected(reader_error("not a zip archive: no end of central directory"));
    const std::uint64_t tail_size = std::min<std::uint64_t>(size_, kEndSize + kMaxComment);
    std::string tail;
    if (auto got = read_at(size_ - tail_size, tail_size, tail); !got) return got;
    std::optional<std::size_t> end;
    for (std::size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
        if (le32(tail, at) == kEndSignature) {
            end = at;
            break;
        }
    }
    if (!end) return std::unexpected(reader_error("not a zip archive: no end of central directory"));
    const std::uint64_t end_offset = size_ - tail_size + *end;
    std::uint64_t count = le16(tail, *end + 10);
    std::uint64_t cd_size = le32(tail, *end + 12);
    std::uint64_t cd_offset = le32(tail, *end + 16);
    // A ZIP64 archive puts a locator right before the classic record.
    if (end_offset >= 20) {
        std::string locator;
        if (auto got = read_at(end_offset - 20, 20, locator); !got) return got;
        if (le32(locator, 0) == kEnd64LocatorSignature) {
            std::string record;
            if (auto got = read_at(le64(locator, 8), 56, record); !got) return got;
            if (le32(record, 0) != kEnd64Signature) return std::unexpected(reader_error("damaged ZIP64 end record"));
            count = le64(record, 32);
            cd_size = le64(record, 40);
            cd_offset = le64(record, 48);
        }
    }
    if (cd_offset > size_ || cd_size > size_ - cd_offset)
        return std::unexpected(reader_error("central directory lies outside the archive"));
    if (count > cd_size / kCentralSize) return std::unexpected(reader_error("central directory too short for its entries"));
    std::string directory;
    if (auto got = read_at(cd_offset, static_cast<std::size_t>(cd_size), directory); !got) return got;
    entries_.reserve(static_cast<std::size_t>(count));
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (at + kCentralSize > directory.size() || le32(directory, at) != kCentralSignature)
            return std::unexpected(reader_error("damaged central directory entry " + std::to_string(i)));
        ZipEntry entry;
        entry.flags = le16(directory, at + 8);
        entry.method = le16(directory, at + 10);
        entry.crc = le32(directory, at + 16);
        const std::uint32_t compressed32 = le32(directory, at + 20);
        const std::uint32_t size32 = le32(directory, at + 24);
        const std::size_t name_length = le16(directory, at + 28);
        const std::size_t extra_length = le16(directory, at + 30);
        const std::size_t comment_length = le16(directory, at + 32);
        const std::uint32_t offset32 = le32(directory, at + 42);
        const std::size_t record = kCentralSize + name_length + extra_length + comment_length;
        if (at + record > directory.size())
            return std::unexpected(reader_error("damaged central directory entry " + std::to_string(i)));
        entry.raw_name = directory.substr(at + kCentralSize, name_length);
        entry.compressed = compressed32;
        entry.size = size32;
        entry.header_offset = offset32;
        const std::string_view extra = std::string_view(directory).substr(at + kCentralSize + name_length, extra_length);
        if (auto applied = apply_zip64_extra(extra, size32, compressed32, offset32, entry); !applied)
            return std::unexpected(applied.error());
        entries_.push_back(std::move(entry));
        at += record;
    }
    return {};
}

std::expected<std::uint64_t, ZipError> ZipReader::data_offset_of(const ZipEntry& entry) const {
    std::string header;
    if (auto got = read_at(entry.header_offset, kLocalSize, header); !got)
        return std::unexpected(reader_error("the local header lies outside the archive"));
    if (le32(header, 0) != kLocalSignature) return std::unexpected(reader_error("bad local header"));
    const std::uint64_t data = entry.header_offset + kLocalSize + le16(header, 26) + le16(header, 28);
    if (data > size_ || entry.compressed > size_ - data)
        return std::unexpected(reader_error("the data runs past the end of the archive"));
    return data;
}

std::expected<void, ZipError> ZipReader::check_local_headers() {
    for (ZipEntry& entry : entries_) {
        std::expected<std::uint64_t, ZipError> data = data_offset_of(entry);
        if (!data) return std::unexpected(ZipError{entry.raw_name + ": " + data.error().message});
        entry.data_offset = *data;
    }
    return {};
}

std::optional<std::size_t> ZipReader::find(std::string_view name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].raw_name == name) return i;
    return std::nullopt;
}

}  // namespace tolvo::zip
