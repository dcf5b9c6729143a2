#include "text/readers/pdf/qpdf/fonts.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "core/text/white_space.h"
#include "formats/pdf/qpdf/object_streams.h"
#include "formats/pdf/qpdf/stream_sink.h"
#include "unicode/utf8_text.h"

namespace tolvo::pdftext {

namespace {

// A ToUnicode stream's data is never read past this.
constexpr std::uint64_t kCMapStreamLimit = 16777216;
// How far up the page tree a page's inherited resources are looked for.
constexpr int kPageTreeDepth = 64;

std::optional<double> fonts_number(QPDFObjectHandle object) {
    if (object.isInteger() || object.isReal()) return object.getNumericValue();
    return std::nullopt;
}

// The CMap text: the stream's data, decoded through its filters (nothing
// when that fails), as UTF-8 with bad sequences replaced.
std::string cmap_text(QPDFObjectHandle stream) {
    const std::string data = stream_data(stream, kCMapStreamLimit);
    std::string text;
    for (std::size_t at = 0; at < data.size();) append_utf8(text, next_code_point(data, at));
    return text;
}

// A standard font given without widths has its own, by glyph name.
std::optional<GlyphWidths> standard_widths(QPDFObjectHandle font, const GlyphNames& names) {
    const std::optional<StandardFont> standard = standard_font_of(font);
    if (!standard || font.getKey("/Subtype").isNameAndEquals("/Type3")) return std::nullopt;
    GlyphWidths out;
    for (std::size_t code = 0; code < names.size(); ++code)
        if (!names[code].empty())
            if (const std::optional<double> width = standard_font_width(*standard, names[code]))
                out.single[static_cast<std::uint32_t>(code)] = *width;
    return out;
}

std::optional<GlyphWidths> simple_widths(QPDFObjectHandle font, const GlyphNames& names) {
    QPDFObjectHandle widths = font.getKey("/Widths");
    const std::optional<double> first = fonts_number(font.getKey("/FirstChar"));
    if (!widths.isArray() || !first) return standard_widths(font, names);
    GlyphWidths out;
    if (QPDFObjectHandle descriptor = font.getKey("/FontDescriptor"); descriptor.isDictionary())
        out.fallback = fonts_number(descriptor.getKey("/MissingWidth")).value_or(0);
    // A Type 3 font's widths are in its own glyph space.
    double scale = 1;
    if (font.getKey("/Subtype").isNameAndEquals("/Type3")) {
        QPDFObjectHandle matrix = font.getKey("/FontMatrix");
        const std::optional<double> a = matrix.isArray() ? fonts_number(matrix.getArrayItem(0)) : std::nullopt;
        scale = a ? *a * 1000 : 1;
    }
    out.fallback *= scale;
    const int count = widths.getArrayNItems();
    for (int k = 0; k < count && k < 256; ++k) {
        const double code = *first + k;
        if (code < 0 || code > 255) continue;
        if (std::optional<double> width = fonts_number(widths.getArrayItem(k)))
            out.single[static_cast<std::uint32_t>(code)] = *width * scale;
    }
    return out;
}

std::optional<GlyphWidths> composite_widths(QPDFObjectHandle font) {
    QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
    if (!descendants.isArray() || descendants.getArrayNItems() < 1) return std::nullopt;
    QPDFObjectHandle child = descendants.getArrayItem(0);
    if (!child.isDictionary()) return std::nullopt;
    QPDFObjectHandle w = child.getKey("/W");
    const std::optional<double> dw = fonts_number(child.getKey("/DW"));
    if (!w.isArray() && !dw) return std::nullopt;
    GlyphWidths out;
    out.fallback = dw.value_or(1000);
    if (!w.isArray()) return out;
    std::vector<QPDFObjectHandle> items = w.getArrayAsVector();
    for (std::size_t k = 0; k + 1 < items.size();) {
        const std::optional<double> start = fonts_number(items[k]);
        if (!start || *start < 0 || *start > 65535) break;
        const auto first = static_cast<std::uint32_t>(*start);
        if (items[k + 1].isArray()) {
            const int count = items[k + 1].getArrayNItems();
            for (int j = 0; j < count && first + j <= 65535; ++j)
                if (std::optional<double> width = fonts_number(items[k + 1].getArrayItem(j))) out.single[first + j] = *width;
            k += 2;
        } else {
            if (k + 2 >= items.size()) break;
            const std::optional<double> end = fonts_number(items[k + 1]);
            const std::optional<double> width = fonts_number(items[k + 2]);
            if (end && width && *end >= *start) out.ranges.push_back({first, static_cast<std::uint32_t>(std::min(*end, 65535.0)), *width});
            k += 3;
        }
    }
    return out;
}

// A glyph that reads as white space only (a tab, a no-break or em space, a
// line end) parts words as a space does: the pen moved by its width, so
// the line goes on.
void as_space(std::string& text) {
    if (!text.empty() && trim_white_space(text).empty()) text = " ";
}

std::shared_ptr<const FontDecoder> font_decoder(QPDFObjectHandle font) {
    auto decoder = std::make_shared<FontDecoder>();
    decoder->composite = font.getKey("/Subtype").isNameAndEquals("/Type0");
    QPDFObjectHandle to_unicode = font.getKey("/ToUnicode");
    if (to_unicode.isStream()) decoder->table = parse_to_unicode_cmap(cmap_text(to_unicode));
    for (auto& entry : decoder->table.codes) as_space(entry.second);
    if (decoder->composite) {
        decoder->widths = composite_widths(font);
        decoder->code_bytes = decoder->table.codes.empty() ? 2 : decoder->table.width;
        return decoder;
    }
    const GlyphNames names = simple_font_names(font);
    decoder->widths = simple_widths(font, names);
    decoder->simple = simple_font_texts(font, names);
    for (std::optional<std::string>& text : decoder->simple)
        if (text) as_space(*text);
    for (const auto& [code, text] : decoder->table.codes)
        if (code.size() == 1) decoder->simple[static_cast<unsigned char>(code[0])] = text;
    return decoder;
}

}  // namespace

double GlyphWidths::width_of(std::uint32_t code) const {
    if (auto found = single.find(code); found != single.end()) return found->second;
    for (const Range& range : ranges)
        if (code >= range.first && code <= range.last) return range.width;
    return fallback;
}

void decode_glyphs(const FontDecoder& decoder, std::string_view bytes, std::vector<Glyph>& out) {
    if (!decoder.composite) {
        for (char c : bytes) {
            const auto code = static_cast<unsigned char>(c);
            const std::optional<std::string>& text = decoder.simple[code];
            out.push_back(Glyph{text ? std::string_view(*text) : kReplacement, code, true});
        }
        return;
    }
    std::string key;
    for (std::size_t at = 0; at < bytes.size(); at += decoder.code_bytes) {
        key.assign(bytes.substr(at, decoder.code_bytes));
        std::uint32_t code = 0;
        for (char c : key) code = (code << 8) | static_cast<unsigned char>(c);
        const auto found = decoder.table.codes.find(key);
        out.push_back(Glyph{found != decoder.table.codes.end() ? std::string_view(found->second) : kReplacement, code,
                            key.size() == 1});
    }
}

QPDFObjectHandle page_resources(QPDFObjectHandle page) {
    QPDFObjectHandle own = page.getKey("/Resources");
    if (!own.isIndirect() && own.isDictionary()) return own;
    std::unordered_set<std::uint64_t> seen;
    QPDFObjectHandle node = page;
    for (int depth = 0; depth < kPageTreeDepth && node.isDictionary(); ++depth) {
        QPDFObjectHandle resources = node.getKey("/Resources");
        if (resources.isIndirect()) return resources.isDictionary() && !resources.isStream() ? resources : QPDFObjectHandle::newNull();
        QPDFObjectHandle parent = node.getKey("/Parent");
        if (!parent.isIndirect() || !seen.insert(pdf::object_key(parent.getObjGen())).second) break;
        node = parent;
    }
    return QPDFObjectHandle::newNull();
}

FontTable build_font_decoders(QPDFObjectHandle resources, FontCache& cache) {
    FontTable table;
    if (!resources.isDictionary()) return table;
    QPDFObjectHandle fonts = resources.getKey("/Font");
    if (!fonts.isDictionary()) return table;
    for (const std::string& key : fonts.getKeys()) {
        QPDFObjectHandle font = fonts.getKey(key);
        if (!font.isDictionary()) continue;
        std::shared_ptr<const FontDecoder> decoder;
        if (font.isIndirect()) {
            std::shared_ptr<const FontDecoder>& cached = cache[pdf::object_key(font.getObjGen())];
            if (!cached) cached = font_decoder(font);
            decoder = cached;
        } else {
            decoder = font_decoder(font);
        }
        table.emplace(key, std::move(decoder));
    }
    return table;
}

}  // namespace tolvo::pdftext
