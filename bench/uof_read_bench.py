"""Times Tolvo's UOF reader against zipfile with ElementTree's iterparse on
one generated UOF package whose uof.xml holds about 100 MB (or the MB given),
in the same run.

Each side runs in a child process of its own, which reads the package and
gathers every paragraph's text; the child's wall time and peak RSS are
reported, with the throughput in MB of uof.xml per second.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/uof_read_bench.py [MB]
It is a benchmark, not a test: it prints the figures and the ratios.
"""
import zipfile

import office_read

NS = 'xmlns:uof="http://schemas.uof.org/cn/2003/uof" xmlns:字="http://schemas.uof.org/cn/2003/uof-wordproc"'
PARAGRAPH = ('<字:段落><字:段落属性 字:式样引用="Body"/><字:句><字:文本串>Paragraph {i} of the </字:文本串></字:句>'
             '<字:句><字:文本串>bench</字:文本串></字:句><字:空格符 字:个数="2"/>'
             '<字:句><字:文本串>with a second run &amp; more text.</字:文本串></字:句></字:段落>')

SIDES = {
    "tolvo": """
import _tolvo
doc = _tolvo.open("text:" + PATH)
print(len(doc.values("/paragraph::text")))
""",
    "iterparse": """
import zipfile
import xml.etree.ElementTree as ET
W = "{http://schemas.uof.org/cn/2003/uof-wordproc}"
count = 0
with zipfile.ZipFile(PATH) as z, z.open("uof.xml") as member:
    for event, element in ET.iterparse(member, events=("end",)):
        if element.tag == W + "段落":
            parts = []
            for child in element.iter():
                if child.tag == W + "文本串":
                    parts.append(child.text or "")
                elif child.tag == W + "空格符":
                    parts.append(" ")
            " ".join("".join(parts).split())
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
        size += len(piece.encode())
        i += 1
    body = (f'<uof:UOF {NS}><uof:元数据><uof:标题>bench</uof:标题></uof:元数据><uof:文字处理><字:主体>'
            f'{"".join(pieces)}</字:主体></uof:文字处理></uof:UOF>').encode()
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED) as z:
        z.writestr("uof.xml", body)
    return len(body), i


if __name__ == "__main__":
    office_read.main(SIDES, generate, "bench.uof", "uof.xml")
