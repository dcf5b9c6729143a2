#include "unicode/bidi.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "unicode/utf8_text.h"

namespace tolvo {

namespace {

using Bidi = std::unique_ptr<UBiDi, decltype(&ubidi_close)>;
using CodePoints = std::u32string;
using Levels = std::vector<UBiDiLevel>;

// How many times a reading is mended from the levels its own display gives
// before another first guess is tried.
constexpr int kMendings = 4;

enum class Strong { None, Left, Right };

char32_t mirrored(char32_t c) { return static_cast<char32_t>(u_charMirror(static_cast<UChar32>(c))); }

Strong strong_of(char32_t c) {
    switch (u_charDirection(static_cast<UChar32>(c))) {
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
std::optional<UBiDiLevel> paragraph_level(const CodePoints& text) {
    Strong first = Strong::None;
    Strong last = Strong::None;
    std::size_t left = 0;
    std::size_t right = 0;
    for (const char32_t c : text) {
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

std::vector<UChar> utf16_of(const CodePoints& text) {
    std::vector<UChar> out;
    out.reserve(text.size());
    for (const char32_t c : text) {
        if (U_IS_BMP(c)) {
            out.push_back(static_cast<UChar>(c));
        } else {
            out.push_back(U16_LEAD(c));
            out.push_back(U16_TRAIL(c));
        }
    }
    return out;
}

// Per code unit to per code point: the level of each code point's first unit.
Levels per_code_point(const std::vector<UChar>& text, const UBiDiLevel* levels) {
    Levels out;
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < length;) {
        out.push_back(levels[at]);
        U16_FWD_1(text.data(), at, length);
    }
    return out;
}

// A line laid out by the bidirectional algorithm at a paragraph level: the
// code points in display order, the level of each in the line's own order,
// and the level of each in display order.
struct Layout {
    CodePoints shown;
    Levels levels;
    Levels shown_levels;
};

std::optional<Layout> lay_out(const CodePoints& line, UBiDiLevel level) {
    const std::vector<UChar> text = utf16_of(line);
    const auto length = static_cast<std::int32_t>(text.size());
    Bidi bidi(ubidi_open(), &ubidi_close);
    if (!bidi) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    ubidi_setPara(bidi.get(), text.data(), length, level, nullptr, &status);
    const UBiDiLevel* levels = ubidi_getLevels(bidi.get(), &status);
    std::vector<std::int32_t> map(text.size());
    ubidi_getVisualMap(bidi.get(), map.data(), &status);
    std::vector<UChar> shown(text.size());
    const std::int32_t written = ubidi_writeReordered(bidi.get(), shown.data(), length, UBIDI_DO_MIRRORING, &status);
    if (U_FAILURE(status) || written != length) return std::nullopt;
    Layout out;
    out.levels = per_code_point(text, levels);
    std::vector<UBiDiLevel> shown_levels(text.size());
    for (std::size_t k = 0; k < map.size(); ++k) shown_levels[k] = levels[map[k]];
    out.shown_levels = per_code_point(shown, shown_levels.data());
    for (std::int32_t at = 0; at < length;) {
        UChar32 c;
        U16_NEXT(shown.data(), at, length, c);
        out.shown.push_back(static_cast<char32_t>(c));
    }
    if (out.shown.size() != line.size()) return std::nullopt;
    return out;
}

// The line whose display is `shown` when its characters stand at these
// levels (given in display order): the runs are turned back, highest level
// first (turning them is its own inverse), and a character on a
// right-to-left level is the mirror of the one drawn.
CodePoints read_back(const CodePoints& shown, const Levels& levels) {
    std::vector<std::size_t> order(shown.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    UBiDiLevel highest = 0;
    UBiDiLevel lowest_odd = UBIDI_MAX_EXPLICIT_LEVEL + 2;
    for (const UBiDiLevel level : levels) {
        highest = std::max(highest, level);
        if (level % 2 == 1) lowest_odd = std::min(lowest_odd, level);
    }
    for (int level = highest; level >= lowest_odd; --level) {
        for (std::size_t start = 0; start < order.size();) {
            if (levels[start] < level) {
                ++start;
                continue;
            }
            std::size_t end = start;
            while (end < order.size() && levels[end] >= level) ++end;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(start), order.begin() + static_cast<std::ptrdiff_t>(end));
            start = end;
        }
    }
    CodePoints out;
    out.reserve(shown.size());
    for (const std::size_t k : order) out.push_back(levels[k] % 2 == 1 ? mirrored(shown[k]) : shown[k]);
    return out;
}

// ICU's inverse reordering, with digits keeping the order they stand in as
// drawn numbers do: exact for a line of one script, and a Latin word and
// the number after it ("Python 3") read in the order they are drawn.
std::optional<CodePoints> inverse_reordered(const CodePoints& shown, UBiDiLevel level) {
    const std::vector<UChar> text = utf16_of(shown);
    const auto length = static_cast<std::int32_t>(text.size());
    Bidi bidi(ubidi_open(), &ubidi_close);
    if (!bidi) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    ubidi_setReorderingMode(bidi.get(), UBIDI_REORDER_INVERSE_NUMBERS_AS_L);
    ubidi_setPara(bidi.get(), text.data(), length, level, nullptr, &status);
    std::vector<UChar> logical(text.size());
    const std::int32_t written = ubidi_writeReordered(bidi.get(), logical.data(), length, UBIDI_DO_MIRRORING, &status);
    if (U_FAILURE(status)) return std::nullopt;
    CodePoints out;
    for (std::int32_t at = 0; at < written;) {
        UChar32 c;
        U16_NEXT(logical.data(), at, written, c);
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

enum class Kind { Neutral, Left, Right, Number };

Kind kind_of(char32_t c) {
    switch (u_charDirection(static_cast<UChar32>(c))) {
    case U_LEFT_TO_RIGHT:
        return Kind::Left;
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
        return Kind::Right;
    case U_EUROPEAN_NUMBER:
    case U_ARABIC_NUMBER:
        return Kind::Number;
    default:
        return Kind::Neutral;
    }
}

struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The stretches of a left-to-right line drawn right to left: from a
// right-to-left letter to the last one before the next left-to-right
// letter, with the neutral characters on either side.
std::vector<Span> right_to_left_stretches(const CodePoints& shown) {
    std::vector<Span> out;
    for (std::size_t at = 0; at < shown.size();) {
        if (kind_of(shown[at]) != Kind::Right) {
            ++at;
            continue;
        }
        std::size_t last = at;
        for (std::size_t k = at; k < shown.size() && kind_of(shown[k]) != Kind::Left; ++k)
            if (kind_of(shown[k]) == Kind::Right) last = k;
        Span span{at, last + 1};
        while (span.begin > 0 && kind_of(shown[span.begin - 1]) == Kind::Neutral) --span.begin;
        while (span.end < shown.size() && kind_of(shown[span.end]) == Kind::Neutral) ++span.end;
        out.push_back(span);
        at = span.end;
    }
    return out;
}

// A stretch drawn right to left, turned end to end with its brackets
// mirrored, is the typed text with only its left-to-right runs backwards:
// the levels the line so turned resolves to are a close guess. A
// right-to-left line is one such stretch.
std::optional<CodePoints> read_reversed(const CodePoints& shown, UBiDiLevel level) {
    const std::vector<Span> stretches =
        level % 2 == 1 ? std::vector<Span>{Span{0, shown.size()}} : right_to_left_stretches(shown);
    CodePoints turned = shown;
    const auto turn = [&](auto begin, const Span& span) {
        std::reverse(begin + static_cast<std::ptrdiff_t>(span.begin), begin + static_cast<std::ptrdiff_t>(span.end));
    };
    for (const Span& span : stretches) {
        turn(turned.begin(), span);
        for (std::size_t k = span.begin; k < span.end; ++k) turned[k] = mirrored(turned[k]);
    }
    std::optional<Layout> layout = lay_out(turned, level);
    if (!layout) return std::nullopt;
    for (const Span& span : stretches) turn(layout->levels.begin(), span);
    return read_back(shown, layout->levels);
}

// The display read with the levels it has as if it were typed.
std::optional<CodePoints> read_as_typed(const CodePoints& shown, UBiDiLevel level) {
    std::optional<Layout> layout = lay_out(shown, level);
    if (!layout) return std::nullopt;
    return read_back(shown, layout->levels);
}

// A guessed line mended until it displays as `shown`: while its display
// differs, the drawn line is read back with the levels that display gave.
std::optional<CodePoints> settle(const CodePoints& shown, CodePoints line, UBiDiLevel level) {
    for (int round = 0; round < kMendings; ++round) {
        std::optional<Layout> layout = lay_out(line, level);
        if (!layout) return std::nullopt;
        if (layout->shown == shown) return line;
        line = read_back(shown, layout->shown_levels);
    }
    return std::nullopt;
}

// A line that displays as `shown` at this paragraph level, if a guess leads to one.
std::optional<CodePoints> typed_line(const CodePoints& shown, UBiDiLevel level) {
    using Guess = std::optional<CodePoints> (*)(const CodePoints&, UBiDiLevel);
    for (const Guess guess : {&inverse_reordered, &read_reversed, &read_as_typed}) {
        std::optional<CodePoints> line = guess(shown, level);
        if (!line || line->size() != shown.size()) continue;
        if (std::optional<CodePoints> settled = settle(shown, std::move(*line), level)) return settled;
    }
    return std::nullopt;
}

}  // namespace

std::string logical_order(std::string_view visual) {
    // Only a line that may hold a right-to-left letter (none is below U+0590) goes further.
    bool high = false;
    for (const char c : visual) high = high || static_cast<unsigned char>(c) >= 0xD6;
    if (!high) return std::string(visual);
    const CodePoints shown = code_points(visual);
    const std::optional<UBiDiLevel> level = paragraph_level(shown);
    if (!level) return std::string(visual);
    // A line the guessed direction cannot display as drawn may read the other way.
    for (const UBiDiLevel tried : {*level, static_cast<UBiDiLevel>(1 - *level)}) {
        if (std::optional<CodePoints> line = typed_line(shown, tried)) return utf8_text(*line);
    }
    return utf8_text(inverse_reordered(shown, *level).value_or(shown));
}

}  // namespace tolvo
