"""Opens a generated TEI edition of about 50 MB (or a given size in MB) through the koine route
(`open("koine:FILE.xml")`: the edition imported and built into the text model) and counts the
paragraphs of its chapters, reporting MB/s and the peak memory of the process, against lxml
parsing the same file into its element tree and counting the chapters' `p` and `ab` elements
(the peer), each in a fresh process. The two counts agree.
The edition is the one the C++ benches generate (bench/tei_edition.h), byte for byte.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/tei_open_bench.py [megabytes]
It is a benchmark, not a test: it prints the figures.
"""
import os
import subprocess
import sys
import tempfile

READER = r"""
import sys, time
path, side = sys.argv[1], sys.argv[2]
start = time.perf_counter()
if side == "tolvo":
    import _tolvo
    doc = _tolvo.open("koine:" + path)
    paragraphs = doc.values("/section/paragraph @| count")[0]
else:
    from lxml import etree
    tree = etree.parse(path, etree.XMLParser(huge_tree=True))
    tei = "{http://www.tei-c.org/ns/1.0}"
    paragraphs = sum(1 for div in tree.iter(tei + "div") for child in div if child.tag in (tei + "p", tei + "ab"))
seconds = time.perf_counter() - start
peak = next(int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("VmHWM")) / 1024
print(f"{seconds} {peak} {paragraphs}")
"""

MASK = (1 << 64) - 1


def xorshift():
    # The sequence of bench_input.h's BenchRandom, so the text is the C++ benches' own.
    state = 0x9E3779B97F4A7C15
    while True:
        state ^= (state << 13) & MASK
        state ^= state >> 7
        state ^= (state << 17) & MASK
        yield state


def edition(megabytes, out):
    target = megabytes * 1_000_000
    head = ('<?xml version="1.0" encoding="UTF-8"?>\n<TEI xmlns="http://www.tei-c.org/ns/1.0">\n'
            "<teiHeader><fileDesc><titleStmt><title>Generated</title><author>Nobody</author></titleStmt>"
            "</fileDesc></teiHeader>\n<text><body>\n")
    size = out.write(head.encode())
    numbers = xorshift()
    i = 0
    while size < target:
        r = next(numbers)
        parts = [f'<div type="chapter" n="{i}" xml:id="d{i}">\n<head>Chapter {i}</head>\n']
        for k in range(3 + r % 4):
            parts.append(f'<p>It was <hi rend="italic">{r % 977}</hi> years before '
                         f'<persName ref="#p{k}">M&#233;lisande</persName> came back &amp; '
                         f'found the house<note place="foot" n="{k}">See <ref target="#d{i // 2}">above</ref>.'
                         f'</note> as she had left it, caf\u00e9 and all.<pb n="{i * 7 + k}"/></p>\n')
        parts.append('<sp who="#a"><speaker>ANNA</speaker><lg type="stanza">'
                     '<l n="1">The night is &lt;long&gt;, the road is wide,</l>'
                     '<l n="2">and none will walk it at my side.</l></lg></sp>\n')
        if r % 9 == 0:
            parts.append("<!-- editor's remark -->\n<ab><![CDATA[raw & <kept>]]></ab>\n")
        parts.append("</div>\n")
        size += out.write("".join(parts).encode())
        i += 1
    size += out.write(b"</body></text></TEI>\n")
    return size / 1e6


def read_in_fresh_process(path, side):
    out = subprocess.run([sys.executable, "-c", READER, path, side], capture_output=True, text=True,
                         env=os.environ, check=True).stdout.split()
    return float(out[0]), float(out[1]), int(out[2])


def main():
    megabytes = int(sys.argv[1]) if len(sys.argv) > 1 else 50
    with tempfile.NamedTemporaryFile("wb", suffix=".xml", delete=False) as f:
        size = edition(megabytes, f)
    try:
        for side in ("tolvo", "lxml"):
            seconds, peak, paragraphs = read_in_fresh_process(f.name, side)
            label = "tolvo open(koine:)" if side == "tolvo" else "lxml etree.parse"
            print(f"{label}: {size:.0f} MB edition, {paragraphs} paragraphs, {size / seconds:.1f} MB/s, "
                  f"peak {peak:.0f} MB ({peak / size:.1f} x the text)")
    finally:
        os.unlink(f.name)


if __name__ == "__main__":
    main()
