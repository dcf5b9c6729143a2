"""Builds a generated saved website of 20,000 pages with 50 links each (or a given page count) in
memory through `open("web:FOLDER")` and reports the build time; then compares the PageRank the
build computed with a plain Python PageRank of the same link graph (the peer: 20 iterations,
damping 0.85, dangling rank spread evenly), checking that both give equal ranks bit for bit and
reporting both times.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/web_build_bench.py [pages]
It is a benchmark, not a test: it prints the figures.
"""
import random
import sys
import tempfile
import time
from pathlib import Path

import _tolvo

LINKS = 50


def generate(root, pages):
    rng = random.Random(7)
    graph = []
    for i in range(pages):
        targets = [rng.randrange(pages) for _ in range(LINKS)]
        graph.append(targets)
        body = "".join(f"<p><a href='p{t:06d}.html'>page {t}</a> and some words around it.</p>" for t in targets)
        (root / f"p{i:06d}.html").write_text(f"<html><head><title>Page {i}</title></head><body>{body}</body></html>")
    return graph


def python_pagerank(graph):
    n = len(graph)
    out = [sorted(set(t for t in targets if t != s)) for s, targets in enumerate(graph)]
    total = float(n) if n else 1.0
    teleport = (1.0 - 0.85) / total
    rank = [1.0 / total] * n
    for _ in range(20):
        new = [teleport] * n
        dangling = 0.0
        for s in range(n):
            if not out[s]:
                dangling += rank[s]
                continue
            share = (rank[s] * 0.85) / float(len(out[s]))
            for t in out[s]:
                new[t] += share
        spread = (dangling * 0.85) / total
        rank = [r + spread for r in new]
    return rank


def main():
    pages = int(sys.argv[1]) if len(sys.argv) > 1 else 20_000
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp) / "site"
        root.mkdir()
        graph = generate(root, pages)
        start = time.perf_counter()
        doc = _tolvo.open(f"web:{root}?base=https://bench.example/")
        build = time.perf_counter() - start
        ours = doc.values("/sites/bench.example/pages/*::pagerank")
    start = time.perf_counter()
    peer = python_pagerank(graph)
    peer_seconds = time.perf_counter() - start
    equal = len(ours) == len(peer) and all(a.hex() == b.hex() for a, b in zip(ours, peer))
    print(f"web build: {pages} pages x {LINKS} links: {build:.2f} s (parse, links and PageRank)")
    print(f"PageRank, plain Python peer alone: {peer_seconds:.2f} s; ranks equal bit for bit: {equal}")
    if not equal:
        sys.exit(1)


if __name__ == "__main__":
    main()
