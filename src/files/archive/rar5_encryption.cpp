// A RAR 5 file's member headers walked for the record that marks a member's
// data encrypted, which libarchive's reader does not report: it would hand
// out the encrypted bytes of a stored member as its content. Only headers
// are read; the data areas between them are skipped.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "files/archive/readers.h"

namespace tolvo {

namespace {

constexpr std::string_view kSignature("Rar!\x1A\x07\x01\x00", 8);
constexpr std::uint64_t kMaxHeader = 2U << 20;  // the format's own limit on one header
constexpr std::uint64_t kFileHeader = 2, kEndHeader = 5;
constexpr std::uint64_t kHasExtra = 0x0001, kHasData = 0x0002;
constexpr std::uint64_t kFileHasTime = 0x0002, kFileHasCrc = 0x0004;
constexpr std::uint64_t kEncryptionRecord = 0x01;

// Reads the format's variable-length integers from a byte range.
class Cursor {
public:
    explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

    std::optional<std::uint64_t> vint() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64 && at_ < bytes_.size(); shift += 7) {
            const auto byte = static_cast<unsigned char>(bytes_[at_++]);
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) return value;
        }
        return std::nullopt;
    }

    bool skip(std::uint64_t n) {
        if (n > bytes_.size() - at_) return false;
        at_ += static_cast<std::size_t>(n);
        return true;
    }

    std::optional<std::string_view> take(std::uint64_t n) {
        if (n > bytes_.size() - at_) return std::nullopt;
        std::string_view out = bytes_.substr(at_, static_cast<std::size_t>(n));
        at_ += static_cast<std::size_t>(n);
        return out;
    }

    std::size_t at() const { return at_; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

class File {
public:
    explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Up to n bytes at the offset; fewer at the end or on a failure.
    std::string read(std::uint64_t offset, std::uint64_t n) const {
        std::string out(static_cast<std::size_t>(n), '\0');
        std::size_t got = 0;
        while (fd_ >= 0 && got < out.size()) {
            const ssize_t r = ::pread(fd_, out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        out.resize(got);
        return out;
    }

private:
    int fd_;
};

// Whether the extra area of a file header holds the encryption record.
bool extra_marks_encryption(std::string_view extra) {
    Cursor c(extra);
    while (c.at() < extra.size()) {
        std::optional<std::uint64_t> size = c.vint();
        if (!size) return false;
        std::optional<std::string_view> record = c.take(*size);
        if (!record) return false;
        std::optional<std::uint64_t> type = Cursor(*record).vint();
        if (type && *type == kEncryptionRecord) return true;
    }
    return false;
}

// The member name of a file header's fields; none when they are damaged.
std::optional<std::string_view> header_name(Cursor& c) {
    std::optional<std::uint64_t> flags = c.vint();
    if (!flags || !c.vint() || !c.vint()) return std::nullopt;  // unpacked size, attributes
    if ((*flags & kFileHasTime) != 0 && !c.skip(4)) return std::nullopt;
    if ((*flags & kFileHasCrc) != 0 && !c.skip(4)) return std::nullopt;
    if (!c.vint() || !c.vint()) return std::nullopt;  // compression information, host system
    std::optional<std::uint64_t> length = c.vint();
    if (!length) return std::nullopt;
    return c.take(*length);
}

}  // namespace

std::optional<std::string> rar5_encrypted_member(const std::string& path) {
    const File file(path);
    if (file.read(0, kSignature.size()) != kSignature) return std::nullopt;
    std::uint64_t offset = kSignature.size();
    for (;;) {
        // CRC-32, then the header's size as at most three bytes of a variable-length integer.
        const std::string head = file.read(offset, 4 + 3);
        Cursor sized(std::string_view(head).substr(std::min<std::size_t>(4, head.size())));
        std::optional<std::uint64_t> size = sized.vint();
        if (!size || *size == 0 || *size > kMaxHeader) return std::nullopt;
        const std::uint64_t body_at = offset + 4 + sized.at();
        const std::string body = file.read(body_at, *size);
        if (body.size() != *size) return std::nullopt;
        Cursor c(body);
        std::optional<std::uint64_t> type = c.vint(), flags = c.vint();
        if (!type || !flags || *type == kEndHeader) return std::nullopt;
        std::uint64_t extra = 0, data = 0;
        if ((*flags & kHasExtra) != 0) {
            std::optional<std::uint64_t> n = c.vint();
            if (!n || *n > body.size()) return std::nullopt;
            extra = *n;
        }
        if ((*flags & kHasData) != 0) {
            std::optional<std::uint64_t> n = c.vint();
            if (!n) return std::nullopt;
            data = *n;
        }
        if (*type == kFileHeader && extra != 0 &&
            extra_marks_encryption(std::string_view(body).substr(body.size() - extra))) {
            std::optional<std::string_view> name = header_name(c);
            return lossy_utf8(name.value_or(""));
        }
        if (data > UINT64_MAX - body_at - *size) return std::nullopt;
        offset = body_at + *size + data;
    }
}

}  // namespace tolvo
