#include "text/readers/pdf/glyphs/standard_fonts.h"

#include <algorithm>
#include <array>

#include "text/readers/pdf/glyphs/glyph_data.h"

namespace tolvo::pdftext {

namespace {

const glyph_data::StandardFontData& data_of(StandardFont font) {
    return glyph_data::kStandardFonts[static_cast<std::size_t>(font)];
}

// What a style part may hold: the words of a face, and the makers' marks.
bool plain_style(std::string_view style, bool& bold, bool& italic) {
    constexpr std::array<std::string_view, 8> kWords{"Bold", "Italic", "Oblique", "Roman", "Regular", "MT", "PS", ","};
    while (!style.empty()) {
        const auto word = std::find_if(kWords.begin(), kWords.end(), [&](std::string_view w) { return style.starts_with(w); });
        if (word == kWords.end()) return false;
        bold = bold || *word == "Bold";
        italic = italic || *word == "Italic" || *word == "Oblique";
        style.remove_prefix(word->size());
    }
    return true;
}

}  // namespace

std::optional<StandardFont> standard_font_named(std::string_view name) {
    for (std::size_t k = 0; k < std::size(glyph_data::kStandardFonts); ++k)
        if (name == glyph_data::kStandardFonts[k].name) return static_cast<StandardFont>(k);
    const std::size_t cut = name.find_first_of(",-");
    std::string_view family = name.substr(0, cut);
    bool bold = false;
    bool italic = false;
    if (cut != std::string_view::npos && !plain_style(name.substr(cut + 1), bold, italic)) return std::nullopt;
    for (std::string_view mark : {"MT", "PS"})
        if (family.ends_with(mark)) family.remove_suffix(mark.size());
    StandardFont regular;
    if (family == "Helvetica" || family == "Arial") {
        regular = StandardFont::Helvetica;
    } else if (family == "Courier" || family == "CourierNew") {
        regular = StandardFont::Courier;
    } else if (family == "Times" || family == "TimesNewRoman") {
        regular = StandardFont::TimesRoman;
    } else if (family == "Symbol") {
        return StandardFont::Symbol;
    } else if (family == "ZapfDingbats") {
        return StandardFont::ZapfDingbats;
    } else {
        return std::nullopt;
    }
    return static_cast<StandardFont>(static_cast<int>(regular) + (bold ? 1 : 0) + (italic ? 2 : 0));
}

const char* standard_font_glyph(StandardFont font, unsigned char code) { return data_of(font).encoding[code]; }

std::optional<double> standard_font_width(StandardFont font, std::string_view glyph) {
    const glyph_data::StandardFontData& data = data_of(font);
    const glyph_data::GlyphWidth* first = data.widths;
    const glyph_data::GlyphWidth* last = first + data.width_count;
    const glyph_data::GlyphWidth* found = std::lower_bound(
        first, last, glyph, [](const glyph_data::GlyphWidth& entry, std::string_view key) { return entry.name < key; });
    if (found == last || found->name != glyph) return std::nullopt;
    return found->width;
}

}  // namespace tolvo::pdftext
