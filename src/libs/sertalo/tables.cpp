#include "libs/sertalo/tables.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "libs/sertalo/embedded.h"
#include "libs/sertalo/text.h"

namespace tolvo::sertalo {

static_assert(std::endian::native == std::endian::little, "the tables are read as little-endian words");

namespace {

constexpr std::size_t kHeader = 48;
constexpr std::size_t kPagesStart = kHeader + 8192;  // 8,240

std::uint32_t u32_at(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
std::uint16_t u16_at(const unsigned char* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

CollatorError data_error(std::string message) {
    CollatorError e;
    e.kind = CollatorError::Kind::Data;
    e.text = std::move(message);
    return e;
}

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        if (next_forward(s, i) == 0xFFFD && !(i - at == 3 && s.substr(at, 3) == "\xEF\xBF\xBD")) return false;
    }
    return true;
}

[[noreturn]] void out_of_table() { throw std::logic_error("collation base table read outside its bytes"); }

}  // namespace

int significant_bytes(std::uint32_t primary) {
    if (primary == 0) return 0;
    return 4 - std::countr_zero(primary) / 8;
}

namespace {

struct CodeRange {
    std::uint32_t first, last;
};

// The unified ideographs of the CJK Unified Ideographs and CJK Compatibility Ideographs blocks,
// and every other unified ideograph (the extensions), as Unicode 17 lists them.
constexpr CodeRange kCoreHan[] = {{0x4E00, 0x9FFF}, {0xFA0E, 0xFA0F}, {0xFA11, 0xFA11}, {0xFA13, 0xFA14},
                                  {0xFA1F, 0xFA1F}, {0xFA21, 0xFA21}, {0xFA23, 0xFA24}, {0xFA27, 0xFA29}};
constexpr CodeRange kOtherHan[] = {{0x3400, 0x4DBF},   {0x20000, 0x2A6DF}, {0x2A700, 0x2B81D},
                                   {0x2B820, 0x2CEAD}, {0x2CEB0, 0x2EBE0}, {0x2EBF0, 0x2EE5D},
                                   {0x30000, 0x3134A}, {0x31350, 0x323AF}, {0x323B0, 0x33479}};

template <std::size_t N>
bool in_ranges(const CodeRange (&ranges)[N], std::uint32_t cp) {
    for (const CodeRange& r : ranges)
        if (cp >= r.first && cp <= r.last) return true;
    return false;
}

// Where a code point without entries stands among them: core Han first, then the other unified
// ideographs, then everything else, each group by code point (the implicit weights of UTS #10,
// bases FB40, FB80 and FBC0). Core Han takes the places below kOtherStart (the URO from 0, the
// compatibility ideographs after it), the extensions kOtherStart + cp (all below U+40000), the
// rest kRestStart + cp: the largest place, kRestStart + U+10FFFF, still has lead byte E2.
constexpr std::uint32_t kCompatStart = 0x9FFF - 0x4E00 + 1;
constexpr std::uint32_t kOtherStart = kCompatStart + (0xFA29 - 0xFA0E + 1);
constexpr std::uint32_t kRestStart = kOtherStart + 0x40000;

std::uint32_t implicit_place(std::uint32_t cp) {
    if (in_ranges(kCoreHan, cp)) return cp <= 0x9FFF ? cp - 0x4E00 : kCompatStart + (cp - 0xFA0E);
    if (in_ranges(kOtherHan, cp)) return kOtherStart + cp;
    return kRestStart + cp;
}

std::uint32_t implicit_primary(std::uint32_t cp) {
    const std::uint32_t place = implicit_place(cp);
    return ((0xE0u + (place >> 19)) << 24) | ((0x02u + ((place >> 12) & 0x7F)) << 16) |
           ((0x02u + ((place >> 5) & 0x7F)) << 8) | (0x02u + (place & 0x1F));
}

// The table writes the elements of characters that sort with an ideograph (radicals,
// compatibility ideographs) with that ideograph's code point in the implicit form, rising with
// the code point: such a primary is placed again as the ideograph's own implicit one is.
std::uint64_t placed_table_element(std::uint64_t v) {
    const auto byte = [v](int k) { return static_cast<std::uint32_t>((v >> (56 - 8 * k)) & 0xFF); };
    if (byte(0) < 0xE0 || byte(0) > 0xE2) return v;
    if (byte(1) < 0x02 || byte(1) > 0x81 || byte(2) < 0x02 || byte(2) > 0x81 || byte(3) < 0x02 || byte(3) > 0x21)
        return v;
    const std::uint32_t cp =
        ((byte(0) - 0xE0) << 19) | ((byte(1) - 0x02) << 12) | ((byte(2) - 0x02) << 5) | (byte(3) - 0x02);
    if (cp > 0x10FFFF) return v;
    return (std::uint64_t{implicit_primary(cp)} << 32) | (v & 0xFFFFFFFFu);
}

}  // namespace

CollationElement ElementRun::operator[](std::size_t i) const {
    std::uint64_t v;
    std::memcpy(&v, bytes + 8 * i, 8);
    return placed_table_element(v);
}

bool BaseTable::lookup(std::uint32_t cp, ElementRun& run) const {
    std::uint32_t word = 0xFFFFFFFFu;
    if (cp <= 0x3FFFF) {
        const std::uint16_t page = u16_at(data + kHeader + 2 * (cp >> 6));
        if (page == 0xFFFF) return false;
        const std::size_t at = kPagesStart + 256 * std::size_t{page} + 4 * (cp & 63);
        if (at + 4 > size) out_of_table();
        word = u32_at(data + at);
    } else {
        std::size_t lo = 0, hi = supplement_count;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            const std::uint32_t key = u32_at(data + supplement_offset + 8 * mid);
            if (key == cp) {
                word = u32_at(data + supplement_offset + 8 * mid + 4);
                break;
            }
            if (key < cp) lo = mid + 1;
            else hi = mid;
        }
    }
    if (word == 0xFFFFFFFFu) return false;
    const std::size_t first = word >> 5;
    const std::uint32_t count = word & 31;
    const std::size_t at = element_offset + 8 * first;
    if (at + 8 * std::size_t{count} > size || at < element_offset) out_of_table();
    run.bytes = data + at;
    run.count = count;
    return true;
}

std::uint32_t FoldTable::search(std::uint32_t cp) const {
    std::size_t lo = 0, hi = count;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const std::uint32_t key = u32_at(pairs + 8 * mid);
        if (key == cp) {
            const std::uint32_t to = u32_at(pairs + 8 * mid + 4);
            return (to <= 0x10FFFF && (to < 0xD800 || to > 0xDFFF)) ? to : cp;
        }
        if (key < cp) lo = mid + 1;
        else hi = mid;
    }
    return cp;
}

std::expected<BaseTable, CollatorError> parse_base_table(std::span<const unsigned char> bytes) {
    const unsigned char* d = bytes.data();
    const std::size_t n = bytes.size();
    if (n <= kPagesStart - 1 || std::memcmp(d, "SRTB", 4) != 0)
        return std::unexpected(data_error("base table: bad magic or truncated header"));
    if (u32_at(d + 4) != 1) return std::unexpected(data_error("base table: unsupported version"));
    BaseTable t;
    const std::uint64_t pages = u32_at(d + 20);
    t.element_count = u32_at(d + 24);
    t.supplement_count = u32_at(d + 28);
    const std::uint32_t group_count = u32_at(d + 32);
    t.implicit_base = u32_at(d + 36);
    const std::uint64_t e = kPagesStart + 256 * pages;
    const std::uint64_t s = e + 8 * std::uint64_t{t.element_count};
    const std::uint64_t g = s + 8 * std::uint64_t{t.supplement_count};
    if (n < g) return std::unexpected(data_error("base table: truncated body"));
    std::size_t p = g;
    for (std::uint32_t k = 0; k < group_count; ++k) {
        if (n - p < 6) return std::unexpected(data_error("base table: truncated groups section"));
        const std::size_t len = d[p + 5];
        if (n - p < 6 + len) return std::unexpected(data_error("base table: truncated group name"));
        std::string name(reinterpret_cast<const char*>(d + p + 6), len);
        if (!valid_utf8(name)) return std::unexpected(data_error("base table: group name is not UTF-8"));
        t.groups.push_back({std::move(name), u32_at(d + p), d[p + 4] != 0});
        p += 6 + len;
    }
    t.data = d;
    t.size = n;
    t.element_offset = e;
    t.supplement_offset = s;
    return t;
}

std::expected<FoldTable, CollatorError> parse_fold_table(std::span<const unsigned char> bytes) {
    const unsigned char* d = bytes.data();
    const std::size_t n = bytes.size();
    if (n < 12 || std::memcmp(d, "SRTF", 4) != 0)
        return std::unexpected(data_error("fold table: bad magic or truncated header"));
    if (u32_at(d + 4) != 1) return std::unexpected(data_error("fold table: unsupported version"));
    const std::uint32_t count = u32_at(d + 8);
    if (n < 12 + 8 * std::uint64_t{count}) return std::unexpected(data_error("fold table: truncated body"));
    FoldTable t{d + 12, 8 * std::size_t{count}, count, {}};
    for (std::uint32_t cp = 0; cp < FoldTable::kDirect; ++cp) t.direct[cp] = t.search(cp);
    return t;
}

const BaseTable& base_table() {
    static const BaseTable table = [] {
        auto parsed = parse_base_table(embedded_base_bytes());
        if (!parsed) throw std::logic_error("embedded base.bin is invalid: " + debug_text(parsed.error()));
        return std::move(*parsed);
    }();
    return table;
}

const FoldTable& fold_table() {
    static const FoldTable table = [] {
        auto parsed = parse_fold_table(embedded_fold_bytes());
        if (!parsed) throw std::logic_error("embedded fold.bin is invalid: " + debug_text(parsed.error()));
        return *parsed;
    }();
    return table;
}

CollationElement implicit_element(std::uint32_t cp) { return make_element(implicit_primary(cp), 0x0500, 0x05); }

std::expected<ReorderMap, TailoringError> build_reorder_map(const BaseTable& base,
                                                            const std::vector<std::string>& codes) {
    struct Block {
        std::size_t first_group = 0, end_group = 0;
        int lead = 0, span = 0;
        bool special = false;
    };
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < base.groups.size(); ++i) {
        if (i == 0 || base.groups[i].starts_lead_byte) {
            blocks.push_back({i, i + 1, static_cast<int>(base.groups[i].first_primary >> 24), 0, false});
        } else {
            blocks.back().end_group = i + 1;
        }
    }
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const int next = b + 1 < blocks.size() ? blocks[b + 1].lead : static_cast<int>(base.implicit_base >> 24);
        blocks[b].span = std::max(0, next - blocks[b].lead);
        for (std::size_t g = blocks[b].first_group; g < blocks[b].end_group; ++g) {
            const std::string& name = base.groups[g].name;
            if (name == "space" || name == "punct" || name == "symbol" || name == "currency" || name == "digit")
                blocks[b].special = true;
        }
    }
    const auto block_of = [&](const std::string& code) -> std::ptrdiff_t {
        for (std::size_t b = 0; b < blocks.size(); ++b)
            for (std::size_t g = blocks[b].first_group; g < blocks[b].end_group; ++g)
                if (base.groups[g].name == code) return static_cast<std::ptrdiff_t>(b);
        return -1;
    };
    std::vector<std::ptrdiff_t> resolved;
    std::vector<bool> named(blocks.size(), false);
    for (const std::string& code : codes) {
        if (code == "others") {
            resolved.push_back(-1);
            continue;
        }
        if (code == "Hani" || code == "Hang") return std::unexpected(TailoringError::unsupported_reorder_group(code));
        const std::ptrdiff_t b = block_of(code);
        if (b < 0) return std::unexpected(TailoringError::unknown_reorder_group(code));
        resolved.push_back(b);
        named[static_cast<std::size_t>(b)] = true;
    }
    std::vector<std::size_t> order;
    std::vector<bool> placed(blocks.size(), false);
    const auto place = [&](std::size_t b) {
        if (!placed[b]) {
            placed[b] = true;
            order.push_back(b);
        }
    };
    for (std::size_t b = 0; b < blocks.size(); ++b)
        if (blocks[b].special && !named[b]) place(b);
    for (std::ptrdiff_t r : resolved) {
        if (r >= 0) {
            place(static_cast<std::size_t>(r));
            continue;
        }
        for (std::size_t b = 0; b < blocks.size(); ++b)
            if (!blocks[b].special && !named[b]) place(b);
    }
    for (std::size_t b = 0; b < blocks.size(); ++b) place(b);

    ReorderMap map;
    for (int b = 0; b < 256; ++b) map[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
    int next = blocks.empty() ? 0 : blocks.front().lead;
    for (std::size_t b : order) {
        for (int k = 0; k < blocks[b].span; ++k) {
            const int from = blocks[b].lead + k;
            const int to = next + k;
            if (from < 256 && to < 256) map[static_cast<std::size_t>(from)] = static_cast<std::uint8_t>(to);
        }
        next += blocks[b].span;
    }
    return map;
}

}  // namespace tolvo::sertalo
