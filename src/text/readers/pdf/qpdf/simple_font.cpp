#include "text/readers/pdf/qpdf/simple_font.h"

#include <exception>
#include <new>
#include <string_view>
#include <utility>

#include "formats/pdf/qpdf/stream_sink.h"
#include "text/readers/pdf/glyphs/cff_encoding.h"
#include "text/readers/pdf/glyphs/encodings.h"
#include "text/readers/pdf/glyphs/glyph_names.h"
#include "unicode/utf8_text.h"

namespace tolvo::pdftext {

namespace {

// A font program is never read past this for its built-in encoding.
constexpr std::uint64_t kFontProgramLimit = 16777216;

using Names = GlyphNames;

void fill(Names& names, SimpleEncoding encoding) {
    for (int code = 0; code < 256; ++code) {
        const char* name = encoding_glyph_name(encoding, static_cast<unsigned char>(code));
        names[code] = name ? name : "";
    }
}

// The base font's name without a subset prefix ("ABCDEF+").
std::string base_font(QPDFObjectHandle font) {
    QPDFObjectHandle base = font.getKey("/BaseFont");
    std::string name = base.isName() ? base.getName().substr(1) : "";
    if (name.size() > 7 && name[6] == '+') name.erase(0, 7);
    return name;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }

// The encoding an embedded program defines: a compact (Type 1C) program's
// own, or what a Type 1 program's clear-text part says, "StandardEncoding"
// or the codes of its "dup code /name put" lines. False when there is none.
bool program_encoding(QPDFObjectHandle descriptor, Names& names) {
    if (!descriptor.isDictionary()) return false;
    if (QPDFObjectHandle compact = descriptor.getKey("/FontFile3");
        compact.isStream() && compact.getDict().getKey("/Subtype").isNameAndEquals("/Type1C")) {
        std::optional<Names> read = cff_builtin_encoding(stream_data(compact, kFontProgramLimit));
        if (!read) return false;
        names = std::move(*read);
        return true;
    }
    QPDFObjectHandle program = descriptor.getKey("/FontFile");
    if (!program.isStream()) return false;
    const std::string data = stream_data(program, kFontProgramLimit);
    std::string_view text = data;
    text = text.substr(0, text.find("eexec"));
    const std::size_t at = text.find("/Encoding");
    if (at == std::string_view::npos) return false;
    text.remove_prefix(at + 9);
    std::size_t start = 0;
    while (start < text.size() && is_space(text[start])) ++start;
    if (text.substr(start).starts_with("StandardEncoding")) {
        fill(names, SimpleEncoding::Standard);
        return true;
    }
    text = text.substr(0, text.find(" def"));
    names.fill("");
    for (std::size_t dup = text.find("dup "); dup != std::string_view::npos; dup = text.find("dup ", dup + 4)) {
        std::size_t k = dup + 4;
        int code = 0;
        bool digits = false;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9' && code < 256) {
            code = code * 10 + (text[k++] - '0');
            digits = true;
        }
        while (k < text.size() && is_space(text[k])) ++k;
        if (!digits || code > 255 || k >= text.size() || text[k] != '/') continue;
        const std::size_t end = text.find_first_of(" \t\r\n/", k + 1);
        names[code] = std::string(text.substr(k + 1, end == std::string_view::npos ? std::string_view::npos : end - k - 1));
    }
    return true;
}

// The glyph names by code before /Differences.
Names base_names(QPDFObjectHandle font, QPDFObjectHandle encoding, bool type3) {
    Names names;
    QPDFObjectHandle named = encoding.isDictionary() ? encoding.getKey("/BaseEncoding") : encoding;
    if (named.isName()) {
        if (std::optional<SimpleEncoding> base = simple_encoding_named(named.getName())) {
            fill(names, *base);
            return names;
        }
    }
    if (type3) return names;
    QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
    if (program_encoding(descriptor, names)) return names;
    // A TrueType font that names no encoding reads as WinAnsiEncoding, as text extraction
    // reads it, unless it is a standard font given without a program of its own (the symbol
    // fonts keep their own encodings).
    const std::optional<StandardFont> standard = standard_font_of(font);
    const bool symbolic = standard == StandardFont::Symbol || standard == StandardFont::ZapfDingbats;
    const bool embedded = descriptor.isDictionary() &&
                          (descriptor.getKey("/FontFile2").isStream() || descriptor.getKey("/FontFile3").isStream());
    if (font.getKey("/Subtype").isNameAndEquals("/TrueType") && !symbolic && (embedded || !standard)) {
        fill(names, SimpleEncoding::WinAnsi);
        return names;
    }
    // A standard font's own encoding; any other font's is taken to be the
    // standard encoding.
    if (standard) {
        for (int code = 0; code < 256; ++code) {
            const char* name = standard_font_glyph(*standard, static_cast<unsigned char>(code));
            names[code] = name ? name : "";
        }
        return names;
    }
    fill(names, SimpleEncoding::Standard);
    return names;
}

void apply_differences(QPDFObjectHandle encoding, Names& names) {
    if (!encoding.isDictionary()) return;
    QPDFObjectHandle differences = encoding.getKey("/Differences");
    if (!differences.isArray()) return;
    long long code = 256;
    for (QPDFObjectHandle item : differences.getArrayAsVector()) {
        if (item.isInteger()) {
            code = item.getIntValue();
        } else if (item.isName()) {
            if (code >= 0 && code < 256) names[static_cast<std::size_t>(code)] = item.getName().substr(1);
            if (code < 256) ++code;
        }
    }
}

}  // namespace

std::string stream_data(QPDFObjectHandle stream, std::uint64_t limit) {
    std::string data;
    pdf::StreamSink sink(&data, limit);
    bool done = false;
    try {
        done = sink.pipe(stream, qpdf_dl_all);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // A stream the reader cannot get at reads as an empty one.
        done = false;
    }
    if (!done || sink.past_limit()) data.clear();
    return data;
}

std::optional<StandardFont> standard_font_of(QPDFObjectHandle font) { return standard_font_named(base_font(font)); }

GlyphNames simple_font_names(QPDFObjectHandle font) {
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    Names names = base_names(font, encoding, font.getKey("/Subtype").isNameAndEquals("/Type3"));
    apply_differences(encoding, names);
    return names;
}

SimpleTexts simple_font_texts(QPDFObjectHandle font, const GlyphNames& names) {
    const std::string base = base_font(font);
    const bool dingbats = base.starts_with("ZapfDingbats") || base.starts_with("Dingbats");
    SimpleTexts texts;
    for (std::size_t code = 0; code < 256; ++code) {
        if (names[code].empty()) continue;
        texts[code] = glyph_name_text(names[code], dingbats);
        // A glyph whose name tells no character (a math font's
        // "summationdisplay", a subset's "g17") reads as its code, as text
        // extraction reads it; a control code tells nothing.
        const bool printable = (code >= 0x20 && code < 0x7F) || code >= 0xA0;
        if (!texts[code] && printable && names[code] != ".notdef") {
            std::string text;
            append_utf8(text, static_cast<char32_t>(code));
            texts[code] = std::move(text);
        }
    }
    return texts;
}

}  // namespace tolvo::pdftext
