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

#include "formats/pdf/qpdf/qpdf.h"
#include "text/readers/pdf/cmap/cmap.h"
#include "text/readers/pdf/qpdf/simple_font.h"

namespace tolvo::pdftext {

// Glyph widths in thousandths of the font size, by code.
struct GlyphWidths {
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

// A composite font reads its codes through its ToUnicode map alone; a
// simple font through the map first and its encoding for the codes the map
// lacks. A code that reads as nothing known reads as U+FFFD.
struct FontDecoder {
    bool composite = false;
    std::size_t code_bytes = 1;          // the map's code width for a composite font
    CMapTable table;                     // the ToUnicode map
    SimpleTexts simple;                  // a simple font's texts by code
    std::optional<GlyphWidths> widths;   // none when the font gives none
};

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Glyph {
    std::string_view text;  // within the decoder, or kReplacement
    std::uint32_t code = 0;
    bool single_byte = true;  // word spacing applies to a single-byte 32
};

// The glyphs of a shown string, appended to `out`.
void decode_glyphs(const FontDecoder& decoder, std::string_view bytes, std::vector<Glyph>& out);

using FontTable = std::unordered_map<std::string, std::shared_ptr<const FontDecoder>>;
// Decoders of fonts that are indirect objects, built once per object.
using FontCache = std::unordered_map<std::uint64_t, std::shared_ptr<const FontDecoder>>;

// The page's own inline resources, else the nearest resources it or an
// ancestor refers to by reference (which must be a dictionary); null when
// there are none.
QPDFObjectHandle page_resources(QPDFObjectHandle page);

// The fonts of the resources by resource name.
FontTable build_font_decoders(QPDFObjectHandle resources, FontCache& cache);

}  // namespace tolvo::pdftext
