"""Times Tolvo's OpenDocument reader against odfpy (Debian's python3-odf)
and zipfile with ElementTree's iterparse, on one generated ODT whose content.xml holds about 100 MB (or the
MB given), in the same run.

Each side runs in a child process of its own, which reads the package and
gathers every paragraph's text; the child's wall time and peak RSS are
reported, with the throughput in MB of content.xml per second.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/odt_read_bench.py [MB]
It is a benchmark, not a test: it prints the figures and the ratios.
"""
import os
import subprocess
import sys
import tempfile
import time
import zipfile

TEXT_NS = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
OFFICE_NS = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"

PARAGRAPH = ('<text:p text:style-name="Body">Paragraph {i} of the <text:span text:style-name="B">bench</text:span>'
             '<text:s text:c="2"/>with a second run &amp; more text.</text:p>')

SIDES = {
    "tolvo": """
import _tolvo
doc = _tolvo.open("text:" + PATH)
print(len(doc.values("/paragraph::text")))
""",
    "odfpy": """
from odf import opendocument, teletype, text
doc = opendocument.load(PATH)
print(len([teletype.extractText(p) for p in doc.getElementsByType(text.P)]))
""",
    "iterparse": """
import zipfile
import xml.etree.ElementTree as ET
P = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}p"
count = 0
with zipfile.ZipFile(PATH) as z, z.open("content.xml") as member:
    for event, element in ET.iterparse(member, events=("end",)):
        if element.tag == P:
            " ".join("".join(element.itertext()).split())
            count += 1
            element.clear()
print(count)
""",
}


def generate(path, megabytes):
    target = megabytes * 1_000_000
    pieces, size, i = [], 0, 0
    while size < target:
        piece = PARAGRAPH.format(i=i)
        pieces.append(piece)
        size += len(piece)
        i += 1
    body = (f'<office:document-content xmlns:office="{OFFICE_NS}" xmlns:text="{TEXT_NS}"><office:body>'
            f'<office:text>{"".join(pieces)}</office:text></office:body></office:document-content>')
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text")
        z.writestr("content.xml", body)
        z.writestr("META-INF/manifest.xml", '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:'
                   'xmlns:manifest:1.0"><manifest:file-entry manifest:full-path="/" manifest:media-type="'
                   'application/vnd.oasis.opendocument.text"/><manifest:file-entry manifest:full-path="content.xml"'
                   ' manifest:media-type="text/xml"/></manifest:manifest>')
    return len(body), i


def run(side, path):
    code = f"PATH = {path!r}\n" + SIDES[side]
    start = time.perf_counter()
    child = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    out, err = child.stdout.read(), child.stderr.read()
    if status != 0:
        return None, elapsed, usage.ru_maxrss, err.strip().splitlines()[-1:] or ["failed"]
    return int(out.strip()), elapsed, usage.ru_maxrss, None


def main():
    megabytes = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "bench.odt")
        size, paragraphs = generate(path, megabytes)
        print(f"content.xml: {size / 1e6:.1f} MB, {paragraphs} paragraphs")
        times = {}
        for side in SIDES:
            count, elapsed, rss_kib, error = run(side, path)
            if error:
                print(f"{side:12s} failed: {error[0]}")
                continue
            assert count == paragraphs, (side, count)
            times[side] = elapsed
            print(f"{side:12s} {elapsed:8.2f} s  {size / 1e6 / elapsed:8.1f} MB/s  peak RSS {rss_kib / 1024:8.1f} MiB")
        for side in times:
            if side != "tolvo" and "tolvo" in times:
                print(f"ratio tolvo / {side}: {times['tolvo'] / times[side]:.2f}")


if __name__ == "__main__":
    main()
