#include "formats/html/xml_controls.h"

#include <cstdint>

#include "core/text/digit_value.h"

namespace tolvo::html {

namespace {

// The stand-in of U+0080 + k is U+10FF80 + k: these three bytes, then 0x80 + k, which is also
// the control's second byte in UTF-8 (after 0xC2).
constexpr std::string_view kStandIn = "\xF4\x8F\xBE";

bool is_c1_byte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 && b <= 0x9F;
}

// The stand-in or control that starts at `at`, given by its last byte.
std::optional<char> stand_in_at(std::string_view text, std::size_t at) {
    if (text.substr(at, kStandIn.size()) == kStandIn && at + kStandIn.size() < text.size() &&
        is_c1_byte(text[at + kStandIn.size()]))
        return text[at + kStandIn.size()];
    return std::nullopt;
}

// A numeric reference to a C1 control at `at` ("&#151;", "&#x97;"): its length and the
// control's last UTF-8 byte.
std::optional<std::pair<std::size_t, char>> control_reference(std::string_view text, std::size_t at) {
    if (text.substr(at, 2) != "&#") return std::nullopt;
    std::size_t i = at + 2;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    const std::size_t digits = i;
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = digit_value(text[i], hex);
        if (d < 0) break;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        if (value > 0x9F) return std::nullopt;
    }
    if (i == digits || i >= text.size() || text[i] != ';' || value < 0x80) return std::nullopt;
    return std::pair{i + 1 - at, static_cast<char>(value)};
}

}  // namespace

std::optional<std::string> protect_c1_controls(std::string_view text) {
    std::optional<std::string> out;
    std::size_t copied = 0;
    const auto replace = [&](std::size_t at, std::size_t length, char last) {
        if (!out) out.emplace().reserve(text.size() + 16);
        out->append(text.substr(copied, at - copied));
        out->append(kStandIn);
        out->push_back(last);
        copied = at + length;
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\xF4' && stand_in_at(text, at)) return std::nullopt;
        if (c == '\xC2' && at + 1 < text.size() && is_c1_byte(text[at + 1])) {
            replace(at, 2, text[at + 1]);
            ++at;
        } else if (c == '&') {
            if (const auto reference = control_reference(text, at)) {
                replace(at, reference->first, reference->second);
                at += reference->first - 1;
            }
        }
    }
    if (out) out->append(text.substr(copied));
    return out;
}

void append_restoring_c1_controls(std::string& out, std::string_view run) {
    std::size_t copied = 0;
    for (std::size_t at = run.find(kStandIn); at != std::string_view::npos; at = run.find(kStandIn, at + 1)) {
        const std::optional<char> last = stand_in_at(run, at);
        if (!last) continue;
        out.append(run.substr(copied, at - copied));
        out.push_back('\xC2');
        out.push_back(*last);
        copied = at + kStandIn.size() + 1;
    }
    out.append(run.substr(copied));
}

}  // namespace tolvo::html
