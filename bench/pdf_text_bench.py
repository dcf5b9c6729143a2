"""Times reading the text of a generated 2,000-page PDF (or the pages given)
through `open("text:...")` and the root's text, against `pdftotext FILE -`
(poppler-utils) on the same file, in the same run. Each page holds 40 lines
of 10 words, shown by Tj and TJ with a Flate-compressed content stream and a
font with glyph widths. Then the same for a bundled DjVu document of as many
pages, each with a hidden text of 40 lines of 10 words (made by djvulibre's
cjb2, djvm and djvused), against `djvutxt FILE` (djvulibre-bin).
The goal is the peers' speed.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/pdf_text_bench.py [pages]
It is a benchmark, not a test: it prints the times and the ratio.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

import _tolvo

PDFTOTEXT = shutil.which("pdftotext")
if PDFTOTEXT is None:
    sys.exit("the pdftotext program is not installed (apt-get install poppler-utils)")
DJVU_TOOLS = {name: shutil.which(name) for name in ("djvutxt", "cjb2", "djvm", "djvused")}
if None in DJVU_TOOLS.values():
    sys.exit("djvulibre's tools are not installed (apt-get install djvulibre-bin)")

FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /Widths [" + b" 500" * 95 + b"] >>"


def content(page):
    rows = []
    for line in range(40):
        words = b" ".join(b"w%dp%dl%d" % (k, page, line) for k in range(10))
        if line % 2:
            rows.append(b"BT /F1 10 Tf 72 %d Td (%s) Tj ET" % (760 - 18 * line, words))
        else:
            rows.append(b"BT /F1 10 Tf 72 %d Td [(%s) -250 (end)] TJ ET" % (760 - 18 * line, words))
    return zlib.compress(b"\n".join(rows))


def generated_pdf(pages):
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None, FONT]
    kids = []
    for page in range(pages):
        data = content(page)
        kids.append(len(objects) + 1)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                       b"/Contents %d 0 R >>" % (len(objects) + 2))
        objects.append(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream")
    objects[1] = b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) + b"] /Count %d >>" % pages
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def page_text(page):
    lines = []
    for line in range(40):
        top = 3000 - 70 * line
        words = " ".join('(word %d %d %d %d "w%dp%dl%d")' % (100 + 200 * k, top - 50, 280 + 200 * k, top, k, page, line)
                         for k in range(10))
        lines.append("(line 100 %d 2280 %d %s)" % (top - 50, top, words))
    return "(page 0 0 2400 3100 (para 100 200 2280 3000 %s))" % " ".join(lines)


def generated_djvu(folder, pages):
    """A bundled document of copies of one blank page, each given its text."""
    blank = os.path.join(folder, "blank.pbm")
    with open(blank, "wb") as out:
        out.write(b"P4\n2400 3100\n" + b"\x00" * (300 * 3100))
    first = os.path.join(folder, "p00001.djvu")
    subprocess.run([DJVU_TOOLS["cjb2"], "-dpi", "300", blank, first], check=True)
    parts = [first]
    for page in range(2, pages + 1):
        parts.append(os.path.join(folder, "p%05d.djvu" % page))
        shutil.copyfile(first, parts[-1])
    path = os.path.join(folder, "bench.djvu")
    subprocess.run([DJVU_TOOLS["djvm"], "-c", path] + parts, check=True)
    script = os.path.join(folder, "script.djvused")
    with open(script, "w") as out:
        for page in range(1, pages + 1):
            text = os.path.join(folder, "t%05d.txt" % page)
            with open(text, "w") as page_out:
                page_out.write(page_text(page))
            out.write("select %d\nset-txt %s\n" % (page, text))
        out.write("save\n")
    subprocess.run([DJVU_TOOLS["djvused"], path, "-f", script], check=True)
    return path


def best_of(runs, task):
    best = None
    result = None
    for _ in range(runs):
        start = time.perf_counter()
        result = task()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, result


def main():
    pages = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "bench.pdf")
        with open(path, "wb") as out:
            out.write(generated_pdf(pages))
        ours, text = best_of(3, lambda: _tolvo.open("text:" + path).value("::text"))
        peer, peer_text = best_of(3, lambda: subprocess.run([PDFTOTEXT, path, "-"], check=True,
                                                            capture_output=True).stdout)
        assert text.count("\n") + 1 == pages * 40, "every line read"
        assert len(peer_text) > 0
        print("pdf text, %d pages (%.1f MB): tolvo %.3f s, pdftotext %.3f s, ratio %.2f"
              % (pages, os.path.getsize(path) / 1e6, ours, peer, ours / peer))

        path = generated_djvu(tmp, pages)
        ours, text = best_of(3, lambda: _tolvo.open("text:" + path).value("::text"))
        peer, peer_text = best_of(3, lambda: subprocess.run([DJVU_TOOLS["djvutxt"], path], check=True,
                                                            capture_output=True).stdout)
        assert text.count("\n") + 1 == pages * 40, "every line read"
        assert len(peer_text) > 0
        print("djvu text, %d pages (%.1f MB): tolvo %.3f s, djvutxt %.3f s, ratio %.2f"
              % (pages, os.path.getsize(path) / 1e6, ours, peer, ours / peer))


if __name__ == "__main__":
    main()
