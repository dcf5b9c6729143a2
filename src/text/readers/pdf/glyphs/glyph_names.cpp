#include "text/readers/pdf/glyphs/glyph_names.h"

#include <algorithm>
#include <cstdint>

#include "text/readers/pdf/glyphs/glyph_data.h"
#include "unicode/utf8_text.h"

namespace tolvo::pdftext {

namespace {

std::optional<std::uint32_t> upper_hex(std::string_view digits) {
    std::uint32_t value = 0;
    for (char c : digits) {
        if (c >= '0' && c <= '9') {
            value = value * 16 + static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            value = value * 16 + static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
    }
    return value;
}

bool surrogate(std::uint32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

const char* listed(std::string_view component) {
    const glyph_data::GlyphEntry* first = glyph_data::kGlyphList;
    const glyph_data::GlyphEntry* last = first + glyph_data::kGlyphListSize;
    const glyph_data::GlyphEntry* found = std::lower_bound(
        first, last, component, [](const glyph_data::GlyphEntry& entry, std::string_view key) { return entry.name < key; });
    return found != last && found->name == component ? found->text : nullptr;
}

const char* dingbat(std::string_view component) {
    if (component.size() < 2 || component[0] != 'a' || component.size() > 4) return nullptr;
    int number = 0;
    for (char c : component.substr(1)) {
        if (c < '0' || c > '9') return nullptr;
        number = number * 10 + (c - '0');
    }
    const glyph_data::DingbatEntry* first = glyph_data::kDingbats;
    const glyph_data::DingbatEntry* last = first + glyph_data::kDingbatsSize;
    const glyph_data::DingbatEntry* found = std::lower_bound(
        first, last, number, [](const glyph_data::DingbatEntry& entry, int key) { return entry.number < key; });
    return found != last && found->number == number ? found->text : nullptr;
}

// Appends the component's text; false when it reads as nothing.
bool append_component(std::string_view component, bool dingbats, std::string& out) {
    const char* text = dingbats ? dingbat(component) : nullptr;
    if (!text) text = listed(component);
    if (text) {
        out += text;
        return *text != '\0';
    }
    if (component.starts_with("uni") && component.size() > 3 && (component.size() - 3) % 4 == 0) {
        std::string read;
        for (std::size_t at = 3; at < component.size(); at += 4) {
            const std::optional<std::uint32_t> cp = upper_hex(component.substr(at, 4));
            if (!cp || surrogate(*cp)) return false;
            append_utf8(read, *cp);
        }
        out += read;
        return true;
    }
    if (component.starts_with("u") && component.size() >= 5 && component.size() <= 7) {
        const std::optional<std::uint32_t> cp = upper_hex(component.substr(1));
        if (!cp || surrogate(*cp) || *cp > 0x10FFFF) return false;
        append_utf8(out, *cp);
        return true;
    }
    return false;
}

// The letters of the Latin ligatures, as text extraction writes them.
constexpr std::string_view kLigatures[] = {"ff", "fi", "fl", "ffi", "ffl"};

void expand_ligatures(std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const char32_t cp = next_code_point(text, at);
        if (cp >= 0xFB00 && cp <= 0xFB04) {
            out += kLigatures[cp - 0xFB00];
        } else {
            out.append(text, start, at - start);
        }
    }
    text = std::move(out);
}

}  // namespace

std::optional<std::string> glyph_name_text(std::string_view name, bool dingbats) {
    name = name.substr(0, name.find('.'));
    std::string out;
    bool read = false;
    while (true) {
        const std::size_t cut = name.find('_');
        read = append_component(name.substr(0, cut), dingbats, out) || read;
        if (cut == std::string_view::npos) break;
        name.remove_prefix(cut + 1);
    }
    if (!read) return std::nullopt;
    if (out.find("\xEF\xAC") != std::string::npos) expand_ligatures(out);
    return out;
}

}  // namespace tolvo::pdftext
