// A saved web page (one MIME message) opened as an archive of its parts.
#include "core/text/ascii_case.h"
#include "files/archive/mime.h"
#include "files/archive/readers.h"

namespace tolvo {

namespace {

bool header_like(std::string_view line) {
    if (line.starts_with("From ")) return true;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    for (char c : line.substr(0, colon))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

bool starts_with_lower(std::string_view line, std::string_view prefix) {
    return ascii_lower(line.substr(0, prefix.size())) == prefix;
}

}  // namespace

std::expected<bool, ArchiveError> looks_like_mhtml(const std::string& path) {
    std::expected<std::string, ArchiveError> head = read_file_head(path, 512);
    if (!head) return std::unexpected(std::move(head.error()));
    const std::string text = lossy_utf8(*head);
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size() && lines.size() < 8) {
        const std::size_t nl = text.find('\n', at);
        std::string_view line = std::string_view(text).substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (nl != std::string::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (nl == std::string::npos && line.empty()) break;
        lines.push_back(line);
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    if (lines.empty() || !header_like(lines.front())) return false;
    for (std::string_view line : lines)
        if (starts_with_lower(line, "mime-version:") || starts_with_lower(line, "content-type:")) return true;
    return false;
}

std::expected<ArchiveAdapter, ArchiveError> read_mhtml_members(const std::string& path, const DecodeOptions& options) {
    std::expected<std::string, ArchiveError> bytes = read_file_head(path, ARCHIVE_MEMORY_BOUND + 1);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (bytes->size() > ARCHIVE_MEMORY_BOUND)
        return std::unexpected(ArchiveError{ArchiveError::Kind::TooLarge, lossy_utf8(path), ARCHIVE_MEMORY_BOUND});
    std::vector<MimePart> parts;
    parse_mime_entity(*bytes, parts);
    bytes->clear();
    if (parts.empty()) return std::unexpected(ArchiveError{ArchiveError::Kind::Format, {}});
    MemoryMembers members(options);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string name = mhtml_part_name(parts[i], i);
        const std::optional<std::string_view> charset =
            parts[i].charset ? std::optional<std::string_view>(*parts[i].charset) : std::nullopt;
        std::expected<DecodedSource, SourceDecodeError> decoded =
            decode_member(options, name, parts[i].body, charset, std::nullopt);
        members.add_decoded(name, decoded ? std::optional<DecodedSource>(std::move(*decoded)) : std::nullopt,
                            parts[i].body.size());
        parts[i].body.clear();
        parts[i].body.shrink_to_fit();
    }
    return ArchiveAdapter(std::move(members).finish(), options);
}

}  // namespace tolvo
