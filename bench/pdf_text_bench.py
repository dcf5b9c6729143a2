"""Reads real PDFs against `pdftotext FILE -` (poppler-utils): every PDF the
text tests build (pdflatex documents and hand-written font forms, from
tests/python/pdf_fixtures.py) and every PDF Debian installs under
/usr/share/doc (gzipped ones too). For each tool it prints the words read per
second over all of them, and the word-level agreement: the share of
pdftotext's words that our text holds in the same order, page by page (the
matching blocks of difflib over the lists of words, a word being a run of
letters, digits and marks in NFC, so that dot leaders and the spaces around
punctuation do not count; a word we keep hyphenated at a line end is joined
with the next line's first word first, as pdftotext joins it). The goal is at least 99%. Files that either tool cannot
read are counted and left out. Each file is read three times by each tool
and the best time kept; the files that tolvo reads slower than pdftotext are
listed with both times.

Then it times reading the text of a generated 2,000-page PDF (or the pages
given) through `open("text:...")` and the root's text, against pdftotext on
the same file, in the same run. Each page holds 40 lines
of 10 words, shown by Tj and TJ with a Flate-compressed content stream and a
font with glyph widths. Then the same for a bundled DjVu document of as many
pages, each with a hidden text of 40 lines of 10 words (made by djvulibre's
cjb2, djvm and djvused), against `djvutxt FILE` (djvulibre-bin).
The goal is the peers' speed.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/pdf_text_bench.py [pages]
It is a benchmark, not a test: it prints the times and the ratio.
"""
import difflib
import gzip
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unicodedata
import zlib

import _tolvo

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "python"))
import pdf_fixtures  # noqa: E402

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


WORD = re.compile(r"\w+")


def words_of(text):
    """The words of a text: its runs of letters, digits and marks, in NFC."""
    return WORD.findall(unicodedata.normalize("NFC", text))


def page_words(lines):
    """The words of a page's lines, a word hyphenated at a line end joined
    with the next line's first word."""
    text = "\n".join(lines)
    return words_of(re.sub(r"(\w)-\n(\w)", r"\1\2", text))


def ours_pages(path):
    doc = _tolvo.open("text:" + str(path))
    pages = {}
    for text, page in zip(doc.values("//line::text"), doc.values("//line::::page")):
        pages.setdefault(page, []).append(text)
    return {page: page_words(lines) for page, lines in pages.items()}


def peer_pages(path):
    out = subprocess.run([PDFTOTEXT, str(path), "-"], check=True, capture_output=True, timeout=600).stdout
    pages = out.decode("utf-8", "replace").split("\f")
    return {k: words_of(page) for k, page in enumerate(pages, 1) if words_of(page)}


def matched(ours, peer):
    matcher = difflib.SequenceMatcher(None, ours, peer, autojunk=False)
    return sum(block.size for block in matcher.get_matching_blocks())


def real_pdfs(folder):
    paths = sorted(pdf_fixtures.all_fixtures(folder).values())
    for root, _, names in os.walk("/usr/share/doc"):
        for name in sorted(names):
            path = pathlib.Path(root) / name
            if name.endswith(".pdf"):
                paths.append(path)
            elif name.endswith(".pdf.gz"):
                plain = folder / ("doc-%d-%s" % (len(paths), name[:-3]))
                plain.write_bytes(gzip.decompress(path.read_bytes()))
                paths.append(plain)
    return paths


def agreement(folder):
    totals = {"ours_s": 0.0, "peer_s": 0.0, "ours_words": 0, "peer_words": 0, "matched": 0}
    skipped = []
    worst = []
    slower = []
    for path in real_pdfs(folder):
        try:
            ours_s, ours = best_of(3, lambda: ours_pages(path))
            peer_s, peer = best_of(3, lambda: peer_pages(path))
        except (ValueError, OSError, subprocess.SubprocessError):
            skipped.append(path)
            continue
        found = sum(matched(ours.get(page, []), words) for page, words in peer.items())
        count = sum(len(words) for words in peer.values())
        totals["ours_s"] += ours_s
        totals["peer_s"] += peer_s
        totals["ours_words"] += sum(len(words) for words in ours.values())
        totals["peer_words"] += count
        totals["matched"] += found
        if ours_s > peer_s:
            slower.append((ours_s / peer_s, ours_s, peer_s, path))
        if count:
            worst.append((found - count, found / count, count, path))
    worst.sort()
    print("the files with the most of pdftotext's words not found in order:")
    for _, share, count, path in worst[:8]:
        print("  %6.2f%% of %7d words  %s" % (100 * share, count, path))
    slower.sort(reverse=True)
    print("the files tolvo reads slower than pdftotext (%d of %d):" % (len(slower), len(worst)))
    for ratio, ours_s, peer_s, path in slower:
        print("  %5.2fx  tolvo %.3f s, pdftotext %.3f s  %s" % (ratio, ours_s, peer_s, path))
    print("pdf agreement over %d files (%d skipped): %.2f%% of pdftotext's %d words found in order"
          % (len(worst), len(skipped), 100 * totals["matched"] / max(totals["peer_words"], 1), totals["peer_words"]))
    print("pdf words per second: tolvo %.0f (%d words in %.2f s), pdftotext %.0f (%d words in %.2f s)"
          % (totals["ours_words"] / totals["ours_s"], totals["ours_words"], totals["ours_s"],
             totals["peer_words"] / totals["peer_s"], totals["peer_words"], totals["peer_s"]))


def main():
    pages = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    with tempfile.TemporaryDirectory() as tmp:
        agreement(pathlib.Path(tmp))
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
