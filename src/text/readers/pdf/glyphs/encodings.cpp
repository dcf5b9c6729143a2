#include "text/readers/pdf/glyphs/encodings.h"

#include "text/readers/pdf/cmap/cmap.h"
#include "text/readers/pdf/glyphs/glyph_data.h"
#include "text/readers/pdf/glyphs/glyph_names.h"
#include "unicode/utf8_text.h"

namespace tolvo::pdftext {

std::optional<SimpleEncoding> simple_encoding_named(std::string_view name) {
    if (name == "/StandardEncoding") return SimpleEncoding::Standard;
    if (name == "/WinAnsiEncoding") return SimpleEncoding::WinAnsi;
    if (name == "/MacRomanEncoding") return SimpleEncoding::MacRoman;
    if (name == "/PDFDocEncoding") return SimpleEncoding::PdfDoc;
    return std::nullopt;
}

const char* encoding_glyph_name(SimpleEncoding encoding, unsigned char code) {
    switch (encoding) {
    case SimpleEncoding::Standard:
        return glyph_data::kStandardEncoding[code];
    case SimpleEncoding::WinAnsi:
        return glyph_data::kWinAnsiEncoding[code];
    case SimpleEncoding::MacRoman:
        return glyph_data::kMacRomanEncoding[code];
    case SimpleEncoding::PdfDoc:
        return glyph_data::kPdfDocEncoding[code];
    }
    return nullptr;
}

std::string pdf_text_string(std::string_view bytes) {
    if (bytes.starts_with("\xFE\xFF")) return utf16be_text(bytes.substr(2));
    std::string out;
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        for (std::size_t at = 3; at < bytes.size();) append_utf8(out, next_code_point(bytes, at));
        return out;
    }
    for (char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        // Control codes stand for themselves, as in Latin-1.
        if (code < 0x18) {
            out.push_back(c);
            continue;
        }
        const char* name = encoding_glyph_name(SimpleEncoding::PdfDoc, code);
        const std::optional<std::string> text = name ? glyph_name_text(name) : std::nullopt;
        out += text ? *text : "\xEF\xBF\xBD";
    }
    return out;
}

}  // namespace tolvo::pdftext
