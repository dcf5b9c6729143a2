#include "unicode/bidi.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tolvo {

namespace {

using Bidi = std::unique_ptr<UBiDi, decltype(&ubidi_close)>;

enum class Strong { None, Left, Right };

Strong strong_of(UChar32 c) {
    switch (u_charDirection(c)) {
    case U_LEFT_TO_RIGHT:
        return Strong::Left;
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
        return Strong::Right;
    default:
        return Strong::None;
    }
}

// The direction the line reads in, from its strong letters; none when it
// holds no right-to-left one.
std::optional<UBiDiLevel> paragraph_level(const std::vector<UChar>& text) {
    Strong first = Strong::None;
    Strong last = Strong::None;
    std::size_t left = 0;
    std::size_t right = 0;
    for (std::int32_t at = 0; at < static_cast<std::int32_t>(text.size());) {
        UChar32 c;
        U16_NEXT(text.data(), at, static_cast<std::int32_t>(text.size()), c);
        const Strong strong = strong_of(c);
        if (strong == Strong::None) continue;
        if (first == Strong::None) first = strong;
        last = strong;
        ++(strong == Strong::Left ? left : right);
    }
    if (right == 0) return std::nullopt;
    const bool rtl = first == last ? first == Strong::Right : right > left;
    return static_cast<UBiDiLevel>(rtl ? 1 : 0);
}

}  // namespace

std::string logical_order(std::string_view visual) {
    // Only a line that may hold a right-to-left letter (none is below U+0590) goes further.
    bool high = false;
    for (const char c : visual) high = high || static_cast<unsigned char>(c) >= 0xD6;
    if (!high) return std::string(visual);
    std::int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(nullptr, 0, &length, visual.data(), static_cast<std::int32_t>(visual.size()), 0xFFFD, nullptr,
                         &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::string(visual);
    status = U_ZERO_ERROR;
    std::vector<UChar> text(static_cast<std::size_t>(length));
    u_strFromUTF8WithSub(text.data(), length, nullptr, visual.data(), static_cast<std::int32_t>(visual.size()), 0xFFFD,
                         nullptr, &status);
    const std::optional<UBiDiLevel> level = paragraph_level(text);
    if (U_FAILURE(status) || !level) return std::string(visual);
    Bidi bidi(ubidi_open(), &ubidi_close);
    if (!bidi) return std::string(visual);
    // Digits keep the order they stand in, as drawn numbers are.
    ubidi_setReorderingMode(bidi.get(), UBIDI_REORDER_INVERSE_NUMBERS_AS_L);
    ubidi_setPara(bidi.get(), text.data(), length, *level, nullptr, &status);
    std::vector<UChar> logical(text.size());
    const std::int32_t written =
        ubidi_writeReordered(bidi.get(), logical.data(), length, UBIDI_DO_MIRRORING, &status);
    if (U_FAILURE(status)) return std::string(visual);
    std::string out;
    std::int32_t size = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &size, logical.data(), written, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::string(visual);
    status = U_ZERO_ERROR;
    out.resize(static_cast<std::size_t>(size));
    u_strToUTF8(out.data(), size, nullptr, logical.data(), written, &status);
    if (U_FAILURE(status)) return std::string(visual);
    return out;
}

}  // namespace tolvo
