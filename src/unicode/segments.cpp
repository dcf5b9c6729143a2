#include "unicode/segments.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <array>
#include <cstdint>
#include <memory>

namespace tolvo {
namespace {

using BreakIterator = std::unique_ptr<UBreakIterator, decltype(&ubrk_close)>;

// One iterator of each kind per thread: opening one loads its rules (and for
// words the dictionaries), which costs far more than a walk over one text.
UBreakIterator* break_iterator(SegmentKind kind) {
    thread_local std::array<BreakIterator, 3> iterators{BreakIterator(nullptr, &ubrk_close),
                                                        BreakIterator(nullptr, &ubrk_close),
                                                        BreakIterator(nullptr, &ubrk_close)};
    BreakIterator& slot = iterators[static_cast<std::size_t>(kind)];
    if (!slot) {
        const UBreakIteratorType type = kind == SegmentKind::Grapheme ? UBRK_CHARACTER
                                        : kind == SegmentKind::Word   ? UBRK_WORD
                                                                      : UBRK_SENTENCE;
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* made = ubrk_open(type, "", nullptr, 0, &status);
        if (U_SUCCESS(status)) slot.reset(made);
    }
    return slot.get();
}

bool is_plain_ascii(std::string_view text) {
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 || b == '\r') return false;
    }
    return true;
}

}  // namespace

std::vector<std::size_t> segment_boundaries(std::string_view text, SegmentKind kind) {
    std::vector<std::size_t> out{0};
    if (text.empty()) return out;
    // ASCII without carriage returns: every byte is a grapheme cluster of its own.
    if (kind == SegmentKind::Grapheme && is_plain_ascii(text)) {
        out.reserve(text.size() + 1);
        for (std::size_t i = 1; i <= text.size(); ++i) out.push_back(i);
        return out;
    }
    // Break offsets are 32-bit; a longer text stays one segment.
    UBreakIterator* it = text.size() < 0x7FFFFFFF ? break_iterator(kind) : nullptr;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status), &utext_close);
    if (it && U_SUCCESS(status)) ubrk_setUText(it, utext.get(), &status);
    if (!it || U_FAILURE(status)) {
        out.push_back(text.size());
        return out;
    }
    for (std::int32_t at = ubrk_next(it); at != UBRK_DONE; at = ubrk_next(it)) {
        const auto offset = static_cast<std::size_t>(at);
        if (offset > out.back() && offset <= text.size()) out.push_back(offset);
    }
    if (out.back() != text.size()) out.push_back(text.size());
    // The iterator keeps a shallow copy of the text; point it at nothing before the text goes.
    static const UChar nothing[1] = {0};
    UErrorCode reset = U_ZERO_ERROR;
    ubrk_setText(it, nothing, 0, &reset);
    return out;
}

std::size_t grapheme_count(std::string_view text) {
    if (is_plain_ascii(text)) return text.size();
    return segment_boundaries(text, SegmentKind::Grapheme).size() - 1;
}

}  // namespace tolvo
