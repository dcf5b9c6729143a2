// How the strings shown with one font become text, and how far they move
// the pen (for joining pieces set glyph by glyph).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/pdf/qpdf.h"
#include "text/readers/pdf/cmap/cmap.h"

namespace tolvo::pdftext {

// Glyph widths in thousandths of the font size, by code.
struct GlyphWidths {
    std::size_t code_bytes = 1;             // 2 for a composite font
    double fallback = 0;                    // MissingWidth, or DW of a composite font
    std::map<std::uint32_t, double> single;  // codes given one by one
    struct Range {
        std::uint32_t first;
        std::uint32_t last;
        double width;
    };
    std::vector<Range> ranges;  // "first last width" runs of a composite font

    double width_of(std::uint32_t code) const;
};

struct FontDecoder {
    enum class Kind { Mapped, Ascii, Opaque };
    Kind kind = Kind::Opaque;
    CMapTable table;                     // Mapped only
    std::optional<GlyphWidths> widths;   // none when the font gives none
};

// The text of a shown string, or none for an opaque font.
std::optional<std::string> decode_text_string(const FontDecoder& decoder, std::string_view bytes);

// The sum of the string's glyph widths plus character and word spacing, in
// unscaled text space for a font of `size`; none when the font has no widths.
std::optional<double> string_advance(const FontDecoder& decoder, std::string_view bytes, double size,
                                     double char_spacing, double word_spacing);

using FontTable = std::unordered_map<std::string, std::shared_ptr<const FontDecoder>>;
// Decoders of fonts that are indirect objects, built once per object.
using FontCache = std::unordered_map<std::uint64_t, std::shared_ptr<const FontDecoder>>;

// The page's fonts by resource name.
FontTable build_font_decoders(QPDFObjectHandle page, FontCache& cache);

}  // namespace tolvo::pdftext
