#include "unicode/normalize.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <cstdint>

#include "unicode/utf8.h"

namespace tolvo {
namespace {

bool is_ascii(std::string_view text) {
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

std::string normalized(const UNormalizer2* form, std::string_view text) {
    if (!form || is_ascii(text)) return std::string(text);
    const std::u16string wide = to_utf16(text);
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
