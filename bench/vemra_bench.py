"""Times opening a generated vemra document of about 20 MB (or the megabytes
given) and counting its sims, in MB/s (1 MB = 10^6 bytes), against Tolvo's own
Markdown reader on the same prose written as Markdown (its peer here: the other
markup of documents the module reads into a tree).

The document is koine: numbered sections with a heading, paragraphs with
emphasis, strong spans, cross-references and footnote deixeis, footnotes with
onyms, and now and then a verse block and a verbatim block. Each side is
timed once after its file was written, so the page cache holds both.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/vemra_bench.py [MB]
It is a benchmark, not a test: it prints the rates and the ratio.
"""
import os
import random
import sys
import tempfile
import time

import _tolvo

WORDS = ("river stone light window garden letter morning silver harbour quiet "
         "distant evening paper winter orchard lantern").split()


def sentence(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def generate(folder, megabytes):
    rng = random.Random(11)
    target = megabytes * 1_000_000
    vmd, md = ["@@@!koine\n\n"], []
    size, section = 0, 0
    while size < target:
        section += 1
        head = sentence(rng, 3).title()
        v = [f"@#({section}) {head}\n"]
        m = [f"# {section}. {head}\n\n"]
        for p in range(6):
            a, b, c = sentence(rng, 12), sentence(rng, 2), sentence(rng, 10)
            v.append(f"{a} @/{b}/@ and @*{b}*@ see @>(s{max(1, section - 1)}) @^(n{section}-{p}) {c}.\n\n")
            m.append(f"{a} *{b}* and **{b}** see [s{max(1, section - 1)}](#s{max(1, section - 1)}) "
                     f"[^n{section}-{p}] {c}.\n\n")
        if section % 10 == 0:
            lines = [sentence(rng, 6) for _ in range(4)]
            v.append("@@@= Song\n" + "\n".join(lines) + "\n=@@@\n\n")
            m.append("\n".join(f"> {line}" for line in lines) + "\n\n")
            v.append('@@@"\nsome raw text\n"@@@.text\n\n')
            m.append("```text\nsome raw text\n```\n\n")
        v.append(f"#@(s{section})\n\n")
        for p in range(6):
            note = sentence(rng, 8)
            v.append(f"@^\n{note}\n^@(n{section}-{p})\n\n")
            m.append(f"[^n{section}-{p}]: {note}\n\n")
        chunk_v, chunk_m = "".join(v), "".join(m)
        vmd.append(chunk_v)
        md.append(chunk_m)
        size += len(chunk_v.encode())
    vmd_path, md_path = os.path.join(folder, "book.vmd"), os.path.join(folder, "book.md")
    with open(vmd_path, "w", encoding="utf-8") as out:
        out.write("".join(vmd))
    with open(md_path, "w", encoding="utf-8") as out:
        out.write("".join(md))
    return vmd_path, md_path


def timed(path, query):
    start = time.perf_counter()
    count = _tolvo.open(path).value(query)
    seconds = time.perf_counter() - start
    return os.path.getsize(path) / 1e6 / seconds, count


def main():
    megabytes = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    with tempfile.TemporaryDirectory() as folder:
        vmd_path, md_path = generate(folder, megabytes)
        vmd_rate, sims = timed(vmd_path, "//*[::symbol] @| count")
        md_rate, elements = timed(md_path, "//* @| count")
        sizes = os.path.getsize(vmd_path) / 1e6, os.path.getsize(md_path) / 1e6
    print(f"vemra    {sizes[0]:6.1f} MB: {vmd_rate:7.1f} MB/s, {sims} sims")
    print(f"markdown {sizes[1]:6.1f} MB: {md_rate:7.1f} MB/s, {elements} elements")
    print(f"ratio vemra/markdown: {vmd_rate / md_rate:.2f}")


if __name__ == "__main__":
    main()
