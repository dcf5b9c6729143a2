# Small PDF files for the PDF text tests: a catalog, a page tree, one font
# (object 3) and a page and its content stream for each content given.
import struct
import zlib

# A font that is none of the standard ones and gives no widths, so that a
# shown string does not move the pen.
NO_WIDTHS = b"<< /Type /Font /Subtype /Type1 /BaseFont /TestSans >>"
# Every printable code 500 thousandths wide.
WIDE_HELVETICA = (b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /Widths [" +
                  b" 500" * 95 + b"] >>")


def stream(data, extra=b"", compress=False):
    if compress:
        data = zlib.compress(data)
        extra += b" /Filter /FlateDecode"
    return b"<< /Length %d%s >>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def pdf_file(objects, trailer=b"/Root 1 0 R"):
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    return out + b"trailer\n<< /Size %d %s >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, trailer, xref)


def packed_pdf(objects, trailer=b"/Root 1 0 R"):
    """The objects numbered from 1 as `pdf_file` numbers them, each one that is not a stream kept
    in one compressed object stream, the places given by a cross-reference stream."""
    kept = [(number, body) for number, body in enumerate(objects, 1) if b"stream\n" not in body]
    heads = b" ".join(b"%d %d" % (number, sum(len(body) + 1 for _, body in kept[:k]))
                      for k, (number, _) in enumerate(kept)) + b" "
    data = zlib.compress(heads + b"".join(body + b" " for _, body in kept))
    packer = len(objects) + 1
    out = b"%PDF-1.5\n"
    offsets = {}
    for number, body in [(n, b) for n, b in enumerate(objects, 1) if b"stream\n" in b]:
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    offsets[packer] = len(out)
    out += (b"%d 0 obj\n<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>\nstream\n"
            % (packer, len(kept), len(heads), len(data)) + data + b"\nendstream\nendobj\n")
    xref = packer + 1
    offsets[xref] = len(out)
    where = {number: k for k, (number, _) in enumerate(kept)}
    rows = b"".join(struct.pack(">BIH", 1, offsets[n], 0) if n in offsets else
                    struct.pack(">BIH", 2, packer, where[n]) if n in where else struct.pack(">BIH", 0, 0, 65535)
                    for n in range(xref + 1))
    out += (b"%d 0 obj\n<< /Type /XRef /Size %d /W [1 4 2] %s /Length %d >>\nstream\n"
            % (xref, xref + 1, trailer, len(rows)) + rows + b"\nendstream\nendobj\n")
    return out + b"startxref\n%d\n%%%%EOF\n" % offsets[xref]


def page_id(index):
    """The object number of the page at `index` (from 0)."""
    return 4 + 2 * index


def text_pdf(contents, font=NO_WIDTHS, catalog=b"", extra=(), trailer=b"/Root 1 0 R"):
    """Objects after the pages are numbered from page_id(len(contents))."""
    kids = b" ".join(b"%d 0 R" % page_id(k) for k in range(len(contents)))
    objects = [b"<< /Type /Catalog /Pages 2 0 R " + catalog + b" >>",
               b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % len(contents), font]
    for k, content in enumerate(contents):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                       b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % (page_id(k) + 1))
        objects.append(stream(content))
    return pdf_file(objects + list(extra), trailer)


def type0(to_unicode_ref=b""):
    return (b"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H " + to_unicode_ref +
            b" /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /DW 500 >>] >>")


def glyph_font_pdf(*rows, per_page=30):
    """Pages of lines shown glyph by glyph through a composite font whose ToUnicode map gives each
    glyph its character: each row's characters as they stand on the line, left to right, the way
    a producer draws right-to-left text after shaping it; `per_page` rows to a page."""
    chars = sorted({c for row in rows for c in row})
    cid = {c: k + 1 for k, c in enumerate(chars)}
    cmap = (b"begincmap\n1 begincodespacerange <0000> <FFFF> endcodespacerange\n%d beginbfchar\n" % len(chars) +
            b"".join(b"<%04X> <%s>\n" % (cid[c], c.encode("utf-16-be").hex().upper().encode()) for c in chars) +
            b"endbfchar\nendcmap")
    pages = [rows[k:k + per_page] for k in range(0, len(rows), per_page)] or [()]
    shown = [b"".join(b"BT /F1 12 Tf 72 %d Td <%s> Tj ET\n" % (700 - 20 * k, "".join("%04X" % cid[c] for c in row).encode())
                      for k, row in enumerate(page)) for page in pages]
    return text_pdf(shown, font=type0(b"/ToUnicode %d 0 R" % page_id(len(pages))), extra=[stream(cmap)])


def lines(*rows):
    """A content stream with each (x, y, text) shown by Tj."""
    body = b"".join(b"BT /F1 12 Tf %g %g Td (%s) Tj ET\n" % (x, y, text) for x, y, text in rows)
    return body


def cff_index(items):
    """A CFF INDEX of the byte strings, with four-byte offsets."""
    if not items:
        return b"\0\0"
    offsets, at = [], 1
    for item in items:
        offsets.append(at)
        at += len(item)
    offsets.append(at)
    return (len(items).to_bytes(2, "big") + b"\x04" + b"".join(o.to_bytes(4, "big") for o in offsets)
            + b"".join(items))


def cff_program(glyphs, supplements=(), standard_encoding=False):
    """A compact (Type 1C) font program holding `glyphs`, (string id or name, code) pairs after
    .notdef: a name is a string of the program's own, numbered from 391. Its encoding places each
    glyph at its code (format 0), then the (code, string id) `supplements`; or it is the standard
    encoding."""
    custom = [g for g, _ in glyphs if isinstance(g, str)]
    sids = [391 + custom.index(g) if isinstance(g, str) else g for g, _ in glyphs]

    def top(charset, encoding, char_strings):
        return b"".join(b"\x1d" + v.to_bytes(4, "big", signed=True) + op
                        for v, op in ((charset, b"\x0f"), (encoding, b"\x10"), (char_strings, b"\x11")))

    head = b"\x01\x00\x04\x04" + cff_index([b"Test"])
    strings = cff_index([g.encode() for g in custom])
    start = len(head) + len(cff_index([top(0, 0, 0)])) + len(strings) + 2
    charset = b"\x00" + b"".join(s.to_bytes(2, "big") for s in sids)
    encoding = bytes([0x80 if supplements else 0, len(glyphs)]) + bytes(code for _, code in glyphs)
    if supplements:
        encoding += bytes([len(supplements)]) + b"".join(bytes([c]) + s.to_bytes(2, "big") for c, s in supplements)
    char_strings = cff_index([b"\x0e"] * (len(glyphs) + 1))
    encoding_at = 0 if standard_encoding else start + len(charset)
    dict_index = cff_index([top(start, encoding_at, start + len(charset) + len(encoding))])
    return head + dict_index + strings + b"\0\0" + charset + encoding + char_strings
