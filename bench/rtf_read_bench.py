"""Tolvo's RTF reading against Debian's unrtf on a generated RTF document of
about 50 MB: paragraphs with bold runs and escaped accents, headings, lists
and tables, in windows-1252.

Tolvo reads the file through `open("text:...")` in this process; unrtf runs
as `unrtf --text FILE` with its output discarded, timed from start to exit.
It prints the best of a few rounds for each, in MB/s (1 MB = 10^6 bytes), and
Tolvo's peak resident memory.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/rtf_read_bench.py [--mb 50] [--rounds 3]
         [--peer-rounds 1]
It is a benchmark, not a test.
"""
import argparse
import os
import resource
import shutil
import subprocess
import tempfile
import time

import _tolvo

HEAD = (
    rb"{\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\froman Times;}{\f1\fmodern Courier;}}"
    rb"{\stylesheet{\s0 Normal;}{\s1\outlinelevel0 heading 1;}}"
    rb"{\info{\title Bench}{\author Tolvo}}" b"\n"
)


def chunk(i):
    words = b"Caf\\'e9 cr\\'e8me \\u8212? the %d quick {\\b brown fox} jumps over {\\i the lazy} dog" % i
    parts = []
    if i % 40 == 0:
        parts.append(b"\\pard\\s1 Chapter %d\\par\n" % (i // 40))
    parts.append(b"\\pard " + words + b", again " + words + b".\\par\n")
    if i % 7 == 0:
        parts.append(b"\\pard\\intbl cell %d\\cell {\\f1 code}\\cell\\row\n" % i)
    if i % 11 == 0:
        parts.append(b"{\\*\\bkmkstart b%d}\\pard item {\\field{\\*\\fldinst HYPERLINK \"http://x.org/%d\"}"
                     b"{\\fldrslt link}}\\par\n" % (i, i))
    return b"".join(parts)


def generate(path, target):
    with open(path, "wb") as out:
        out.write(HEAD)
        written = len(HEAD)
        i = 0
        while written < target:
            c = chunk(i)
            out.write(c)
            written += len(c)
            i += 1
        out.write(b"}")
        return written + 1


def peak_mb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mb", type=int, default=50)
    parser.add_argument("--rounds", type=int, default=3)
    # unrtf takes minutes on the default size, so it runs once unless asked.
    parser.add_argument("--peer-rounds", type=int, default=1)
    args = parser.parse_args()
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "bench.rtf")
    size = generate(path, args.mb * 1_000_000)
    mb = size / 1e6
    best = 0.0
    blocks = 0
    for _ in range(args.rounds):
        start = time.perf_counter()
        doc = _tolvo.open("text:" + path)
        seconds = time.perf_counter() - start
        blocks = len(doc.nodes("/*"))
        del doc
        best = max(best, mb / seconds)
    print(f"rtf: {size} bytes, {blocks} top blocks, {best:.1f} MB/s through open('text:...'), "
          f"peak {peak_mb():.0f} MB resident")
    if shutil.which("unrtf") is None:
        print("unrtf --text: not run (not installed)")
    else:
        peer = 0.0
        for _ in range(args.peer_rounds):
            start = time.perf_counter()
            subprocess.run(["unrtf", "--text", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            peer = max(peer, mb / (time.perf_counter() - start))
        print(f"unrtf --text: {peer:.1f} MB/s (wall time of the process, the same file)")
    shutil.rmtree(folder)


if __name__ == "__main__":
    main()
