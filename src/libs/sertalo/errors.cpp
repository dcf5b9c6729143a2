#include "libs/sertalo/errors.h"

#include <unicode/uchar.h>

#include <initializer_list>
#include <utility>

#include "core/text/utf8.h"
#include "libs/sertalo/text.h"

namespace tolvo::sertalo {

namespace {

bool printable(std::uint32_t cp) {
    if (cp == 0x20) return true;
    const std::int8_t type = u_charType(static_cast<UChar32>(cp));
    switch (type) {
        case U_CONTROL_CHAR: case U_FORMAT_CHAR: case U_SURROGATE: case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED: case U_SPACE_SEPARATOR: case U_LINE_SEPARATOR: case U_PARAGRAPH_SEPARATOR:
            return false;
        default:
            return true;
    }
}

void append_escaped(std::string& out, std::uint32_t cp, char quote) {
    if (cp == static_cast<unsigned char>(quote) || cp == '\\') {
        out += '\\';
        out += static_cast<char>(cp);
    } else if (cp == '\t') {
        out += "\\t";
    } else if (cp == '\r') {
        out += "\\r";
    } else if (cp == '\n') {
        out += "\\n";
    } else if (!printable(cp) || u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_GRAPHEME_EXTEND)) {
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (std::uint32_t v = cp; v; v >>= 4) hex.insert(hex.begin(), digits[v & 15]);
        if (hex.empty()) hex = "0";
        out += "\\u{" + hex + "}";
    } else {
        append_utf8(out, cp);
    }
}

std::string fields(std::initializer_list<std::pair<const char*, std::string>> list) {
    std::string out = " { ";
    bool first = true;
    for (const auto& [name, value] : list) {
        if (!first) out += ", ";
        first = false;
        out += name;
        out += ": ";
        out += value;
    }
    return out + " }";
}

}  // namespace

TailoringError TailoringError::empty_bucket(std::uint64_t line) {
    TailoringError e;
    e.kind = Kind::EmptyBucket;
    e.line = line;
    return e;
}
TailoringError TailoringError::duplicate(std::uint64_t line, std::uint32_t entry, std::uint64_t first) {
    TailoringError e;
    e.kind = Kind::Duplicate;
    e.line = line;
    e.cp = entry;
    e.first = first;
    return e;
}
TailoringError TailoringError::unknown_directive(std::uint64_t line, std::string name) {
    TailoringError e;
    e.kind = Kind::UnknownDirective;
    e.line = line;
    e.text = std::move(name);
    return e;
}
TailoringError TailoringError::unknown_reorder_group(std::string name) {
    TailoringError e;
    e.kind = Kind::UnknownReorderGroup;
    e.text = std::move(name);
    return e;
}
TailoringError TailoringError::unsupported_reorder_group(std::string name) {
    TailoringError e;
    e.kind = Kind::UnsupportedReorderGroup;
    e.text = std::move(name);
    return e;
}
TailoringError TailoringError::unanchored_insertion() {
    TailoringError e;
    e.kind = Kind::UnanchoredInsertion;
    return e;
}
TailoringError TailoringError::primary_gap_exhausted(std::uint32_t count) {
    TailoringError e;
    e.kind = Kind::PrimaryGapExhausted;
    e.number = count;
    return e;
}
TailoringError TailoringError::anchor_too_deep(std::uint64_t bucket) {
    TailoringError e;
    e.kind = Kind::AnchorTooDeep;
    e.number = bucket;
    return e;
}
TailoringError TailoringError::secondary_gap_exhausted(std::uint16_t anchor) {
    TailoringError e;
    e.kind = Kind::SecondaryGapExhausted;
    e.number = anchor;
    return e;
}
TailoringError TailoringError::ambiguous_digraphs(std::uint32_t cp) {
    TailoringError e;
    e.kind = Kind::AmbiguousDigraphs;
    e.cp = cp;
    return e;
}
TailoringError TailoringError::malformed(std::string message) {
    TailoringError e;
    e.kind = Kind::Malformed;
    e.text = std::move(message);
    return e;
}

std::string quoted_text(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) append_escaped(out, next_forward(text, i), '"');
    return out + "\"";
}

std::string quoted_char(std::uint32_t cp) {
    std::string out = "'";
    append_escaped(out, cp, '\'');
    return out + "'";
}

std::string debug_text(const TailoringError& e) {
    using K = TailoringError::Kind;
    const auto num = [](std::uint64_t v) { return std::to_string(v); };
    switch (e.kind) {
        case K::Io: return "Io(" + quoted_text(e.text) + ")";
        case K::EmptyBucket: return "EmptyBucket" + fields({{"line", num(e.line)}});
        case K::Duplicate:
            return "Duplicate" + fields({{"line", num(e.line)}, {"entry", quoted_char(e.cp)}, {"first", num(e.first)}});
        case K::UnknownDirective:
            return "UnknownDirective" + fields({{"line", num(e.line)}, {"name", quoted_text(e.text)}});
        case K::UnknownReorderGroup: return "UnknownReorderGroup" + fields({{"name", quoted_text(e.text)}});
        case K::UnsupportedReorderGroup: return "UnsupportedReorderGroup" + fields({{"name", quoted_text(e.text)}});
        case K::UnanchoredInsertion: return "UnanchoredInsertion";
        case K::PrimaryGapExhausted: return "PrimaryGapExhausted" + fields({{"count", num(e.number)}});
        case K::AnchorTooDeep: return "AnchorTooDeep" + fields({{"bucket", num(e.number)}});
        case K::SecondaryGapExhausted: return "SecondaryGapExhausted" + fields({{"anchor", num(e.number)}});
        case K::AmbiguousDigraphs: return "AmbiguousDigraphs" + fields({{"cp", quoted_char(e.cp)}});
        case K::Malformed: return "Malformed(" + quoted_text(e.text) + ")";
    }
    return "Malformed";
}

std::string debug_text(const CollatorError& e) {
    using K = CollatorError::Kind;
    switch (e.kind) {
        case K::UnknownLocale: return "UnknownLocale(" + quoted_text(e.text) + ")";
        case K::Unsupported: return "Unsupported" + fields({{"locale", quoted_text(e.text)}});
        case K::ApproximateRequiresOptIn: return "ApproximateRequiresOptIn" + fields({{"locale", quoted_text(e.text)}});
        case K::Tailoring: return "Tailoring(" + debug_text(e.tailoring) + ")";
        case K::Data: return "Data(" + quoted_text(e.text) + ")";
    }
    return "Data";
}

}  // namespace tolvo::sertalo
