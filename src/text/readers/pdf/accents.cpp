#include "text/readers/pdf/accents.h"

#include "unicode/normalize.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::pdftext {

namespace {

std::optional<char32_t> single_code_point(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::size_t at = 0;
    const char32_t cp = next_code_point(text, at);
    if (at != text.size()) return std::nullopt;
    return cp;
}

// The combining mark of a spacing accent.
std::optional<char32_t> combining_mark(std::string_view text) {
    const std::optional<char32_t> cp = single_code_point(text);
    if (!cp) return std::nullopt;
    switch (*cp) {
    case U'`': return U'\u0300';
    case U'\u00B4': return U'\u0301';
    case U'^': case U'\u02C6': return U'\u0302';
    case U'~': case U'\u02DC': return U'\u0303';
    case U'\u00AF': return U'\u0304';
    case U'\u02D8': return U'\u0306';
    case U'\u02D9': return U'\u0307';
    case U'\u00A8': return U'\u0308';
    case U'\u02DA': return U'\u030A';
    case U'\u02DD': return U'\u030B';
    case U'\u02C7': return U'\u030C';
    case U'\u00B8': return U'\u0327';
    case U'\u02DB': return U'\u0328';
    default: return std::nullopt;
    }
}

bool letter(std::string_view text) {
    const std::optional<char32_t> cp = single_code_point(text);
    return cp && is_alphabetic(*cp);
}

// The letter with the mark over it, composed where Unicode composes (a
// dotless i keeps its mark apart, as other text extractors keep it).
std::string accented(std::string_view letter, char32_t mark) {
    std::string out(letter);
    append_utf8(out, mark);
    return nfc_text(out);
}

bool within(double x, const GlyphSpan& span) {
    return x >= std::min(span.start, span.end) && x <= std::max(span.start, span.end);
}

}  // namespace

bool set_accent_on_last_letter(std::string& text, std::string_view accent) {
    const std::optional<char32_t> mark = combining_mark(accent);
    if (!mark || text.empty()) return false;
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const std::string_view last = std::string_view(text).substr(start);
    if (!letter(last)) return false;
    std::string composed = accented(last, *mark);
    text.replace(start, std::string::npos, composed);
    return true;
}

void GlyphText::add(std::string_view text, std::optional<GlyphSpan> span) {
    if (!span) {
        flush();
        text_ += text;
        letter_.reset();
        return;
    }
    const double middle = (span->start + span->end) / 2;
    if (const std::optional<char32_t> mark = combining_mark(text)) {
        if (!pending_ && letter_ && within(middle, *letter_)) {
            text_.replace(letter_at_, std::string::npos, accented(std::string_view(text_).substr(letter_at_), *mark));
            return;
        }
        flush();
        pending_ = Pending{*mark, middle, std::string(text)};
        letter_.reset();
        return;
    }
    const bool is_letter = letter(text);
    if (pending_ && is_letter && within(pending_->middle, *span)) {
        const char32_t mark = pending_->mark;
        pending_.reset();
        letter_at_ = text_.size();
        text_ += accented(text, mark);
        letter_ = span;
        return;
    }
    flush();
    letter_at_ = text_.size();
    text_ += text;
    letter_ = is_letter ? span : std::nullopt;
}

void GlyphText::add_space() {
    flush();
    text_.push_back(' ');
    letter_.reset();
}

void GlyphText::flush() {
    if (!pending_) return;
    text_ += pending_->spacing;
    pending_.reset();
}

std::string GlyphText::take() {
    flush();
    letter_.reset();
    return std::move(text_);
}

}  // namespace tolvo::pdftext
