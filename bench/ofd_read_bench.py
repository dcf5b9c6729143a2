"""Times Tolvo's OFD reader against zipfile with ElementTree's iterparse on
one generated OFD package whose page contents hold about 100 MB (or the MB
given) in all, in the same run.

Each side runs in a child process of its own, which reads every page and
gathers its text pieces into lines by their baseline; the child's wall time
and peak RSS are reported, with the throughput in MB of page content per
second. The peer groups by exact baseline only (no gap rule, no boxes).
Run: PYTHONPATH=build/python /usr/bin/python3 bench/ofd_read_bench.py [MB]
It is a benchmark, not a test: it prints the figures and the ratios.
"""
import zipfile

import office_read

NS = 'xmlns:ofd="http://www.ofdspec.org/2016"'
LINES_PER_PAGE = 40
PIECE = ('<ofd:TextObject ID="{n}" Boundary="{x} {y} 40 5" Font="1" Size="3.5">'
         '<ofd:FillColor Value="0 0 0"/><ofd:TextCode X="0" Y="4" DeltaX="g 8 3.5">{text}</ofd:TextCode></ofd:TextObject>')

SIDES = {
    "tolvo": """
import _tolvo
doc = _tolvo.open("text:" + PATH)
print(len(doc.values("/page/line::text")))
""",
    "iterparse": """
import re
import zipfile
import xml.etree.ElementTree as ET
O = "{http://www.ofdspec.org/2016}"
count = 0
with zipfile.ZipFile(PATH) as z:
    pages = [n for n in z.namelist() if re.match(r"Doc_0/Pages/Page_\\d+/Content.xml", n)]
    for name in sorted(pages, key=lambda n: int(n.split("_")[-1].split("/")[0])):
        lines = {}
        with z.open(name) as member:
            box = None
            for event, element in ET.iterparse(member, events=("start", "end")):
                if event == "start" and element.tag == O + "TextObject":
                    box = [float(v) for v in element.get("Boundary").split()]
                elif event == "end" and element.tag == O + "TextCode":
                    baseline = box[1] + float(element.get("Y", 0))
                    lines.setdefault(baseline, []).append((box[0] + float(element.get("X", 0)), element.text))
                elif event == "end" and element.tag == O + "TextObject":
                    element.clear()
        for baseline in sorted(lines):
            "".join(t for _, t in sorted(lines[baseline]))
            count += 1
print(count)
""",
}


def generate(path, megabytes):
    target = megabytes * 1_000_000
    pages, size, n = [], 0, 0
    while size < target:
        objects = []
        for line in range(LINES_PER_PAGE):
            for column in range(3):
                objects.append(PIECE.format(n=n, x=20 + 45 * column, y=20 + 6 * line, text=f"word {n} of the bench"))
                n += 1
        page = f'<ofd:Page {NS}><ofd:Content><ofd:Layer ID="1">{"".join(objects)}</ofd:Layer></ofd:Content></ofd:Page>'
        pages.append(page)
        size += len(page)
    refs = "".join(f'<ofd:Page ID="{k + 1}" BaseLoc="Pages/Page_{k}/Content.xml"/>' for k in range(len(pages)))
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED) as z:
        z.writestr("OFD.xml", f'<ofd:OFD {NS} Version="1.0"><ofd:DocBody><ofd:DocInfo><ofd:Title>bench</ofd:Title>'
                   '</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>')
        z.writestr("Doc_0/Document.xml", f'<ofd:Document {NS}><ofd:CommonData><ofd:PageArea><ofd:PhysicalBox>'
                   f'0 0 210 297</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages>{refs}</ofd:Pages>'
                   '</ofd:Document>')
        for k, page in enumerate(pages):
            z.writestr(f"Doc_0/Pages/Page_{k}/Content.xml", page)
    return size, len(pages) * LINES_PER_PAGE


if __name__ == "__main__":
    office_read.main(SIDES, generate, "bench.ofd", "page contents")
