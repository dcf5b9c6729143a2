#include "text/readers/pdf/fonts.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "formats/pdf/object_streams.h"
#include "formats/pdf/stream_sink.h"
#include "unicode/utf8_text.h"

namespace tolvo::pdftext {

namespace {

// A ToUnicode stream's data is never read past this.
constexpr std::uint64_t kCMapStreamLimit = 16777216;
// How far up the page tree a page's inherited resources are looked for.
constexpr int kPageTreeDepth = 64;

std::optional<double> number(QPDFObjectHandle object) {
    if (object.isInteger() || object.isReal()) return object.getNumericValue();
    return std::nullopt;
}

// The CMap text: the stream's data, decoded through its filters (nothing
// when that fails), as UTF-8 with bad sequences replaced.
std::string cmap_text(QPDFObjectHandle stream) {
    std::string data;
    {
        pdf::StreamSink sink(&data, kCMapStreamLimit);
        bool done = false;
        try {
            done = stream.pipeStreamData(&sink, 0, qpdf_dl_all, true, false);
        } catch (const std::exception&) {
            done = false;
        }
        if (!done || sink.past_limit()) data.clear();
    }
    std::string text;
    for (std::size_t at = 0; at < data.size();) append_utf8(text, next_code_point(data, at));
    return text;
}

std::optional<GlyphWidths> simple_widths(QPDFObjectHandle font) {
    QPDFObjectHandle widths = font.getKey("/Widths");
    const std::optional<double> first = number(font.getKey("/FirstChar"));
    if (!widths.isArray() || !first) return std::nullopt;
    GlyphWidths out;
    if (QPDFObjectHandle descriptor = font.getKey("/FontDescriptor"); descriptor.isDictionary())
        out.fallback = number(descriptor.getKey("/MissingWidth")).value_or(0);
    const int count = widths.getArrayNItems();
    for (int k = 0; k < count && k < 256; ++k) {
        const double code = *first + k;
        if (code < 0 || code > 255) continue;
        if (std::optional<double> width = number(widths.getArrayItem(k)))
            out.single[static_cast<std::uint32_t>(code)] = *width;
    }
    return out;
}

std::optional<GlyphWidths> composite_widths(QPDFObjectHandle font) {
    QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
    if (!descendants.isArray() || descendants.getArrayNItems() < 1) return std::nullopt;
    QPDFObjectHandle child = descendants.getArrayItem(0);
    if (!child.isDictionary()) return std::nullopt;
    QPDFObjectHandle w = child.getKey("/W");
    const std::optional<double> dw = number(child.getKey("/DW"));
    if (!w.isArray() && !dw) return std::nullopt;
    GlyphWidths out;
    out.code_bytes = 2;
    out.fallback = dw.value_or(1000);
    if (!w.isArray()) return out;
    std::vector<QPDFObjectHandle> items = w.getArrayAsVector();
    for (std::size_t k = 0; k + 1 < items.size();) {
        const std::optional<double> start = number(items[k]);
        if (!start || *start < 0 || *start > 65535) break;
        const auto first = static_cast<std::uint32_t>(*start);
        if (items[k + 1].isArray()) {
            const int count = items[k + 1].getArrayNItems();
            for (int j = 0; j < count && first + j <= 65535; ++j)
                if (std::optional<double> width = number(items[k + 1].getArrayItem(j))) out.single[first + j] = *width;
            k += 2;
        } else {
            if (k + 2 >= items.size()) break;
            const std::optional<double> end = number(items[k + 1]);
            const std::optional<double> width = number(items[k + 2]);
            if (end && width && *end >= *start) out.ranges.push_back({first, static_cast<std::uint32_t>(std::min(*end, 65535.0)), *width});
            k += 3;
        }
    }
    return out;
}

std::shared_ptr<const FontDecoder> font_decoder(QPDFObjectHandle font) {
    auto decoder = std::make_shared<FontDecoder>();
    const bool composite = font.getKey("/Subtype").isNameAndEquals("/Type0");
    decoder->widths = composite ? composite_widths(font) : simple_widths(font);
    QPDFObjectHandle to_unicode = font.getKey("/ToUnicode");
    if (to_unicode.isStream()) {
        decoder->table = parse_to_unicode_cmap(cmap_text(to_unicode));
        decoder->kind = decoder->table.codes.empty() ? FontDecoder::Kind::Opaque : FontDecoder::Kind::Mapped;
    } else {
        decoder->kind = composite ? FontDecoder::Kind::Opaque : FontDecoder::Kind::Ascii;
    }
    return decoder;
}

// The page's own inline resources, else the nearest resources it or an
// ancestor refers to by reference (which must be a dictionary).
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

}  // namespace

double GlyphWidths::width_of(std::uint32_t code) const {
    if (auto found = single.find(code); found != single.end()) return found->second;
    for (const Range& range : ranges)
        if (code >= range.first && code <= range.last) return range.width;
    return fallback;
}

std::optional<std::string> decode_text_string(const FontDecoder& decoder, std::string_view bytes) {
    std::string out;
    switch (decoder.kind) {
    case FontDecoder::Kind::Opaque:
        return std::nullopt;
    case FontDecoder::Kind::Ascii:
        for (char c : bytes)
            if (c >= 0x20 && c <= 0x7E) out.push_back(c);
        return out;
    case FontDecoder::Kind::Mapped:
        for (std::size_t at = 0; at < bytes.size(); at += decoder.table.width) {
            const auto found = decoder.table.codes.find(std::string(bytes.substr(at, decoder.table.width)));
            if (found != decoder.table.codes.end()) out += found->second;
        }
        return out;
    }
    return std::nullopt;
}

std::optional<double> string_advance(const FontDecoder& decoder, std::string_view bytes, double size,
                                     double char_spacing, double word_spacing) {
    if (!decoder.widths) return std::nullopt;
    const GlyphWidths& widths = *decoder.widths;
    double advance = 0;
    for (std::size_t at = 0; at + widths.code_bytes <= bytes.size(); at += widths.code_bytes) {
        std::uint32_t code = 0;
        for (std::size_t k = 0; k < widths.code_bytes; ++k) code = (code << 8) | static_cast<unsigned char>(bytes[at + k]);
        advance += widths.width_of(code) / 1000.0 * size + char_spacing;
        if (widths.code_bytes == 1 && code == 32) advance += word_spacing;
    }
    return advance;
}

FontTable build_font_decoders(QPDFObjectHandle page, FontCache& cache) {
    FontTable table;
    QPDFObjectHandle resources = page_resources(page);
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
