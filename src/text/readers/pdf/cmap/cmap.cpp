#include "text/readers/pdf/cmap/cmap.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "unicode/utf8_text.h"

namespace tolvo::pdftext {

namespace {

std::optional<int> hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// Two characters as a hexadecimal number; a leading "+" reads as a sign.
std::optional<unsigned char> hex_pair(char first, char second) {
    const std::optional<int> low = hex_digit(second);
    if (!low) return std::nullopt;
    if (first == '+') return static_cast<unsigned char>(*low);
    const std::optional<int> high = hex_digit(first);
    if (!high) return std::nullopt;
    return static_cast<unsigned char>(*high * 16 + *low);
}

// The byte groups written between "<" and ">" on one line.
std::vector<std::string> hex_groups(std::string_view line) {
    std::vector<std::string> groups;
    std::size_t at = line.find('<');
    while (at != std::string_view::npos) {
        const std::size_t start = at + 1;
        const std::size_t next = line.find('<', start);
        std::string_view part = line.substr(start, next == std::string_view::npos ? line.size() - start : next - start);
        part = part.substr(0, part.find('>'));
        if (!part.empty()) {
            std::string bytes;
            for (std::size_t k = 0; k + 1 < part.size(); k += 2)
                if (std::optional<unsigned char> byte = hex_pair(part[k], part[k + 1])) bytes.push_back(static_cast<char>(*byte));
            groups.push_back(std::move(bytes));
        }
        at = next;
    }
    return groups;
}

// The text between each `begin` and the next `end` (to the end of the text
// when there is none), cut into lines.
template <class Use>
void each_section_line(std::string_view text, std::string_view begin, std::string_view end, Use use) {
    std::size_t at = text.find(begin);
    while (at != std::string_view::npos) {
        const std::size_t start = at + begin.size();
        const std::size_t next = text.find(begin, start);
        std::string_view section =
            text.substr(start, next == std::string_view::npos ? text.size() - start : next - start);
        section = section.substr(0, section.find(end));
        while (true) {
            const std::size_t feed = section.find('\n');
            std::string_view line = section.substr(0, feed);
            if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
            use(line);
            if (feed == std::string_view::npos) break;
            section.remove_prefix(feed + 1);
        }
        at = next;
    }
}

std::uint32_t big_endian(const std::string& bytes) {
    std::uint32_t value = 0;
    for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

// A full table takes no new codes; known ones are still replaced.
void put(CMapTable& table, std::string code, std::string text) {
    auto found = table.codes.find(code);
    if (found != table.codes.end()) {
        found->second = std::move(text);
    } else if (table.codes.size() < kCMapEntryLimit) {
        table.codes.emplace(std::move(code), std::move(text));
    }
}

void bfrange_line(CMapTable& table, std::string_view line) {
    const std::vector<std::string> groups = hex_groups(line);
    if (groups.size() != 3) return;
    const std::string& lo = groups[0];
    const std::string& hi = groups[1];
    const std::string& dst = groups[2];
    if (lo.size() >= 3 || lo.size() != hi.size()) return;
    if (lo.size() > table.width) table.width = lo.size();
    const std::uint32_t first = big_endian(lo);
    const std::uint32_t last = big_endian(hi);
    if (first > last || table.codes.size() >= kCMapEntryLimit) return;
    const std::uint32_t base = big_endian(dst);
    for (std::uint32_t code = first; code <= last; ++code) {
        const std::uint32_t k = code - first;
        std::string key;
        if (lo.size() == 1) {
            key.push_back(static_cast<char>(code));
        } else {
            key.push_back(static_cast<char>(code >> 8));
            key.push_back(static_cast<char>(code & 0xFF));
        }
        std::string value;
        if (dst.size() < 3) {
            const std::uint32_t unit = (base + k) & 0xFFFF;
            value.push_back(static_cast<char>(unit >> 8));
            value.push_back(static_cast<char>(unit & 0xFF));
        } else {
            value = dst;
            value.back() = static_cast<char>((static_cast<unsigned char>(value.back()) + k) & 0xFF);
        }
        put(table, std::move(key), utf16be_text(value));
    }
}

}  // namespace

std::string utf16be_text(std::string_view bytes) {
    std::string out;
    const std::size_t units = bytes.size() / 2;
    auto unit_at = [&](std::size_t k) {
        return static_cast<std::uint32_t>((static_cast<unsigned char>(bytes[2 * k]) << 8) |
                                          static_cast<unsigned char>(bytes[2 * k + 1]));
    };
    for (std::size_t k = 0; k < units; ++k) {
        const std::uint32_t unit = unit_at(k);
        if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < units) {
            const std::uint32_t low = unit_at(k + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++k;
                continue;
            }
        }
        append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
    return out;
}

CMapTable parse_to_unicode_cmap(std::string_view text) {
    CMapTable table;
    each_section_line(text, "beginbfchar", "endbfchar", [&](std::string_view line) {
        std::vector<std::string> groups = hex_groups(line);
        if (groups.size() != 2) return;
        if (groups[0].size() > table.width) table.width = groups[0].size();
        put(table, std::move(groups[0]), utf16be_text(groups[1]));
    });
    each_section_line(text, "beginbfrange", "endbfrange", [&](std::string_view line) { bfrange_line(table, line); });
    return table;
}

}  // namespace tolvo::pdftext
