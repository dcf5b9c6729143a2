#include "unicode/word_break.h"

#include <unicode/uchar.h>

#include "unicode/utf8_text.h"

namespace tolvo {
namespace {

constexpr unsigned char kOther = U_WB_OTHER;
constexpr unsigned char kALetter = U_WB_ALETTER;
constexpr unsigned char kFormat = U_WB_FORMAT;
constexpr unsigned char kKatakana = U_WB_KATAKANA;
constexpr unsigned char kMidLetter = U_WB_MIDLETTER;
constexpr unsigned char kMidNum = U_WB_MIDNUM;
constexpr unsigned char kNumeric = U_WB_NUMERIC;
constexpr unsigned char kExtendNumLet = U_WB_EXTENDNUMLET;
constexpr unsigned char kCR = U_WB_CR;
constexpr unsigned char kExtend = U_WB_EXTEND;
constexpr unsigned char kLF = U_WB_LF;
constexpr unsigned char kMidNumLet = U_WB_MIDNUMLET;
constexpr unsigned char kNewline = U_WB_NEWLINE;
constexpr unsigned char kRegional = U_WB_REGIONAL_INDICATOR;
constexpr unsigned char kHebrew = U_WB_HEBREW_LETTER;
constexpr unsigned char kSingleQuote = U_WB_SINGLE_QUOTE;
constexpr unsigned char kDoubleQuote = U_WB_DOUBLE_QUOTE;
constexpr unsigned char kZWJ = U_WB_ZWJ;
constexpr unsigned char kWSegSpace = U_WB_WSEGSPACE;

// ASCII by hand: the common case, and no property lookup per byte.
unsigned char ascii_class(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return kALetter;
    if (c >= '0' && c <= '9') return kNumeric;
    switch (c) {
    case '\r': return kCR;
    case '\n': return kLF;
    case 0x0B:
    case 0x0C: return kNewline;
    case ' ': return kWSegSpace;
    case '\'': return kSingleQuote;
    case '"': return kDoubleQuote;
    case '.': return kMidNumLet;
    case ':': return kMidLetter;
    case ',':
    case ';': return kMidNum;
    case '_': return kExtendNumLet;
    default: return kOther;
    }
}

bool is_ah_letter(unsigned char c) { return c == kALetter || c == kHebrew; }
bool is_ignorable(unsigned char c) { return c == kExtend || c == kFormat || c == kZWJ; }
bool is_line_break(unsigned char c) { return c == kCR || c == kLF || c == kNewline; }
bool is_mid_letter_q(unsigned char c) { return c == kMidLetter || c == kMidNumLet || c == kSingleQuote; }
bool is_mid_num_q(unsigned char c) { return c == kMidNum || c == kMidNumLet || c == kSingleQuote; }

}  // namespace

WordBreakWalk::Char WordBreakWalk::read(std::size_t at) const {
    Char out;
    const auto first = static_cast<unsigned char>(text_[at]);
    if (first < 0x80) {
        out.wb = ascii_class(first);
        out.length = 1;
        return out;
    }
    std::size_t i = at;
    const char32_t c = next_code_point(text_, i);
    out.length = i - at;
    const auto cp = static_cast<UChar32>(c);
    out.wb = static_cast<unsigned char>(u_getIntPropertyValue(cp, UCHAR_WORD_BREAK));
    out.pictographic = u_hasBinaryProperty(cp, UCHAR_EXTENDED_PICTOGRAPHIC) != 0;
    return out;
}

unsigned char WordBreakWalk::class_after(std::size_t at) const {
    while (at < text_.size()) {
        const Char c = read(at);
        if (!is_ignorable(c.wb)) return c.wb;
        at += c.length;
    }
    return kOther;
}

bool WordBreakWalk::breaks_before(const Char& b, std::size_t at) const {
    const unsigned char a = raw_;
    const unsigned char r = b.wb;
    if (a == kCR && r == kLF) return false;                     // WB3
    if (is_line_break(a) || is_line_break(r)) return true;     // WB3a, WB3b
    if (a == kZWJ && b.pictographic) return false;             // WB3c
    if (a == kWSegSpace && r == kWSegSpace) return false;      // WB3d
    if (is_ignorable(r)) return false;                         // WB4
    const unsigned char l = last_;
    const unsigned char ll = before_last_;
    if (is_ah_letter(l) && is_ah_letter(r)) return false;      // WB5
    if (is_ah_letter(l) && is_mid_letter_q(r) && is_ah_letter(class_after(at + b.length))) return false;  // WB6
    if (is_ah_letter(ll) && is_mid_letter_q(l) && is_ah_letter(r)) return false;  // WB7
    if (l == kHebrew && r == kSingleQuote) return false;       // WB7a
    if (l == kHebrew && r == kDoubleQuote && class_after(at + b.length) == kHebrew) return false;  // WB7b
    if (ll == kHebrew && l == kDoubleQuote && r == kHebrew) return false;  // WB7c
    if (l == kNumeric && r == kNumeric) return false;          // WB8
    if (is_ah_letter(l) && r == kNumeric) return false;        // WB9
    if (l == kNumeric && is_ah_letter(r)) return false;        // WB10
    if (ll == kNumeric && is_mid_num_q(l) && r == kNumeric) return false;  // WB11
    if (l == kNumeric && is_mid_num_q(r) && class_after(at + b.length) == kNumeric) return false;  // WB12
    if (l == kKatakana && r == kKatakana) return false;        // WB13
    if ((is_ah_letter(l) || l == kNumeric || l == kKatakana || l == kExtendNumLet) && r == kExtendNumLet)
        return false;                                          // WB13a
    if (l == kExtendNumLet && (is_ah_letter(r) || r == kNumeric || r == kKatakana)) return false;  // WB13b
    if (l == kRegional && r == kRegional && regional_run_ % 2 == 1) return false;  // WB15, WB16
    return true;                                               // WB999
}

void WordBreakWalk::take(const Char& b) {
    // WB4: Extend, Format and ZWJ join the character before them, except
    // at the start of the text and after a line break.
    const bool joins = started_ && is_ignorable(b.wb) && !is_line_break(raw_);
    if (!joins) {
        before_last_ = last_;
        last_ = b.wb;
        regional_run_ = b.wb == kRegional ? regional_run_ + 1 : 0;
    }
    raw_ = b.wb;
    started_ = true;
}

std::size_t WordBreakWalk::next() {
    if (done_) return npos;
    if (at_ >= text_.size()) {
        done_ = true;
        return text_.empty() ? npos : text_.size();
    }
    if (!started_) {
        const Char first = read(0);
        take(first);
        at_ = first.length;
    }
    while (at_ < text_.size()) {
        const Char b = read(at_);
        const std::size_t here = at_;
        const bool cut = breaks_before(b, here);
        take(b);
        at_ += b.length;
        if (cut) return here;
    }
    done_ = true;
    return text_.size();
}

std::vector<std::size_t> word_boundaries(std::string_view text) {
    std::vector<std::size_t> out{0};
    WordBreakWalk walk(text);
    for (std::size_t b = walk.next(); b != WordBreakWalk::npos; b = walk.next()) out.push_back(b);
    return out;
}

}  // namespace tolvo
