#include "formats/cfb/compound_file.h"

#include <utility>

#include "core/text/ascii_case.h"
#include "formats/cfb/little_endian.h"
#include "formats/cfb/utf16.h"

namespace tolvo::cfb {

namespace {

constexpr std::uint32_t kMaxRegular = 0xFFFFFFFA;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kEntrySize = 128;
constexpr std::size_t kHeaderDifat = 109;
// Real documents nest storages a few levels deep; a deeper tree is damage
// whose paths alone would grow with the square of its depth.
constexpr std::size_t kMaxDepth = 64;

CfbError fail(std::string message) { return CfbError{std::move(message)}; }

std::string sector_text(std::uint64_t sector) { return std::to_string(sector); }

struct RawEntry {
    std::string name;
    std::uint8_t type = 0;
    std::uint32_t left = kNoEntry;
    std::uint32_t right = kNoEntry;
    std::uint32_t child = kNoEntry;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
};

std::string entry_name(std::string_view raw) {
    const std::uint32_t length = le_u16(raw, 64);
    std::size_t units = std::min<std::size_t>(length / 2, 32);
    while (units > 0 && le_u16(raw, 2 * (units - 1)) == 0) --units;
    return utf16le_text(raw.substr(0, 2 * units));
}

// The siblings of one storage in the directory's order (an in-order walk of
// its tree), each entry taken only once in the whole directory.
std::vector<std::uint32_t> siblings_in_order(const std::vector<RawEntry>& raw, std::uint32_t top,
                                             std::vector<bool>& seen) {
    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> stack;
    auto descend_left = [&](std::uint32_t id) {
        while (id < raw.size() && !seen[id]) {
            seen[id] = true;
            stack.push_back(id);
            id = raw[id].left;
        }
    };
    descend_left(top);
    while (!stack.empty()) {
        const std::uint32_t id = stack.back();
        stack.pop_back();
        order.push_back(id);
        descend_left(raw[id].right);
    }
    return order;
}

}  // namespace

bool has_cfb_signature(std::string_view bytes) { return bytes.size() >= 8 && bytes.starts_with(kCfbSignature); }

std::expected<CompoundFile, CfbError> CompoundFile::open(std::string_view bytes) {
    if (!bytes.starts_with(kCfbSignature)) return std::unexpected(fail("no compound-file signature"));
    if (bytes.size() < kHeaderSize) return std::unexpected(fail("the header is cut short"));
    if (le_u16(bytes, 28) != 0xFFFE) return std::unexpected(fail("the byte-order mark is not 0xFFFE"));
    CompoundFile file;
    file.bytes_ = bytes;
    const std::uint32_t major = le_u16(bytes, 26);
    file.sector_shift_ = le_u16(bytes, 30);
    if (!((major == 3 && file.sector_shift_ == 9) || (major == 4 && file.sector_shift_ == 12)))
        return std::unexpected(fail("version " + std::to_string(major) + " with sectors of 2^" +
                                    std::to_string(file.sector_shift_) + " bytes is not a known layout"));
    file.mini_shift_ = le_u16(bytes, 32);
    if (file.mini_shift_ != 6) return std::unexpected(fail("mini sectors are not 64 bytes"));
    const std::uint64_t sector_size = std::uint64_t{1} << file.sector_shift_;
    file.sector_count_ = bytes.size() <= sector_size ? 0 : (bytes.size() - sector_size + sector_size - 1) / sector_size;
    file.first_directory_ = le_u32(bytes, 48);
    file.mini_cutoff_ = le_u32(bytes, 56);
    file.first_mini_fat_ = le_u32(bytes, 60);
    if (auto loaded = file.load_fat(); !loaded) return std::unexpected(std::move(loaded.error()));
    if (auto loaded = file.load_directory(); !loaded) return std::unexpected(std::move(loaded.error()));
    return file;
}

std::expected<void, CfbError> CompoundFile::load_fat() {
    const std::uint64_t sector_size = std::uint64_t{1} << sector_shift_;
    const std::uint32_t declared = le_u32(bytes_, 44);
    std::vector<std::uint32_t> fat_sectors;
    // Entries past the file's own sectors describe nothing, so the FAT is
    // read only as far as the sectors go, however many a header claims.
    const std::uint64_t wanted = sector_count_ == 0 ? 0 : (sector_count_ * 4 + sector_size - 1) / sector_size;
    auto take = [&](std::uint32_t id) -> std::expected<bool, CfbError> {
        if (fat_sectors.size() >= declared || fat_sectors.size() >= wanted) return false;
        if (id > kMaxRegular) return true;
        if (id >= sector_count_) return std::unexpected(fail("FAT sector " + sector_text(id) + " is past the end of the file"));
        fat_sectors.push_back(id);
        return true;
    };
    for (std::size_t i = 0; i < kHeaderDifat; ++i) {
        std::expected<bool, CfbError> more = take(le_u32(bytes_, 76 + 4 * i));
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
    }
    std::uint32_t difat = le_u32(bytes_, 68);
    const std::uint64_t per_sector = sector_size / 4 - 1;
    for (std::uint64_t steps = 0; difat <= kMaxRegular && fat_sectors.size() < declared && fat_sectors.size() < wanted;
         ++steps) {
        if (difat >= sector_count_) return std::unexpected(fail("DIFAT sector " + sector_text(difat) + " is past the end of the file"));
        if (steps >= sector_count_) return std::unexpected(fail("the DIFAT chain loops"));
        const std::string_view sector = cut(bytes_, (std::uint64_t{difat} + 1) << sector_shift_, sector_size);
        for (std::uint64_t i = 0; i < per_sector; ++i) {
            std::expected<bool, CfbError> more = take(le_u32(sector, 4 * i));
            if (!more) return std::unexpected(std::move(more.error()));
            if (!*more) break;
        }
        difat = le_u32(sector, 4 * per_sector);
        if (sector.size() < sector_size) break;
    }
    for (std::uint32_t id : fat_sectors) {
        const std::string_view sector = cut(bytes_, (std::uint64_t{id} + 1) << sector_shift_, sector_size);
        for (std::size_t i = 0; i + 4 <= sector.size() && fat_.size() < sector_count_; i += 4)
            fat_.push_back(le_u32(sector, i));
    }
    return {};
}

std::expected<std::string, CfbError> CompoundFile::read_regular(std::uint32_t start, std::uint64_t size) const {
    const std::uint64_t sector_size = std::uint64_t{1} << sector_shift_;
    std::string out;
    std::vector<bool> seen(sector_count_, false);
    std::uint32_t current = start;
    while (out.size() < size && current != kEndOfChain) {
        if (current > kMaxRegular) break;
        if (current >= sector_count_)
            return std::unexpected(fail("a chain reaches sector " + sector_text(current) + ", past the end of the file"));
        if (seen[current]) return std::unexpected(fail("a sector chain loops"));
        seen[current] = true;
        const std::string_view sector = cut(bytes_, (std::uint64_t{current} + 1) << sector_shift_, sector_size);
        out.append(sector.substr(0, std::min<std::uint64_t>(sector.size(), size - out.size())));
        current = current < fat_.size() ? fat_[current] : kEndOfChain;
    }
    return out;
}

std::expected<std::string, CfbError> CompoundFile::read_chain(std::uint32_t start, std::uint64_t size, bool mini) const {
    if (!mini) return read_regular(start, size);
    const std::uint64_t mini_size = std::uint64_t{1} << mini_shift_;
    const std::uint64_t mini_count = (mini_stream_.size() + mini_size - 1) / mini_size;
    std::string out;
    std::vector<bool> seen(mini_count, false);
    std::uint32_t current = start;
    while (out.size() < size && current != kEndOfChain) {
        if (current > kMaxRegular) break;
        if (current >= mini_count)
            return std::unexpected(fail("a chain reaches mini sector " + sector_text(current) + ", past the end of the mini stream"));
        if (seen[current]) return std::unexpected(fail("a mini sector chain loops"));
        seen[current] = true;
        const std::string_view sector = cut(mini_stream_, std::uint64_t{current} << mini_shift_, mini_size);
        out.append(sector.substr(0, std::min<std::uint64_t>(sector.size(), size - out.size())));
        current = current < mini_fat_.size() ? mini_fat_[current] : kEndOfChain;
    }
    return out;
}

std::expected<void, CfbError> CompoundFile::load_directory() {
    std::expected<std::string, CfbError> directory = read_regular(first_directory_, bytes_.size());
    if (!directory) return std::unexpected(std::move(directory.error()));
    const bool v3 = sector_shift_ == 9;
    std::vector<RawEntry> raw;
    for (std::size_t at = 0; at + kEntrySize <= directory->size(); at += kEntrySize) {
        const std::string_view record = std::string_view(*directory).substr(at, kEntrySize);
        RawEntry entry;
        entry.name = entry_name(record);
        entry.type = static_cast<std::uint8_t>(le_u8(record, 66));
        entry.left = le_u32(record, 68);
        entry.right = le_u32(record, 72);
        entry.child = le_u32(record, 76);
        entry.start = le_u32(record, 116);
        entry.size = v3 ? le_u32(record, 120) : le_u64(record, 120);
        raw.push_back(std::move(entry));
    }
    if (raw.empty() || raw[0].type != 5) return std::unexpected(fail("the directory has no root entry"));

    std::expected<std::string, CfbError> mini = read_regular(raw[0].start, raw[0].size);
    if (!mini) return std::unexpected(std::move(mini.error()));
    mini_stream_ = std::move(*mini);
    std::expected<std::string, CfbError> mini_fat = read_regular(first_mini_fat_, bytes_.size());
    if (!mini_fat) return std::unexpected(std::move(mini_fat.error()));
    const std::uint64_t mini_count = (mini_stream_.size() + 63) / 64;
    for (std::size_t i = 0; i + 4 <= mini_fat->size() && mini_fat_.size() < mini_count; i += 4)
        mini_fat_.push_back(le_u32(*mini_fat, i));

    struct Frame {
        std::string prefix;
        std::vector<std::uint32_t> ids;
        std::size_t next = 0;
    };
    std::vector<bool> seen(raw.size(), false);
    seen[0] = true;
    std::vector<Frame> stack;
    stack.push_back(Frame{"/", siblings_in_order(raw, raw[0].child, seen)});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.ids.size()) {
            stack.pop_back();
            continue;
        }
        const RawEntry& entry = raw[frame.ids[frame.next++]];
        if (entry.type != 1 && entry.type != 2) continue;
        std::string path = frame.prefix + entry.name;
        const bool storage = entry.type == 1;
        entries_.push_back(CfbEntry{path, storage ? EntryKind::Storage : EntryKind::Stream, entry.start, entry.size});
        if (storage && stack.size() < kMaxDepth) {
            std::vector<std::uint32_t> ids = siblings_in_order(raw, entry.child, seen);
            stack.push_back(Frame{std::move(path) + "/", std::move(ids)});
        }
    }
    return {};
}

std::expected<std::string, CfbError> CompoundFile::read(std::string_view path) const {
    for (const CfbEntry& entry : entries_) {
        if (entry.kind != EntryKind::Stream || !ascii_equal_ignoring_case(entry.path, path)) continue;
        return read_chain(entry.start, entry.size, entry.size < mini_cutoff_);
    }
    return std::unexpected(fail("no stream " + std::string(path)));
}

}  // namespace tolvo::cfb
