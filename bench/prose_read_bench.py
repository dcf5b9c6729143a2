"""Reads a generated Markdown document of about 50 MB (or a given size in MB) as prose into
the text model (`loads(text, "text-markdown")`) and reports MB/s, against the `cmark-gfm`
program rendering the same file to HTML with the same extensions (tables, strikethrough,
task lists; its command line has no footnote switch), in the same run. The goal is the prose read within 1.5 times the peer.
Then reads a generated HTML page of the same size as prose (`loads(text, "text-html")`)
against Python's `html.parser` collecting the page's text (script and style left out).
Run: PYTHONPATH=build/python /usr/bin/python3 bench/prose_read_bench.py [megabytes]
It is a benchmark, not a test: it prints the figures.
"""
import html.parser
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


HTML_WORDS = ["the", "old", "man", "<i>said</i>", "nothing,", "and", "Anna", "walked", "<code>towards</code>",
              "the", "river.", '<a href="#intro">link</a>', "déjà", "vu", "über", "<b>Straße</b>", "молоко",
              "&amp;", "<br>"]


def page(megabytes):
    rng = random.Random(7)
    parts, size, n = ["<!DOCTYPE html><html><head><title>Bench</title>"
                      '<meta name="keywords" content="a, b"></head><body><nav><a href="/">Home</a></nav>'], 0, 0
    while size < megabytes * 1_000_000:
        n += 1
        words = lambda k: " ".join(rng.choice(HTML_WORDS) for _ in range(k))
        kind = n % 7
        if kind == 0:
            block = f"<h2 id=\"s{n}\">{words(4)}</h2>\n"
        elif kind == 1:
            block = "<ul>" + "".join(f"<li>{words(6)}</li>" for _ in range(4)) + "</ul>\n"
        elif kind == 2:
            block = ("<table><tr><th>a</th><th>b</th></tr>"
                     + "".join(f"<tr><td>{words(2)}</td><td>{words(3)}</td></tr>" for _ in range(3)) + "</table>\n")
        elif kind == 3:
            block = f"<blockquote><p>{words(12)}</p><footer>{words(2)}</footer></blockquote>\n"
        elif kind == 4:
            block = '<pre><code class="language-python">x = 1\nprint(x)</code></pre>\n'
        else:
            block = (f'<div class="c"><p>{words(30)}<a epub:type="noteref" href="#n{n}">{n}</a></p>'
                     f'<aside epub:type="footnote" id="n{n}">{words(8)}</aside></div>\n')
        parts.append(block)
        size += len(block.encode())
    parts.append("<script>var x = 1;</script></body></html>")
    return "".join(parts)


class TextCollector(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.texts, self.skipping = [], 0

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style"):
            self.skipping += 1

    def handle_endtag(self, tag):
        if tag in ("script", "style") and self.skipping:
            self.skipping -= 1

    def handle_data(self, data):
        if not self.skipping:
            self.texts.append(data)


def html_bench(megabytes):
    text = page(megabytes)
    size = len(text.encode()) / 1e6
    start = time.perf_counter()
    doc = _tolvo.loads(text, "text-html")
    ours = time.perf_counter() - start
    blocks = len(doc.nodes("/*"))
    print(f"tolvo text-html: {size:.1f} MB in {ours:.2f} s, {size / ours:.1f} MB/s ({blocks} top blocks)")
    start = time.perf_counter()
    collector = TextCollector()
    collector.feed(text)
    collector.close()
    collected = " ".join(collector.texts)
    theirs = time.perf_counter() - start
    print(f"html.parser collecting text: {size:.1f} MB in {theirs:.2f} s, {size / theirs:.1f} MB/s "
          f"({len(collected) // 1_000_000} M characters)")
    print(f"ratio: {ours / theirs:.2f} times the peer's time")


def main():
    megabytes = int(sys.argv[1]) if len(sys.argv) > 1 else 50
    markdown_bench(megabytes)
    html_bench(megabytes)


def markdown_bench(megabytes):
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
