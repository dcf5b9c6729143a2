#include "unicode/normalize.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "unicode/utf8_text.h"

namespace tolvo {
namespace {

bool normalize_is_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::u16string to_utf16(std::string_view text) {
    std::u16string wide(text.size(), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    u_strFromUTF8WithSub(wide.data(), static_cast<std::int32_t>(wide.size()), &length, text.data(),
                         static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    wide.resize(static_cast<std::size_t>(length));
    return wide;
}

std::string to_utf8(std::u16string_view wide) {
    std::string out;
    out.reserve(wide.size() * 3);
    std::size_t i = 0;
    while (i < wide.size()) {
        char32_t c = wide[i++];
        if (c >= 0xD800 && c <= 0xDBFF && i < wide.size() && wide[i] >= 0xDC00 && wide[i] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i++] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        append_utf8(out, c);
    }
    return out;
}

const UNormalizer2* nfd_form();

// The library puts each combining mark in place by moving it back over the
// marks before it, which grows with the square of a run's length. A long run
// (only hostile text has one) is therefore decomposed and put in canonical
// order here, a stable sort by combining class; the text stays canonically
// equivalent, so its normal form is the same, and the library then finds
// the marks in order.
constexpr std::size_t kLongMarkRun = 32;

void order_run(std::u16string_view run, std::u16string& out) {
    const UNormalizer2* nfd = nfd_form();
    std::vector<UChar32> marks;
    for (std::size_t i = 0; i < run.size();) {
        UChar32 c;
        U16_NEXT(run.data(), i, run.size(), c);
        UChar buffer[32];
        UErrorCode status = U_ZERO_ERROR;
        const std::int32_t n = nfd ? unorm2_getDecomposition(nfd, c, buffer, 32, &status) : -1;
        if (U_FAILURE(status) || n <= 0) {
            marks.push_back(c);
            continue;
        }
        for (std::int32_t j = 0; j < n;) {
            UChar32 d;
            U16_NEXT(buffer, j, n, d);
            marks.push_back(d);
        }
    }
    // A starter among the decomposed marks stays where it is: only the marks
    // between starters change places.
    auto begin = marks.begin();
    while (begin != marks.end()) {
        auto end = std::find_if(begin, marks.end(), [](UChar32 c) { return u_getCombiningClass(c) == 0; });
        std::stable_sort(begin, end, [](UChar32 a, UChar32 b) { return u_getCombiningClass(a) < u_getCombiningClass(b); });
        begin = end == marks.end() ? end : end + 1;
    }
    for (UChar32 c : marks) {
        if (c > 0xFFFF) {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
}

std::u16string with_long_mark_runs_ordered(std::u16string wide) {
    std::size_t run_start = 0, run_length = 0, i = 0;
    bool any_long = false;
    while (i < wide.size()) {
        UChar32 c;
        const std::size_t at = i;
        U16_NEXT(wide.data(), i, wide.size(), c);
        if (u_getCombiningClass(c) == 0) {
            run_length = 0;
            continue;
        }
        if (run_length++ == 0) run_start = at;
        if (run_length >= kLongMarkRun) {
            any_long = true;
            break;
        }
    }
    if (!any_long) return wide;
    std::u16string out;
    out.reserve(wide.size());
    out.append(wide, 0, run_start);
    i = run_start;
    while (i < wide.size()) {
        std::size_t end = i;
        while (end < wide.size()) {
            UChar32 c;
            std::size_t next = end;
            U16_NEXT(wide.data(), next, wide.size(), c);
            if (u_getCombiningClass(c) == 0) break;
            end = next;
        }
        if (end > i) {
            order_run(std::u16string_view(wide).substr(i, end - i), out);
            i = end;
            continue;
        }
        UChar32 c;
        const std::size_t at = i;
        U16_NEXT(wide.data(), i, wide.size(), c);
        out.append(wide, at, i - at);
    }
    return out;
}

std::string normalized(const UNormalizer2* form, std::string_view text) {
    if (!form || normalize_is_ascii(text)) return std::string(text);
    const std::u16string wide = with_long_mark_runs_ordered(to_utf16(text));
    UErrorCode status = U_ZERO_ERROR;
    // NFD at most triples a UTF-16 text (the worst case is Hangul syllables), NFC never grows it.
    std::u16string out(wide.size() * 3 + 4, u'\0');
    const std::int32_t n = unorm2_normalize(form, wide.data(), static_cast<std::int32_t>(wide.size()), out.data(),
                                            static_cast<std::int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(n), u'\0');
        status = U_ZERO_ERROR;
        unorm2_normalize(form, wide.data(), static_cast<std::int32_t>(wide.size()), out.data(), n, &status);
    }
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<std::size_t>(n));
    return to_utf8(out);
}

const UNormalizer2* nfc_form() {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* form = unorm2_getNFCInstance(&status);
    return U_SUCCESS(status) ? form : nullptr;
}

const UNormalizer2* nfd_form() {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* form = unorm2_getNFDInstance(&status);
    return U_SUCCESS(status) ? form : nullptr;
}

}  // namespace

std::string nfc_text(std::string_view text) { return normalized(nfc_form(), text); }

std::string nfd_text(std::string_view text) { return normalized(nfd_form(), text); }

void append_canonical_decomposition(char32_t c, std::string& out) {
    const UNormalizer2* form = c < 0xC0 ? nullptr : nfd_form();
    if (form) {
        UChar buffer[32];
        UErrorCode status = U_ZERO_ERROR;
        const std::int32_t n = unorm2_getDecomposition(form, static_cast<UChar32>(c), buffer, 32, &status);
        if (U_SUCCESS(status) && n > 0) {
            out += to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(n)));
            return;
        }
    }
    append_utf8(out, c);
}

}  // namespace tolvo
