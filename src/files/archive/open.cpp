#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "core/target/path_parts.h"
#include "core/text/ascii_case.h"
#include "files/archive/readers.h"

namespace tolvo {

namespace {

bool extension_in(std::string_view extension, std::initializer_list<std::string_view> names) {
    const std::string lower = ascii_lower(extension);
    return !lower.empty() && std::find(names.begin(), names.end(), lower) != names.end();
}

ArchiveError io_error(int error_number) { return ArchiveError{ArchiveError::Kind::Io, std::strerror(error_number)}; }

}  // namespace

std::string ArchiveError::message() const {
    switch (kind) {
        case Kind::Io:
        case Kind::Zip: return "archive: " + text;
        case Kind::Format:
            return "archive: unrecognized format (expected zip, 7z, rar, chm, mhtml, or tar plain / gzip / xz / bzip2 / "
                   "zstd)";
        case Kind::TooLarge:
            return "archive: " + text + ": the members read so far exceed " + std::to_string(limit) +
                   " bytes decompressed; this reading holds a tar or 7z archive in memory";
        case Kind::SevenZ: return "archive: 7z: " + text;
        case Kind::Chm: return "archive: chm: " + text;
        case Kind::Rar: return "archive: rar: " + text;
        case Kind::Undecoded:
            return "archive: " + text + " is not valid UTF-8 and declares no encoding; say it with ?encoding=LABEL";
        case Kind::Name: return "archive: entry name " + text;
    }
    return "archive: " + text;
}

std::string lossy_utf8(std::string_view bytes) {
    if (is_utf8(bytes)) return std::string(bytes);
    return decode_with_encoding(bytes, utf8_encoding(), EncodingChoice::Label).text;
}

std::expected<std::string, ArchiveError> decode_entry_name(const DecodeOptions& options, std::string_view raw) {
    std::expected<DecodedSource, SourceDecodeError> name = decode_source_text(options, std::string_view(), raw);
    if (!name) return std::unexpected(ArchiveError{ArchiveError::Kind::Name, name.error().message()});
    return std::move(name->text);
}

std::expected<std::string, ArchiveError> read_file_head(const std::string& path, std::uint64_t n) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::unexpected(io_error(errno));
    std::string bytes;
    std::string chunk(static_cast<std::size_t>(std::min<std::uint64_t>(n, 1 << 20)), '\0');
    while (bytes.size() < n) {
        const ssize_t got = ::read(fd, chunk.data(), static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), n - bytes.size())));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int saved = errno;
            ::close(fd);
            return std::unexpected(io_error(saved));
        }
        if (got == 0) break;
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

bool is_archive_extension(std::string_view extension) {
    return extension_in(extension,
                        {"gz", "7z", "xz", "zip", "jar", "rar", "tar", "tgz", "txz", "bz2", "zst", "tbz2", "tzst"});
}

bool is_document_container_extension(std::string_view extension) {
    return extension_in(extension, {"odt", "sxw", "mht", "chm", "ofd", "mhtml", "docx", "epub", "hwpx"});
}

std::expected<ArchiveAdapter, ArchiveError> read_zip_members(const std::string& path, const DecodeOptions& options) {
    std::expected<zip::ZipReader, zip::ZipError> reader = zip::ZipReader::open_file(path);
    if (!reader) return std::unexpected(ArchiveError{ArchiveError::Kind::Zip, std::move(reader.error().message)});
    if (std::expected<void, zip::ZipError> checked = reader->check_local_headers(); !checked)
        return std::unexpected(ArchiveError{ArchiveError::Kind::Zip, std::move(checked.error().message)});
    ArchiveTree tree;
    ArchiveAdapter::ZipBacking backing{std::move(*reader), {}, {}};
    const std::vector<zip::ZipEntry>& entries = backing.reader.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::expected<std::string, ArchiveError> name = decode_entry_name(options, entries[i].raw_name);
        if (!name) return std::unexpected(std::move(name.error()));
        if (entries[i].is_directory()) {
            tree.ensure_dir(*name);
            continue;
        }
        tree.add_file(*name, backing.member_names.size(), entries[i].size, entries[i].compressed);
        backing.member_names.push_back(std::move(*name));
        backing.zip_indexes.push_back(i);
    }
    const std::size_t members = backing.member_names.size();
    ArchiveContents contents{std::move(tree).take(), std::vector<std::optional<std::string>>(members),
                             std::vector<std::optional<MemberDecoding>>(members)};
    return ArchiveAdapter(std::move(contents), options, std::move(backing));
}

std::expected<ArchiveAdapter, ArchiveError> open_archive_bounded(const std::string& path,
                                                                  const DecodeOptions& options, std::uint64_t bound) {
    std::expected<std::string, ArchiveError> two = read_file_head(path, 2);
    if (!two) return std::unexpected(std::move(two.error()));
    if (*two == "\x1F\x8B") return read_tar_members(path, TarCompression::Gzip, options, bound);
    if (*two == "PK") return read_zip_members(path, options);
    std::expected<std::string, ArchiveError> six = read_file_head(path, 6);
    if (!six) return std::unexpected(std::move(six.error()));
    const std::string_view head = *six;
    if (head == std::string_view("\xFD" "7zXZ\0", 6)) return read_tar_members(path, TarCompression::Xz, options, bound);
    if (head.starts_with("BZh")) return read_tar_members(path, TarCompression::Bzip2, options, bound);
    if (head.starts_with("\x28\xB5\x2F\xFD")) return read_tar_members(path, TarCompression::Zstd, options, bound);
    if (head == "7z\xBC\xAF\x27\x1C") return read_7z_members(path, options, bound);
    if (head.starts_with("ITSF")) return read_chm_members(path, options, bound);
    if (head.starts_with("Rar!\x1A")) return read_rar_members(path, options, bound);
    const std::optional<std::string_view> extension = path_extension(path);
    if (extension && *extension == "tar") return read_tar_members(path, TarCompression::Plain, options, bound);
    if (extension && extension_in(*extension, {"mht", "mhtml"})) return read_mhtml_members(path, options);
    std::expected<bool, ArchiveError> mime = looks_like_mhtml(path);
    if (!mime) return std::unexpected(std::move(mime.error()));
    if (*mime) return read_mhtml_members(path, options);
    return std::unexpected(ArchiveError{ArchiveError::Kind::Format, {}});
}

std::expected<ArchiveAdapter, ArchiveError> open_archive(const std::string& path, const DecodeOptions& options) {
    return open_archive_bounded(path, options, ARCHIVE_MEMORY_BOUND);
}

}  // namespace tolvo
