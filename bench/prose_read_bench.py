"""Reads a generated Markdown document of about 50 MB (or a given size in MB) as prose into
the text model (`loads(text, "text-markdown")`) and reports MB/s, against the `cmark-gfm`
program rendering the same file to HTML with the same extensions (tables, strikethrough,
task lists; its command line has no footnote switch), in the same run. The goal is the prose read within 1.5 times the peer.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/prose_read_bench.py [megabytes]
It is a benchmark, not a test: it prints the figures.
"""
import random
import shutil
import subprocess
import sys
import tempfile
import time

import _tolvo

WORDS = ["the", "old", "man", "*said*", "nothing,", "and", "Anna", "walked", "`towards`", "the",
         "river.", "[link](#intro)", "déjà", "vu", "über", "**Straße**", "молоко", "[@doe99, p. 3]"]


def document(megabytes):
    rng = random.Random(7)
    parts, size, n = [], 0, 0
    while size < megabytes * 1_000_000:
        n += 1
        words = lambda k: " ".join(rng.choice(WORDS) for _ in range(k))
        kind = n % 7
        if kind == 0:
            block = f"## {words(4)}\n\n"
        elif kind == 1:
            block = "".join(f"- {words(6)}\n" for _ in range(4)) + "\n"
        elif kind == 2:
            block = "| a | b |\n|---|---|\n" + "".join(f"| {words(2)} | {words(3)} |\n" for _ in range(3)) + "\n"
        elif kind == 3:
            block = f"> {words(12)}\n\n"
        elif kind == 4:
            block = "```python\nx = 1\nprint(x)\n```\n\n"
        else:
            block = f"{words(30)}[^n{n}]\n\n[^n{n}]: {words(8)}\n\n"
        parts.append(block)
        size += len(block.encode())
    return "".join(parts)


def main():
    megabytes = int(sys.argv[1]) if len(sys.argv) > 1 else 50
    text = document(megabytes)
    size = len(text.encode()) / 1e6
    start = time.perf_counter()
    doc = _tolvo.loads(text, "text-markdown")
    ours = time.perf_counter() - start
    blocks = len(doc.nodes("/*"))
    print(f"tolvo text-markdown: {size:.1f} MB in {ours:.2f} s, {size / ours:.1f} MB/s ({blocks} top blocks)")
    peer = shutil.which("cmark-gfm")
    if peer is None:
        print("cmark-gfm: not installed (scripts/install-deps.sh installs it)")
        return
    with tempfile.NamedTemporaryFile("w", suffix=".md", encoding="utf-8") as f:
        f.write(text)
        f.flush()
        start = time.perf_counter()
        subprocess.run([peer, "-e", "table", "-e", "strikethrough", "-e", "tasklist", f.name],
                       stdout=subprocess.DEVNULL, check=True)
        theirs = time.perf_counter() - start
    print(f"cmark-gfm to HTML: {size:.1f} MB in {theirs:.2f} s, {size / theirs:.1f} MB/s")
    print(f"ratio: {ours / theirs:.2f} times the peer's time")


if __name__ == "__main__":
    main()
