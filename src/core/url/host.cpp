// Host parsing of the URL Standard: IPv6 and IPv4 addresses, opaque hosts, and domains mapped
// to ASCII through ICU's UTS #46 processing.
#include <unicode/uidna.h>
#include <unicode/ustring.h>

#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/url/url_parts.h"

namespace tolvo::url {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_forbidden_host_byte(unsigned char c) {
    switch (c) {
        case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
        case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

bool is_forbidden_domain_byte(unsigned char c) {
    return is_forbidden_host_byte(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// The value of one IPv4 part in decimal, octal ("0" prefix) or hex ("0x" prefix); values
// above 2^32 saturate there, which every caller refuses alike.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (char c : part) {
        const int digit = hex_value(c);
        if (digit < 0 || digit >= radix) return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (value > (std::uint64_t{1} << 32)) value = std::uint64_t{1} << 32;
    }
    return value;
}

std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (true) {
        const std::size_t dot = text.find('.', at);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(at));
            return parts;
        }
        parts.push_back(text.substr(at, dot - at));
        at = dot + 1;
    }
}

// Whether the last label (a trailing empty one set aside) is all digits or reads as an IPv4
// number: such a host must be an IPv4 address.
bool ends_in_a_number(std::string_view domain) {
    std::vector<std::string_view> parts = split_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty()) {
        bool digits = true;
        for (char c : last) digits = digits && is_ascii_digit(c);
        if (digits) return true;
    }
    return ipv4_number(last).has_value();
}

const UIDNA* uts46() {
    // Nontransitional processing with the bidi and joiner checks; hyphens, STD3 rules and DNS
    // lengths are not checked, as the URL Standard's domain to ASCII asks.
    static const UIDNA* idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UIDNA* opened = uidna_openUTS46(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
            &status);
        return U_SUCCESS(status) ? opened : nullptr;
    }();
    return idna;
}

// UTS #46 ToASCII of a domain in UTF-8; invalid UTF-8 reads as U+FFFD, which the mapping refuses.
std::optional<std::string> uts46_to_ascii(std::string_view domain) {
    const UIDNA* idna = uts46();
    if (!idna || domain.size() > 0x3FFFFFFF) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t units = 0;
    std::vector<UChar> in(domain.size() + 1);
    u_strFromUTF8WithSub(in.data(), static_cast<std::int32_t>(in.size()), &units, domain.data(),
                         static_cast<std::int32_t>(domain.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;
    std::vector<UChar> out(static_cast<std::size_t>(units) * 4 + 64);
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    std::int32_t length = uidna_nameToASCII(idna, in.data(), units, out.data(), static_cast<std::int32_t>(out.size()),
                                            &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        out.resize(static_cast<std::size_t>(length) + 1);
        info = UIDNA_INFO_INITIALIZER;
        length = uidna_nameToASCII(idna, in.data(), units, out.data(), static_cast<std::int32_t>(out.size()), &info,
                                   &status);
    }
    if (U_FAILURE(status)) return std::nullopt;
    constexpr std::uint32_t kNotChecked = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                          UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                          UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    if ((info.errors & ~kNotChecked) != 0) return std::nullopt;
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(length));
    for (std::int32_t i = 0; i < length; ++i) {
        if (out[static_cast<std::size_t>(i)] >= 0x80) return std::nullopt;
        ascii.push_back(static_cast<char>(out[static_cast<std::size_t>(i)]));
    }
    return ascii;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    // An ASCII domain without a Punycode label maps to itself lower-cased: no need for UTS #46.
    bool plain = true;
    for (char c : domain) plain = plain && static_cast<unsigned char>(c) < 0x80;
    if (plain) {
        for (std::string_view label : split_dots(domain))
            if (label.size() >= 4 && (label[0] == 'x' || label[0] == 'X') && (label[1] == 'n' || label[1] == 'N') &&
                label[2] == '-' && label[3] == '-')
                plain = false;
    }
    std::optional<std::string> ascii;
    if (plain) {
        ascii.emplace(domain);
        for (char& c : *ascii)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    } else {
        ascii = uts46_to_ascii(domain);
    }
    if (!ascii || ascii->empty()) return std::nullopt;
    for (char c : *ascii)
        if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return std::nullopt;
    return ascii;
}

std::optional<std::string> opaque_host(std::string_view input) {
    for (char c : input)
        if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return std::nullopt;
    std::string out;
    append_percent_encoded(out, input, EncodeSet::C0Control);
    return out;
}

}  // namespace

std::optional<std::string> parse_ipv4(std::string_view input) {
    std::vector<std::string_view> parts = split_dots(input);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::array<std::uint64_t, 4> numbers{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::optional<std::uint64_t> n = ipv4_number(parts[i]);
        if (!n) return std::nullopt;
        if (i + 1 < parts.size() && *n > 255) return std::nullopt;
        numbers[i] = *n;
    }
    const std::size_t count = parts.size();
    if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
    std::uint64_t address = numbers[count - 1];
    for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>((address >> 24) & 0xFF),
                  static_cast<unsigned>((address >> 16) & 0xFF), static_cast<unsigned>((address >> 8) & 0xFF),
                  static_cast<unsigned>(address & 0xFF));
    return std::string(text);
}

std::optional<std::string> parse_ipv6(std::string_view input) {
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    const std::size_t n = input.size();
    auto at = [&](std::size_t i) { return i < n ? input[i] : '\0'; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (p < n) {
        if (piece == 8) return std::nullopt;
        if (input[p] == ':') {
            if (compress) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        std::uint32_t value = 0;
        std::size_t length = 0;
        while (length < 4 && p < n && hex_value(input[p]) >= 0) {
            value = value * 16 + static_cast<std::uint32_t>(hex_value(input[p]));
            ++p;
            ++length;
        }
        if (at(p) == '.' && p < n) {
            if (length == 0) return std::nullopt;
            p -= length;
            if (piece > 6) return std::nullopt;
            int seen = 0;
            while (p < n) {
                std::optional<std::uint32_t> part;
                if (seen > 0) {
                    if (input[p] == '.' && seen < 4) ++p;
                    else return std::nullopt;
                }
                if (!is_ascii_digit(at(p)) || p >= n) return std::nullopt;
                while (p < n && is_ascii_digit(input[p])) {
                    const std::uint32_t digit = static_cast<std::uint32_t>(input[p] - '0');
                    if (!part) part = digit;
                    else if (*part == 0) return std::nullopt;
                    else part = *part * 10 + digit;
                    if (*part > 255) return std::nullopt;
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
                ++seen;
                if (seen == 2 || seen == 4) ++piece;
            }
            if (seen != 4) return std::nullopt;
            break;
        }
        if (p < n && input[p] == ':') {
            ++p;
            if (p >= n) return std::nullopt;
        } else if (p < n) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    // The first longest run of two or more zero pieces is written "::".
    std::size_t best = 8, best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_length) {
            best = i;
            best_length = j - i;
        }
        i = j;
    }
    std::string out;
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (i == best) {
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(address[i]));
        out += hex;
        if (i != 7) out += ':';
    }
    return out;
}

std::optional<std::string> parse_host(std::string_view input, bool opaque) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return std::nullopt;
        std::optional<std::string> v6 = parse_ipv6(input.substr(1, input.size() - 2));
        if (!v6) return std::nullopt;
        return "[" + *v6 + "]";
    }
    if (opaque) return opaque_host(input);
    std::optional<std::string> ascii = domain_to_ascii(percent_decode(input));
    if (!ascii) return std::nullopt;
    if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

}  // namespace tolvo::url
