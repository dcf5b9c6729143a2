// A shown piece's text, built glyph by glyph. A spacing accent drawn over
// a letter (as TeX sets accents: the accent, a step back, the letter) is
// set on the letter as a combining mark, composed where Unicode composes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo::pdftext {

// Sets a lone spacing accent on the letter that ends `text`, as a
// combining mark composed where Unicode composes; false (and `text` left as
// it is) when `accent` is no spacing accent or `text` ends in no letter.
bool set_accent_on_last_letter(std::string& text, std::string_view accent);

struct GlyphSpan {
    double start = 0;  // along the baseline, in text space
    double end = 0;
};

class GlyphText {
public:
    // A glyph's text; only glyphs whose span is known take part in accents.
    void add(std::string_view text, std::optional<GlyphSpan> span);
    void add_space();
    bool ends_in_space() const { return !pending_ && !text_.empty() && text_.back() == ' '; }
    bool empty() const { return !pending_ && text_.empty(); }
    std::string take();

private:
    struct Pending {
        char32_t mark;
        double middle;
        std::string spacing;
    };
    void flush();

    std::string text_;
    std::optional<Pending> pending_;
    // The last glyph, when it is one letter that an accent may join.
    std::size_t letter_at_ = 0;
    std::optional<GlyphSpan> letter_;
};

}  // namespace tolvo::pdftext
