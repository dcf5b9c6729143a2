#include "libs/vemra/import/xml/entities.h"

#include <cstdint>
#include <optional>

#include "core/text/digit_value.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

// How far after an "&" its ";" is looked for.
constexpr std::size_t kReferenceWindow = 32;

// The character of "#65" or "#x41": one digit at least, a value that fits
// 32 bits and is a scalar value other than 0.
std::optional<char32_t> numeric_reference(std::string_view name) {
    name.remove_prefix(1);
    bool hex = !name.empty() && (name.front() == 'x' || name.front() == 'X');
    if (hex) name.remove_prefix(1);
    if (name.empty()) return std::nullopt;
    const std::uint64_t base = hex ? 16 : 10;
    std::uint64_t value = 0;
    for (char c : name) {
        int digit = digit_value(c, hex);
        if (digit < 0) return std::nullopt;
        value = value * base + static_cast<std::uint64_t>(digit);
        if (value > UINT32_MAX) return std::nullopt;
    }
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(value);
}

std::optional<char32_t> reference_character(std::string_view name) {
    if (name == "lt") return U'<';
    if (name == "gt") return U'>';
    if (name == "amp") return U'&';
    if (name == "quot") return U'"';
    if (name == "apos") return U'\'';
    if (name == "nbsp") return U'\u00A0';
    if (name.starts_with('#')) return numeric_reference(name);
    return std::nullopt;
}

}  // namespace

std::string decode_xml_entities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t amp = text.find('&', at);
        if (amp == std::string_view::npos) break;
        out.append(text.substr(at, amp - at));
        std::size_t semi = text.substr(amp + 1, kReferenceWindow).find(';');
        std::optional<char32_t> decoded;
        if (semi != std::string_view::npos) decoded = reference_character(text.substr(amp + 1, semi));
        if (decoded) {
            append_utf8(out, *decoded);
            at = amp + 1 + semi + 1;
        } else {
            out += '&';
            at = amp + 1;
        }
    }
    out.append(text.substr(at));
    return out;
}

}  // namespace tolvo::vemra
