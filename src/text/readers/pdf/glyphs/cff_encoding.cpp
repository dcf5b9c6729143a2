#include "text/readers/pdf/glyphs/cff_encoding.h"

#include <cstdint>
#include <vector>

#include "text/readers/pdf/glyphs/glyph_data.h"

namespace tolvo::pdftext {

namespace {

// Reads the big-endian fields of the program, each checked against its end.
class CffData {
public:
    explicit CffData(std::string_view data) : data_(data) {}

    std::optional<std::uint32_t> card(std::size_t at, std::size_t size) const {
        if (size == 0 || size > 4 || at > data_.size() || data_.size() - at < size) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < size; ++k) value = (value << 8) | static_cast<unsigned char>(data_[at + k]);
        return value;
    }

    // An INDEX at `at`: its items, and where the data after it begins.
    struct Index {
        std::vector<std::string_view> items;
        std::size_t end = 0;
    };
    std::optional<Index> index(std::size_t at) const {
        const std::optional<std::uint32_t> count = card(at, 2);
        if (!count) return std::nullopt;
        Index out;
        if (*count == 0) {
            out.end = at + 2;
            return out;
        }
        const std::optional<std::uint32_t> off_size = card(at + 2, 1);
        if (!off_size || *off_size < 1 || *off_size > 4) return std::nullopt;
        const std::size_t offsets = at + 3;
        const std::size_t base = offsets + (std::size_t{*count} + 1) * *off_size - 1;
        std::optional<std::uint32_t> previous = card(offsets, *off_size);
        if (!previous || *previous != 1) return std::nullopt;
        for (std::uint32_t k = 1; k <= *count; ++k) {
            const std::optional<std::uint32_t> next = card(offsets + std::size_t{k} * *off_size, *off_size);
            if (!next || *next < *previous || base + *next > data_.size()) return std::nullopt;
            out.items.push_back(data_.substr(base + *previous, *next - *previous));
            previous = next;
        }
        out.end = base + *previous;
        return out;
    }

private:
    std::string_view data_;
};

struct TopDict {
    std::uint32_t charset = 0;
    std::uint32_t encoding = 0;
    std::optional<std::uint32_t> char_strings;
    bool cid = false;
};

// The operators of the top dictionary that lead to the encoding; none when
// it cannot be read.
std::optional<TopDict> read_top_dict(std::string_view dict) {
    TopDict out;
    std::vector<std::int64_t> operands;
    const CffData data(dict);
    for (std::size_t at = 0; at < dict.size();) {
        const auto b0 = static_cast<unsigned char>(dict[at]);
        if (b0 <= 21) {
            std::uint32_t op = b0;
            ++at;
            if (b0 == 12) {
                const std::optional<std::uint32_t> b1 = data.card(at++, 1);
                if (!b1) return std::nullopt;
                op = 1200 + *b1;
            }
            const bool one = operands.size() == 1 && operands[0] >= 0 && operands[0] <= UINT32_MAX;
            if (op == 15 && one) out.charset = static_cast<std::uint32_t>(operands[0]);
            else if (op == 16 && one) out.encoding = static_cast<std::uint32_t>(operands[0]);
            else if (op == 17 && one) out.char_strings = static_cast<std::uint32_t>(operands[0]);
            else if (op == 1230) out.cid = true;
            operands.clear();
        } else if (b0 == 28 || b0 == 29) {
            const std::size_t size = b0 == 28 ? 2 : 4;
            const std::optional<std::uint32_t> value = data.card(at + 1, size);
            if (!value) return std::nullopt;
            operands.push_back(size == 2 ? static_cast<std::int16_t>(*value) : static_cast<std::int32_t>(*value));
            at += 1 + size;
        } else if (b0 == 30) {
            // A real number, nibble by nibble up to the end nibble; none of the operators read here takes one.
            ++at;
            while (at < dict.size() && (static_cast<unsigned char>(dict[at]) & 0x0F) != 0x0F &&
                   (static_cast<unsigned char>(dict[at]) & 0xF0) != 0xF0)
                ++at;
            if (at >= dict.size()) return std::nullopt;
            ++at;
            operands.push_back(-1);
        } else if (b0 >= 32 && b0 <= 246) {
            operands.push_back(std::int64_t{b0} - 139);
            ++at;
        } else if (b0 >= 247 && b0 <= 254) {
            const std::optional<std::uint32_t> b1 = data.card(at + 1, 1);
            if (!b1) return std::nullopt;
            const std::int64_t magnitude = (std::int64_t{b0 >= 251 ? b0 - 251 : b0 - 247} << 8) + *b1 + 108;
            operands.push_back(b0 >= 251 ? -magnitude : magnitude);
            at += 2;
        } else {
            return std::nullopt;
        }
        if (operands.size() > 48) return std::nullopt;
    }
    return out;
}

// The string ids of the glyphs by glyph number (0 is .notdef).
std::optional<std::vector<std::uint32_t>> read_charset(const CffData& data, std::uint32_t offset, std::size_t glyphs) {
    std::vector<std::uint32_t> sids(glyphs, 0);
    if (offset == 0) {
        // The ISOAdobe charset: glyph k is string k.
        for (std::size_t k = 0; k < glyphs && k < 229; ++k) sids[k] = static_cast<std::uint32_t>(k);
        return sids;
    }
    if (offset <= 2) return std::nullopt;
    const std::optional<std::uint32_t> format = data.card(offset, 1);
    if (!format) return std::nullopt;
    std::size_t at = offset + 1;
    std::size_t gid = 1;
    if (*format == 0) {
        for (; gid < glyphs; ++gid, at += 2) {
            const std::optional<std::uint32_t> sid = data.card(at, 2);
            if (!sid) return std::nullopt;
            sids[gid] = *sid;
        }
        return sids;
    }
    if (*format != 1 && *format != 2) return std::nullopt;
    const std::size_t left_size = *format == 1 ? 1 : 2;
    while (gid < glyphs) {
        const std::optional<std::uint32_t> first = data.card(at, 2);
        const std::optional<std::uint32_t> left = data.card(at + 2, left_size);
        if (!first || !left) return std::nullopt;
        at += 2 + left_size;
        for (std::uint32_t k = 0; k <= *left && gid < glyphs; ++k) sids[gid++] = *first + k;
    }
    return sids;
}

}  // namespace

std::optional<std::array<std::string, 256>> cff_builtin_encoding(std::string_view bytes) {
    const CffData data(bytes);
    const std::optional<std::uint32_t> header_size = data.card(2, 1);
    if (!header_size) return std::nullopt;
    const std::optional<CffData::Index> names = data.index(*header_size);
    if (!names || names->items.empty()) return std::nullopt;
    const std::optional<CffData::Index> tops = data.index(names->end);
    if (!tops || tops->items.empty()) return std::nullopt;
    const std::optional<CffData::Index> strings = data.index(tops->end);
    if (!strings) return std::nullopt;
    const std::optional<TopDict> top = read_top_dict(tops->items[0]);
    if (!top || top->cid || !top->char_strings || top->encoding == 1) return std::nullopt;

    std::array<std::string, 256> out;
    for (std::size_t code = 0; code < 256; ++code)
        if (const char* name = glyph_data::kStandardEncoding[code]) out[code] = name;
    if (top->encoding == 0) return out;

    const std::optional<CffData::Index> char_strings = data.index(*top->char_strings);
    if (!char_strings) return std::nullopt;
    const std::size_t glyphs = char_strings->items.size();
    const std::optional<std::vector<std::uint32_t>> sids = read_charset(data, top->charset, glyphs);
    if (!sids) return std::nullopt;
    auto name_of = [&](std::uint32_t sid) -> std::string {
        if (sid < glyph_data::kCffStandardStringCount) return glyph_data::kCffStandardStrings[sid];
        const std::size_t custom = sid - glyph_data::kCffStandardStringCount;
        return custom < strings->items.size() ? std::string(strings->items[custom]) : std::string();
    };
    auto place = [&](std::uint32_t code, std::uint32_t sid) {
        std::string name = name_of(sid);
        if (code < 256 && !name.empty() && name != ".notdef") out[code] = std::move(name);
    };

    const std::size_t offset = top->encoding;
    const std::optional<std::uint32_t> format = data.card(offset, 1);
    if (!format) return std::nullopt;
    std::size_t at = offset + 1;
    std::size_t gid = 1;
    const std::optional<std::uint32_t> count = data.card(at++, 1);
    if (!count) return std::nullopt;
    if ((*format & 0x7F) == 0) {
        for (std::uint32_t k = 0; k < *count; ++k, ++gid) {
            const std::optional<std::uint32_t> code = data.card(at++, 1);
            if (!code) return std::nullopt;
            if (gid < glyphs) place(*code, (*sids)[gid]);
        }
    } else if ((*format & 0x7F) == 1) {
        for (std::uint32_t k = 0; k < *count; ++k) {
            const std::optional<std::uint32_t> first = data.card(at, 1);
            const std::optional<std::uint32_t> left = data.card(at + 1, 1);
            if (!first || !left) return std::nullopt;
            at += 2;
            for (std::uint32_t j = 0; j <= *left; ++j, ++gid)
                if (gid < glyphs) place(*first + j, (*sids)[gid]);
        }
    } else {
        return std::nullopt;
    }
    if (*format & 0x80) {
        const std::optional<std::uint32_t> supplements = data.card(at++, 1);
        if (!supplements) return std::nullopt;
        for (std::uint32_t k = 0; k < *supplements; ++k, at += 3) {
            const std::optional<std::uint32_t> code = data.card(at, 1);
            const std::optional<std::uint32_t> sid = data.card(at + 1, 2);
            if (!code || !sid) return std::nullopt;
            place(*code, *sid);
        }
    }
    return out;
}

}  // namespace tolvo::pdftext
