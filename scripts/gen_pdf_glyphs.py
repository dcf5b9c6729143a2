#!/usr/bin/env python3
"""Generates the PDF text reader's glyph data from Debian's python3-fonttools
and fonts-urw-base35.

Inputs (read only, nothing is downloaded): fontTools.agl (the Adobe Glyph List and
the ITC Zapf Dingbats list), fontTools.encodings (StandardEncoding, MacRoman) and
fontTools.cffLib (the standard strings of compact font programs, which name their
glyphs by number).
WinAnsiEncoding is Python's cp1252 codec named through the glyph list, as the PDF
standard defines it; PDFDocEncoding is Latin-1 with the glyph names the standard
gives for its other codes.  The metrics (AFM files) of the URW fonts that are
metric-compatible with the 14 standard fonts give each standard font's built-in
encoding and its glyph widths by name, from their "C code ; WX width ; N name"
lines.

Output: glyph_data.cpp in the given folder, defining what
src/text/readers/pdf/glyphs/glyph_data.h declares.  Two runs over the same
package write the same bytes.

Usage: gen_pdf_glyphs.py OUTDIR AFMDIR
"""

import os
import sys

from fontTools import agl
from fontTools.encodings.MacRoman import MacRoman
from fontTools.encodings.StandardEncoding import StandardEncoding
from fontTools.cffLib import cffStandardStrings

# PDFDocEncoding's codes that are not Latin-1, by glyph name.
PDFDOC_NAMES = {
    0x18: "breve", 0x19: "caron", 0x1A: "circumflex", 0x1B: "dotaccent", 0x1C: "hungarumlaut",
    0x1D: "ogonek", 0x1E: "ring", 0x1F: "tilde",
    0x80: "bullet", 0x81: "dagger", 0x82: "daggerdbl", 0x83: "ellipsis", 0x84: "emdash",
    0x85: "endash", 0x86: "florin", 0x87: "fraction", 0x88: "guilsinglleft", 0x89: "guilsinglright",
    0x8A: "minus", 0x8B: "perthousand", 0x8C: "quotedblbase", 0x8D: "quotedblleft",
    0x8E: "quotedblright", 0x8F: "quoteleft", 0x90: "quoteright", 0x91: "quotesinglbase",
    0x92: "trademark", 0x93: "fi", 0x94: "fl", 0x95: "Lslash", 0x96: "OE", 0x97: "Scaron",
    0x98: "Ydieresis", 0x99: "Zcaron", 0x9A: "dotlessi", 0x9B: "lslash", 0x9C: "oe",
    0x9D: "scaron", 0x9E: "zcaron", 0xA0: "Euro",
}


# The standard fonts, in the order of the reader's StandardFont enum, and the
# URW font whose metrics stand for each.
STANDARD_FONTS = [
    ("Courier", "NimbusMonoPS-Regular"), ("Courier-Bold", "NimbusMonoPS-Bold"),
    ("Courier-Oblique", "NimbusMonoPS-Italic"), ("Courier-BoldOblique", "NimbusMonoPS-BoldItalic"),
    ("Helvetica", "NimbusSans-Regular"), ("Helvetica-Bold", "NimbusSans-Bold"),
    ("Helvetica-Oblique", "NimbusSans-Italic"), ("Helvetica-BoldOblique", "NimbusSans-BoldItalic"),
    ("Times-Roman", "NimbusRoman-Regular"), ("Times-Bold", "NimbusRoman-Bold"),
    ("Times-Italic", "NimbusRoman-Italic"), ("Times-BoldItalic", "NimbusRoman-BoldItalic"),
    ("Symbol", "StandardSymbolsPS"), ("ZapfDingbats", "D050000L"),
]


def read_afm(path):
    """The built-in encoding (names by code) and the widths by glyph name of an AFM file."""
    encoding = [None] * 256
    widths = {}
    with open(path, encoding="latin-1") as afm:
        for line in afm:
            if not line.startswith("C "):
                continue
            fields = dict(part.strip().split(None, 1) for part in line.split(";") if part.strip())
            name = fields.get("N")
            if name is None or "WX" not in fields or name == ".notdef":
                continue
            code = int(fields["C"])
            widths.setdefault(name, int(round(float(fields["WX"]))))
            if 0 <= code < 256:
                encoding[code] = name
    if not widths:
        sys.exit("gen_pdf_glyphs.py: no glyph metrics in %s" % path)
    return encoding, widths


def standard_fonts(afm_dir):
    parts = []
    table = []
    for index, (font, urw) in enumerate(STANDARD_FONTS):
        encoding, widths = read_afm(os.path.join(afm_dir, urw + ".afm"))
        parts.append(encoding_array("kBuiltIn%d" % index, encoding))
        items = "".join("    {%s, %d},\n" % (c_string(name), width)
                        for name, width in sorted(widths.items(), key=lambda item: item[0].encode()))
        parts.append("const GlyphWidth kWidths%d[] = {\n%s};\n" % (index, items))
        table.append("    {%s, kBuiltIn%d, kWidths%d, %d},  // from %s\n"
                     % (c_string(font), index, index, len(widths), urw))
    parts.append("const StandardFontData kStandardFonts[%d] = {\n%s};\n" % (len(table), "".join(table)))
    return "".join(parts)


def c_string(text):
    """A C++ string literal of the UTF-8 bytes, non-ASCII as three-digit octal escapes."""
    out = []
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if ch in '"\\' or not 0x20 <= byte < 0x7F:
            out.append("\\%03o" % byte)
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def name_of(code_point):
    """The glyph list's name for a character: its AGLFN name, else the first full-list name."""
    name = agl.UV2AGL.get(code_point)
    if name is None:
        name = min((n for n, points in agl.LEGACY_AGL2UV.items() if points == [code_point]), default=None)
    if name is None:
        sys.exit("gen_pdf_glyphs.py: no glyph name for U+%04X" % code_point)
    return name


def win_ansi():
    names = [None] * 256
    for code in range(0x20, 256):
        try:
            ch = bytes([code]).decode("cp1252")
        except UnicodeDecodeError:
            names[code] = "bullet"  # the standard gives every unused code from 041 up the bullet
            continue
        if code == 0xA0:
            names[code] = "space"
        elif code == 0xAD:
            names[code] = "hyphen"
        elif code == 0x7F:
            names[code] = "bullet"
        else:
            names[code] = name_of(ord(ch))
    return names


def pdf_doc():
    names = [None] * 256
    for code in list(range(0x20, 0x7F)) + list(range(0xA1, 0x100)):
        if code != 0xAD:
            names[code] = name_of(code)
    for code, name in PDFDOC_NAMES.items():
        names[code] = name
    return names


def plain(names):
    return [None if name in (None, ".notdef", "DEL") else name for name in names]


def encoding_array(symbol, names):
    items = ",\n    ".join("nullptr" if name is None else c_string(name) for name in names)
    return "const char* const %s[256] = {\n    %s};\n" % (symbol, items)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    out_dir = sys.argv[1]
    afm_dir = sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    entries = sorted((name.encode(), "".join(map(chr, points))) for name, points in agl.LEGACY_AGL2UV.items())
    # The names "a1", "a2", ... that read otherwise in the Zapf Dingbats font.
    dingbats = [(number, agl.toUnicode("a%d" % number, isZapfDingbats=True)) for number in range(1, 1000)]
    dingbats = [(number, text) for number, text in dingbats if text and text != agl.toUnicode("a%d" % number)]
    parts = [
        "// Generated by scripts/gen_pdf_glyphs.py from python3-fonttools and fonts-urw-base35; do not edit.\n",
        '#include "text/readers/pdf/glyphs/glyph_data.h"\n\n',
        "namespace tolvo::pdftext::glyph_data {\n\n",
        "const GlyphEntry kGlyphList[] = {\n",
        "".join("    {%s, %s},\n" % (c_string(name.decode()), c_string(text)) for name, text in entries),
        "};\n",
        "const std::size_t kGlyphListSize = %d;\n\n" % len(entries),
        "const DingbatEntry kDingbats[] = {\n",
        "".join("    {%d, %s},\n" % (number, c_string(text)) for number, text in dingbats),
        "};\n",
        "const std::size_t kDingbatsSize = %d;\n\n" % len(dingbats),
        encoding_array("kStandardEncoding", plain(StandardEncoding)),
        encoding_array("kMacRomanEncoding", plain(MacRoman)),
        encoding_array("kWinAnsiEncoding", win_ansi()),
        encoding_array("kPdfDocEncoding", pdf_doc()),
        "const char* const kCffStandardStrings[%d] = {\n    %s};\n" % (
            len(cffStandardStrings), ",\n    ".join(c_string(name) for name in cffStandardStrings)),
        "const std::size_t kCffStandardStringCount = %d;\n" % len(cffStandardStrings),
        "\n",
        standard_fonts(afm_dir),
        "\n}  // namespace tolvo::pdftext::glyph_data\n",
    ]
    path = os.path.join(out_dir, "glyph_data.cpp")
    text = "".join(parts)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as existing:
            if existing.read() == text:
                return
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main()
