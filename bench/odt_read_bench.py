"""Times Tolvo's OpenDocument reader against odfpy (Debian's python3-odf)
and zipfile with ElementTree's iterparse, on one generated ODT whose content.xml holds about 100 MB (or the
MB given), in the same run.

Each side runs in a child process of its own, which reads the package and
gathers every paragraph's text; the child's wall time and peak RSS are
reported, with the throughput in MB of content.xml per second.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/odt_read_bench.py [MB]
It is a benchmark, not a test: it prints the figures and the ratios.
"""
import zipfile

import office_read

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


if __name__ == "__main__":
    office_read.main(SIDES, generate, "bench.odt", "content.xml")
