#include "core/io/read_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/target/path_parts.h"
#include "core/text/ascii_case.h"

namespace tolvo {

namespace {

constexpr std::uint64_t kDefaultSizeCap = std::uint64_t{1} << 32;
constexpr std::size_t kFirstChunk = 64 * 1024;
constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;

// A large buffer is asked for in huge pages: the read then faults a few
// hundred pages in, not tens of thousands, which costs more than the copy.
// Only the 2 MB blocks wholly inside the buffer are advised.
void advise_huge_pages(char* data, std::size_t size) {
    if (size < 4 * kHugePage) return;
    const auto from = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
    if (from < to) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Reads fd to its end into storage that grows geometrically, never past one
// byte over the cap, so a source that never ends costs at most the cap.
std::expected<std::string, FileReadError> read_all(int fd, std::uint64_t size_hint, std::uint64_t cap) {
    const std::uint64_t limit = std::min<std::uint64_t>(cap, std::string().max_size() - 1) + 1;
    std::string bytes;
    // One byte beyond the expected size, so the read that sees the end
    // needs no growth.
    bytes.reserve(static_cast<std::size_t>(std::min(size_hint + 1, limit)));
    advise_huge_pages(bytes.data(), bytes.capacity());
    while (true) {
        if (bytes.size() == bytes.capacity()) {
            const std::uint64_t wanted = std::max<std::uint64_t>(kFirstChunk, std::uint64_t{bytes.size()} * 2);
            bytes.reserve(static_cast<std::size_t>(std::min(wanted, limit)));
            advise_huge_pages(bytes.data(), bytes.capacity());
        }
        const std::size_t had = bytes.size();
        const std::size_t room = bytes.capacity() - had;
        ssize_t got = 0;
        bytes.resize_and_overwrite(had + room, [&](char* data, std::size_t) {
            got = ::read(fd, data + had, room);
            return had + static_cast<std::size_t>(std::max<ssize_t>(got, 0));
        });
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(FileReadError{FileReadError::Kind::System, errno, 0});
        }
        if (got == 0) return bytes;
        if (bytes.size() > cap) return std::unexpected(FileReadError{FileReadError::Kind::TooLarge, 0, cap});
    }
}

std::expected<void, FileReadError> check_kind(const struct stat& info, std::uint64_t cap) {
    if (S_ISDIR(info.st_mode)) return std::unexpected(FileReadError{FileReadError::Kind::System, EISDIR, 0});
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode))
        return std::unexpected(FileReadError{FileReadError::Kind::NotAFile, 0, 0});
    if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > cap)
        return std::unexpected(FileReadError{FileReadError::Kind::TooLarge, 0, cap});
    return {};
}

bool is_xml_vocabulary(std::string_view extension) {
    static constexpr std::string_view kNames[] = {"xhtml", "atom", "opml", "xml", "svg",
                                                  "fb2",   "tei",  "rss",  "xsd", "xsl"};
    return std::find(std::begin(kNames), std::end(kNames), extension) != std::end(kNames);
}

bool starts_as_markup(std::string_view bytes) {
    const std::size_t first = bytes.find_first_not_of(" \t\n\r\f");
    return first != std::string_view::npos && bytes[first] == '<';
}

}  // namespace

std::string system_error_text(int error_number) {
    char buf[256];
    // The GNU strerror_r, which may return a static text instead of buf.
    const char* description = strerror_r(error_number, buf, sizeof buf);
    return std::string(description) + " (os error " + std::to_string(error_number) + ")";
}

std::string FileReadError::message() const {
    switch (kind) {
        case Kind::System: return system_error_text(error_number);
        case Kind::NotAFile: return "not a regular file or FIFO";
        case Kind::TooLarge: break;
    }
    return "larger than the size cap of " + std::to_string(cap) + " bytes (TOLVO_MAX_SOURCE_BYTES sets it)";
}

std::uint64_t source_size_cap() {
    const char* setting = std::getenv("TOLVO_MAX_SOURCE_BYTES");
    if (setting == nullptr) return kDefaultSizeCap;
    const std::string_view text(setting);
    std::uint64_t cap = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), cap);
    if (error != std::errc() || end != text.data() + text.size() || cap == 0) return kDefaultSizeCap;
    return cap;
}

std::expected<std::string, FileReadError> read_file_bytes(const std::string& path, std::uint64_t cap) {
    // The system would stop at the NUL and read another file than was named.
    if (path.find('\0') != std::string::npos)
        return std::unexpected(FileReadError{FileReadError::Kind::System, EINVAL, 0});
    // The kind is checked before opening, so no device is ever opened.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::unexpected(FileReadError{FileReadError::Kind::System, errno, 0});
    if (auto kind = check_kind(info, cap); !kind) return std::unexpected(kind.error());
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::unexpected(FileReadError{FileReadError::Kind::System, errno, 0});
    // The entry may have been replaced between the two looks.
    std::expected<std::string, FileReadError> bytes;
    if (::fstat(fd, &info) != 0) bytes = std::unexpected(FileReadError{FileReadError::Kind::System, errno, 0});
    else if (auto kind = check_kind(info, cap); !kind) bytes = std::unexpected(kind.error());
    else bytes = read_all(fd, S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0, cap);
    ::close(fd);
    return bytes;
}

std::expected<std::string, FileReadError> read_standard_input(std::uint64_t cap) {
    return read_all(STDIN_FILENO, 0, cap);
}

std::optional<std::string> sniff_label_by_extension(std::optional<std::string_view> name, std::string_view bytes) {
    const std::string extension = ascii_lower(name ? path_extension(*name).value_or("") : "");
    if (is_xml_vocabulary(extension)) return sniff_xml_declaration(bytes);
    if (extension == "html" || extension == "htm") return sniff_html_charset(bytes);
    if (extension == "rtf") return sniff_rtf_codepage(bytes);
    if (std::optional<std::string> declared = sniff_xml_declaration(bytes)) return declared;
    // A data file may quote markup in its values; only a file that is
    // markup itself declares its encoding in a meta element.
    if (!starts_as_markup(bytes)) return std::nullopt;
    return sniff_html_charset(bytes);
}

std::expected<DecodeOptions, SourceDecodeError> decode_options_for_label(std::optional<std::string_view> label) {
    DecodeOptions options;
    options.sniffer = sniff_label_by_extension;
    return set_encoding_label(std::move(options), label);
}

std::expected<DecodedSource, FileDecodeFailure> read_file_decoded(const std::string& path,
                                                                  std::optional<std::string_view> label) {
    std::expected<std::string, FileReadError> bytes = read_file_bytes(path, source_size_cap());
    if (!bytes) return std::unexpected(FileDecodeFailure(bytes.error()));
    std::expected<DecodeOptions, SourceDecodeError> options = decode_options_for_label(label);
    if (!options) return std::unexpected(FileDecodeFailure(std::move(options.error())));
    std::expected<DecodedSource, SourceDecodeError> decoded =
        decode_owned_source_text(*options, path_file_name(path), std::move(*bytes));
    if (!decoded) return std::unexpected(FileDecodeFailure(std::move(decoded.error())));
    return std::move(*decoded);
}

void remove_byte_order_mark(std::string& text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
}

}  // namespace tolvo
