// A check of a compiled help file's directory before libchm walks it: its
// walks follow block numbers from the file without noticing a cycle, so a
// listing chain that loops, or an index block that leads back up, would
// hold it forever.
#include <set>

#include "files/archive/readers.h"

namespace tolvo {

namespace {

std::optional<std::uint64_t> encint(std::string_view b, std::size_t& at, std::size_t end) {
    std::uint64_t v = 0;
    for (int i = 0; i < 9 && at < end; ++i) {
        const auto byte = static_cast<unsigned char>(b[at++]);
        v = (v << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0) return v;
    }
    return std::nullopt;
}

// Index entries name blocks below their own: the index is written after the
// listing it indexes, so every step of a lookup goes down.
bool index_block_sound(std::string_view block, std::uint64_t number) {
    const std::size_t end = block.size() - std::min<std::size_t>(block.size(), little_endian(block, 4, 4));
    std::size_t at = 8;
    while (at < end) {
        const std::optional<std::uint64_t> length = encint(block, at, end);
        if (!length || *length > end - at) return false;
        at += static_cast<std::size_t>(*length);
        const std::optional<std::uint64_t> child = encint(block, at, end);
        if (!child || *child >= number) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> chm_directory_fault(const std::string& path) {
    std::expected<std::string, ArchiveError> head = read_file_head(path, 0x60);
    if (!head || head->size() < 0x58) return "the header is cut short";
    const std::uint64_t dir_offset = little_endian(*head, 0x48, 8);
    const std::uint64_t dir_length = little_endian(*head, 0x50, 8);
    if (dir_offset > (1ULL << 40) || dir_length > (64ULL << 20)) return "the directory lies outside the file";
    std::expected<std::string, ArchiveError> file = read_file_head(path, dir_offset + dir_length);
    if (!file || file->size() < dir_offset + 0x54) return "the directory lies outside the file";
    const std::string_view dir = std::string_view(*file).substr(static_cast<std::size_t>(dir_offset));
    if (!dir.starts_with("ITSP")) return {};  // libchm refuses it on its own
    const std::uint64_t header = little_endian(dir, 8, 4);
    const std::uint64_t block_length = little_endian(dir, 16, 4);
    const auto head_block = static_cast<std::int32_t>(little_endian(dir, 32, 4));
    const std::uint64_t blocks = little_endian(dir, 44, 4);
    // libchm allocates a block of the declared length before it reads one, so a length no
    // directory of this file can hold is refused whatever the block count says.
    if (block_length < 20 || header > dir.size() || block_length > dir.size()) return "the directory is damaged";
    auto block = [&](std::uint64_t n) -> std::optional<std::string_view> {
        const std::uint64_t at = header + n * block_length;
        if (n >= blocks || at > dir.size() || block_length > dir.size() - at) return std::nullopt;
        return dir.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(block_length));
    };
    for (std::uint64_t n = 0; n < blocks; ++n) {
        const std::optional<std::string_view> b = block(n);
        if (!b) return "the directory is damaged";
        if (b->starts_with("PMGI") && !index_block_sound(*b, n)) return "the directory index loops";
    }
    std::set<std::int64_t> seen;
    for (std::int64_t n = head_block; n != -1;) {
        const std::optional<std::string_view> b = n < 0 ? std::nullopt : block(static_cast<std::uint64_t>(n));
        if (!b || !b->starts_with("PMGL") || !seen.insert(n).second) return "the directory listing loops";
        n = static_cast<std::int32_t>(little_endian(*b, 16, 4));
    }
    return {};
}

}  // namespace tolvo
