#include "formats/xml/reader.h"

#include <algorithm>
#include <cstring>

#include "core/encoding/decoders.h"
#include "core/text/utf8.h"
#include "core/text/xml_doctype.h"

namespace tolvo::xml {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

inline bool has_byte(std::uint64_t word, unsigned char byte) {
    const std::uint64_t v = word ^ (kOnes * byte);
    return ((v - kOnes) & ~v & kHighs) != 0;
}

inline bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Names are approximated generously beyond ASCII: every byte of a multi-byte character counts.
inline bool is_name_start(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
inline bool is_name_char(unsigned char c) {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

std::size_t name_end(std::string_view s, std::size_t i) {
    if (i >= s.size() || !is_name_start(static_cast<unsigned char>(s[i]))) return i;
    ++i;
    while (i < s.size() && is_name_char(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

// The characters a reference may stand for (those of XML 1.1, whose references also reach the
// control characters).
bool referable(std::uint32_t c) {
    return (c >= 0x1 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

enum class RefFault : std::uint8_t { None, Malformed, BadCharacter };

struct ReferenceScan {
    RefFault fault = RefFault::None;
    std::size_t end = 0;  // one past the ';'
    std::uint32_t code_point = 0;
    std::string_view name;
};

inline bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The reference that begins at the '&' at `i`.
ReferenceScan scan_reference(std::string_view s, std::size_t i, References references) {
    ReferenceScan out;
    std::size_t p = i + 1;
    const bool lenient = references == References::Lenient;
    if (p < s.size() && s[p] == '#') {
        ++p;
        const bool hex = p < s.size() && s[p] == 'x';
        if (hex) ++p;
        if (lenient && p < s.size() && s[p] == '+') ++p;
        const std::size_t digits = p;
        std::uint32_t value = 0;
        bool too_large = false;
        while (p < s.size()) {
            const char c = s[p];
            std::uint32_t d;
            if (c >= '0' && c <= '9') d = static_cast<std::uint32_t>(c - '0');
            else if (hex && c >= 'a' && c <= 'f') d = static_cast<std::uint32_t>(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F') d = static_cast<std::uint32_t>(c - 'A' + 10);
            else break;
            value = value * (hex ? 16 : 10) + d;
            if (value > 0x10FFFF) {
                too_large = true;
                value = 0x110000;
            }
            ++p;
        }
        bool number = p > digits;  // digits and nothing else up to the ';'
        if (lenient)
            for (; p < s.size() && is_alnum(s[p]); ++p) number = false;
        if (p >= s.size() || s[p] != ';' || (!number && !lenient)) {
            out.fault = RefFault::Malformed;
            out.end = p;
            return out;
        }
        out.end = p + 1;
        if (!number || too_large || !referable(value)) out.fault = RefFault::BadCharacter;
        out.code_point = value;
        return out;
    }
    const std::size_t end = name_end(s, p);
    if (end == p || end >= s.size() || s[end] != ';') {
        out.fault = RefFault::Malformed;
        out.end = end;
        return out;
    }
    out.name = s.substr(p, end - p);
    out.end = end + 1;
    return out;
}

std::string fault_message(const ReferenceScan& scan, std::string_view s, std::size_t at) {
    if (scan.fault == RefFault::Malformed) return "'&' does not begin a reference (write '&amp;')";
    std::string_view shown = s.substr(at, std::min<std::size_t>(scan.end - at, 24));
    return "invalid character reference '" + std::string(shown) + (scan.end - at > 24 ? "...'" : "'");
}

}  // namespace

std::string XmlSyntaxError::text() const {
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Reader::Reader(std::string_view text, References references) : text_(text), references_(references) {
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
}

XmlSyntaxError located_failure(std::string message, std::string_view text, std::size_t at) {
    at = std::min(at, text.size());
    std::size_t line_start = 0;
    std::uint64_t line = 1;
    for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(p, '\n', text.data() + at - p)));) {
        ++line;
        ++p;
        line_start = static_cast<std::size_t>(p - text.data());
    }
    return XmlSyntaxError{std::move(message), line, at - line_start};
}

void Reader::fail(std::string message, std::size_t at) {
    at = std::min(at, text_.size());
    error_ = expansion_ ? located_failure(std::move(message), written_, expansion_->written_offset(at))
                        : located_failure(std::move(message), text_, at);
    pos_ = text_.size() + 1;  // no further events
}

bool Reader::next(Event& event) {
    if (pos_ > text_.size()) return false;
    if (ticker_.tick()) {
        // No place to find: the caller gives the interrupt's own exception.
        error_.message = kInterruptedText;
        pos_ = text_.size() + 1;
        return false;
    }
    if (!checked_) {
        checked_ = true;
        if (const std::size_t valid = encoding_detail::valid_utf8_prefix(text_); valid < text_.size()) {
            fail("the text is not valid UTF-8", valid);
            return false;
        }
    }
    for (;;) {
        if (pos_ >= text_.size()) {
            event = Event{EventKind::End, {}, {}, 0, text_.size()};
            return true;
        }
        const char c = text_[pos_];
        if (c == '&') return reference(event);
        if (c != '<') {
            if (next_lt_ <= pos_) {
                const void* lt = std::memchr(text_.data() + pos_, '<', text_.size() - pos_);
                next_lt_ = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - text_.data()) : text_.size();
            }
            const void* amp = std::memchr(text_.data() + pos_, '&', next_lt_ - pos_);
            const std::size_t end =
                amp ? static_cast<std::size_t>(static_cast<const char*>(amp) - text_.data()) : next_lt_;
            event = Event{EventKind::Text, {}, text_.substr(pos_, end - pos_), 0, pos_};
            pos_ = end;
            return true;
        }
        const int produced = markup(event);
        if (produced < 0) return false;
        if (produced > 0) return true;
    }
}

int Reader::markup(Event& event) {
    const std::string_view rest = text_.substr(pos_);
    if (rest.size() < 2) {
        fail("unexpected end of input after '<'", pos_);
        return -1;
    }
    if (rest[1] == '/') return end_tag(event) ? 1 : -1;
    if (rest[1] == '?') return skip_until("?>", pos_ + 2, "unclosed processing instruction") ? 0 : -1;
    if (rest[1] != '!') return start_tag(event) ? 1 : -1;
    if (rest.starts_with("<!--")) return skip_until("-->", pos_ + 4, "unclosed comment") ? 0 : -1;
    if (rest.starts_with("<![CDATA[")) {
        const std::size_t from = pos_ + 9;
        const std::size_t end = text_.find("]]>", from);
        if (end == std::string_view::npos) {
            fail("unclosed CDATA section", pos_);
            return -1;
        }
        event = Event{EventKind::CData, {}, text_.substr(from, end - from), 0, pos_};
        pos_ = end + 3;
        return 1;
    }
    if (rest.starts_with("<!DOCTYPE")) {
        if (!open_.empty()) {
            fail("a DOCTYPE inside an element", pos_);
            return -1;
        }
        return skip_doctype() ? 0 : -1;
    }
    fail("'<!' begins no comment, CDATA section or DOCTYPE", pos_);
    return -1;
}

bool Reader::skip_until(std::string_view terminator, std::size_t from, std::string_view what) {
    const std::size_t end = text_.find(terminator, from);
    if (end == std::string_view::npos) {
        fail(std::string(what), pos_);
        return false;
    }
    pos_ = end + terminator.size();
    return true;
}

bool Reader::skip_doctype() {
    const std::optional<std::size_t> length = xml_doctype_length(text_.substr(pos_));
    if (!length) {
        fail("unclosed DOCTYPE", pos_);
        return false;
    }
    pos_ += *length;
    return true;
}

bool Reader::start_tag(Event& event) {
    const std::size_t start = pos_;
    std::size_t p = pos_ + 1;
    const std::size_t name_stop = name_end(text_, p);
    if (name_stop == p) {
        fail("'<' begins no tag (write '&lt;')", start);
        return false;
    }
    const std::string_view name = text_.substr(p, name_stop - p);
    p = name_stop;
    attributes_.clear();
    for (;;) {
        const std::size_t before = p;
        while (p < text_.size() && is_space(text_[p])) ++p;
        if (p >= text_.size()) {
            fail("unexpected end of input in the tag '<" + std::string(name) + ">'", start);
            return false;
        }
        const char c = text_[p];
        if (c == '>' || (c == '/' && p + 1 < text_.size() && text_[p + 1] == '>')) {
            if (!check_duplicates()) return false;
            const bool empty = c == '/';
            event = Event{empty ? EventKind::EmptyTag : EventKind::StartTag, name, {}, 0, start};
            if (!empty) open_.push_back(name);
            pos_ = p + (empty ? 2 : 1);
            return true;
        }
        if (p == before) {
            fail("expected white space, '>' or '/>' in the tag '<" + std::string(name) + ">'", p);
            return false;
        }
        const std::size_t attr_stop = name_end(text_, p);
        if (attr_stop == p) {
            fail("invalid attribute name in the tag '<" + std::string(name) + ">'", p);
            return false;
        }
        const Attribute attribute{text_.substr(p, attr_stop - p), {}, p};
        p = attr_stop;
        while (p < text_.size() && is_space(text_[p])) ++p;
        if (p >= text_.size() || text_[p] != '=') {
            fail("expected '=' after the attribute name '" + std::string(attribute.name) + "'", p);
            return false;
        }
        ++p;
        while (p < text_.size() && is_space(text_[p])) ++p;
        if (p >= text_.size() || (text_[p] != '"' && text_[p] != '\'')) {
            fail("expected a quoted value for the attribute '" + std::string(attribute.name) + "'", p);
            return false;
        }
        const std::size_t close = text_.find(text_[p], p + 1);
        if (close == std::string_view::npos) {
            fail("unexpected end of input in the value of the attribute '" + std::string(attribute.name) + "'",
                 attribute.at);
            return false;
        }
        const std::string_view value = text_.substr(p + 1, close - p - 1);
        if (const void* lt = std::memchr(value.data(), '<', value.size())) {
            fail("'<' in the value of the attribute '" + std::string(attribute.name) + "'",
                 static_cast<std::size_t>(static_cast<const char*>(lt) - text_.data()));
            return false;
        }
        attributes_.push_back(Attribute{attribute.name, value, attribute.at});
        p = close + 1;
    }
}

bool Reader::check_duplicates() {
    const std::size_t n = attributes_.size();
    std::string_view twice;
    if (n < 2) return true;
    if (n <= 16) {
        for (std::size_t i = 1; i < n && twice.empty(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (attributes_[i].name == attributes_[j].name) {
                    twice = attributes_[i].name;
                    break;
                }
    } else {
        sorted_names_.clear();
        for (const Attribute& a : attributes_) sorted_names_.push_back(a.name);
        std::sort(sorted_names_.begin(), sorted_names_.end());
        const auto dup = std::adjacent_find(sorted_names_.begin(), sorted_names_.end());
        if (dup != sorted_names_.end()) twice = *dup;
    }
    if (twice.empty()) return true;
    // The place of the second occurrence.
    std::size_t at = 0;
    bool seen = false;
    for (const Attribute& a : attributes_) {
        if (a.name != twice) continue;
        if (seen) {
            at = a.at;
            break;
        }
        seen = true;
    }
    fail("duplicate attribute '" + std::string(twice) + "'", at);
    return false;
}

bool Reader::end_tag(Event& event) {
    const std::size_t start = pos_;
    std::size_t p = pos_ + 2;
    const std::size_t name_stop = name_end(text_, p);
    if (name_stop == p) {
        fail("invalid name in an end tag", start);
        return false;
    }
    const std::string_view name = text_.substr(p, name_stop - p);
    p = name_stop;
    while (p < text_.size() && is_space(text_[p])) ++p;
    if (p >= text_.size() || text_[p] != '>') {
        fail("expected '>' to close the end tag '</" + std::string(name) + ">'", p);
        return false;
    }
    if (open_.empty()) {
        fail("the end tag '</" + std::string(name) + ">' closes no open element", start);
        return false;
    }
    if (open_.back() != name) {
        fail("the end tag '</" + std::string(name) + ">' does not match '<" + std::string(open_.back()) + ">'",
             start);
        return false;
    }
    open_.pop_back();
    event = Event{EventKind::EndTag, name, {}, 0, start};
    pos_ = p + 1;
    return true;
}

bool Reader::reference(Event& event) {
    const ReferenceScan scan = scan_reference(text_, pos_, references_);
    if (scan.fault == RefFault::BadCharacter && references_ == References::Lenient) {
        event = Event{EventKind::Reference, {}, {}, 0, pos_};
        pos_ = scan.end;
        return true;
    }
    if (scan.fault != RefFault::None) {
        fail(fault_message(scan, text_, pos_), pos_);
        return false;
    }
    event = Event{EventKind::Reference, scan.name, {}, scan.code_point, pos_};
    pos_ = scan.end;
    return true;
}

std::optional<char> predefined_entity(std::string_view name) {
    if (name == "lt") return '<';
    if (name == "gt") return '>';
    if (name == "amp") return '&';
    if (name == "apos") return '\'';
    if (name == "quot") return '"';
    return std::nullopt;
}

void append_normalised_text(std::string& out, std::string_view raw) {
    const char* s = raw.data();
    const std::size_t n = raw.size();
    std::size_t i = 0;
    std::size_t copied = 0;
    while (i < n) {
        // Eight bytes at a time while they hold no CR and nothing beyond ASCII.
        while (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if ((word & kHighs) != 0 || has_byte(word, '\r')) break;
            i += 8;
        }
        if (i >= n) break;
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t end = 0;  // one past a line end found at i
        if (c == '\r') {
            end = i + 1;
            if (end < n && s[end] == '\n') ++end;
            else if (end + 1 < n && s[end] == '\xC2' && s[end + 1] == '\x85') end += 2;
        } else if (c == 0xC2 && i + 1 < n && s[i + 1] == '\x85') {
            end = i + 2;
        } else if (c == 0xE2 && i + 2 < n && s[i + 1] == '\x80' && s[i + 2] == '\xA8') {
            end = i + 3;
        }
        if (end == 0) {
            ++i;
            continue;
        }
        out.append(s + copied, i - copied);
        out += '\n';
        i = copied = end;
    }
    out.append(s + copied, n - copied);
}

std::optional<ValueFailure> append_attribute_value(std::string& out, std::string_view raw) {
    std::size_t copied = 0;
    for (;;) {
        const void* amp = std::memchr(raw.data() + copied, '&', raw.size() - copied);
        if (!amp) break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(amp) - raw.data());
        out.append(raw.data() + copied, at - copied);
        const ReferenceScan scan = scan_reference(raw, at, References::Strict);
        if (scan.fault != RefFault::None) return ValueFailure{at, fault_message(scan, raw, at)};
        if (scan.name.empty()) {
            append_utf8(out, scan.code_point);
        } else if (const std::optional<char> c = predefined_entity(scan.name)) {
            out += *c;
        } else {
            return ValueFailure{at, "unknown entity reference '&" + std::string(scan.name) + ";'"};
        }
        copied = scan.end;
    }
    out.append(raw.data() + copied, raw.size() - copied);
    return std::nullopt;
}

}  // namespace tolvo::xml
