"""Times Tolvo's Word reader against python-docx (Debian's python3-docx) and
zipfile with ElementTree's iterparse, on one generated DOCX whose
word/document.xml holds about 100 MB (or the MB given), in the same run.

Each side runs in a child process of its own, which reads the package and
gathers every paragraph's text; the child's wall time and peak RSS are
reported, with the throughput in MB of document.xml per second.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/docx_read_bench.py [MB]
It is a benchmark, not a test: it prints the figures and the ratios.
"""
import zipfile

import office_read

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"

PARAGRAPH = ('<w:p><w:pPr><w:pStyle w:val="Body"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>Paragraph {i} of the'
             ' bench</w:t></w:r><w:r><w:t xml:space="preserve"> with a second run &amp; more text.</w:t></w:r></w:p>')

SIDES = {
    "tolvo": """
import _tolvo
doc = _tolvo.open("text:" + PATH)
print(len(doc.values("/paragraph::text")))
""",
    "python-docx": """
import docx
print(len([p.text for p in docx.Document(PATH).paragraphs]))
""",
    "iterparse": """
import zipfile
import xml.etree.ElementTree as ET
W = "{%s}" % "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
count = 0
with zipfile.ZipFile(PATH) as z, z.open("word/document.xml") as member:
    texts = []
    for event, element in ET.iterparse(member, events=("end",)):
        if element.tag == W + "t":
            texts.append(element.text or "")
        elif element.tag == W + "p":
            "".join(texts)
            texts = []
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
    body = f'<w:document xmlns:w="{W}"><w:body>{"".join(pieces)}</w:body></w:document>'
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED) as z:
        z.writestr("word/document.xml", body)
        z.writestr("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'content-types"><Override PartName="/word/document.xml" ContentType="application/'
                   'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
        z.writestr("_rels/.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/'
                   'officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
                   '</Relationships>')
    return len(body), i


if __name__ == "__main__":
    office_read.main(SIDES, generate, "bench.docx", "document.xml")
