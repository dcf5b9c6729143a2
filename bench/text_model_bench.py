"""Opens a generated novel of about 100 MB (or a given size in MB) as a .txt file into the
text model and reports MB/s (the open, from the file) and the peak memory of the process,
against Python reading the same file and splitting it at blank lines with each paragraph's
white space normalised (the peer), each in a fresh process; then names every paragraph of a text of
1,000,000 paragraphs (`nodes('/*')`), against the JSON adapter naming the items of a
1,000,000-item array, in the same run.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/text_model_bench.py [megabytes]
It is a benchmark, not a test: it prints the figures.
"""
import os
import random
import subprocess
import sys
import tempfile
import time

WORDS = ["the", "old", "man", "said", "nothing,", "and", "Anna", "walked", "towards", "the", "river.",
         "It", "was", "late;", "déjà", "vu", "über", "Straße", "молоко", "«yes»"]

READER = r"""
import sys, time
path, side = sys.argv[1], sys.argv[2]
if side == "tolvo":
    import _tolvo
    start = time.perf_counter()
    doc = _tolvo.open(path)
    seconds = time.perf_counter() - start
    count = len(doc.nodes("/*"))
else:
    import re
    start = time.perf_counter()
    text = open(path, encoding="utf-8").read()
    paragraphs = [" ".join(p.split()) for p in re.split(r"\n[ \t\r]*\n", text)]
    count = sum(1 for p in paragraphs if p)
    seconds = time.perf_counter() - start
# VmHWM, not ru_maxrss, which a child inherits from its parent's fork.
peak = next(int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("VmHWM")) / 1024
print(f"{count} {seconds} {peak}")
"""


def novel(megabytes):
    rng = random.Random(7)
    parts, size = [], 0
    while size < megabytes * 1_000_000:
        lines = [" ".join(rng.choice(WORDS) for _ in range(rng.randint(6, 14))) for _ in range(rng.randint(1, 6))]
        paragraph = "\n".join(lines) + "\n\n"
        parts.append(paragraph)
        size += len(paragraph.encode())
    return "".join(parts)


def read_in_fresh_process(path, side):
    out = subprocess.run([sys.executable, "-c", READER, path, side], capture_output=True, text=True,
                         env=os.environ, check=True).stdout.split()
    return int(out[0]), float(out[1]), float(out[2])


def main():
    megabytes = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    text = novel(megabytes)
    size = len(text.encode()) / 1e6
    with tempfile.NamedTemporaryFile("w", suffix=".txt", encoding="utf-8", delete=False) as f:
        f.write(text)
    del text
    try:
        for side in ("tolvo", "python re split"):
            count, seconds, peak = read_in_fresh_process(f.name, "tolvo" if side == "tolvo" else "peer")
            print(f"{side}: {size:.0f} MB novel, {count} paragraphs, {size / seconds:.0f} MB/s, "
                  f"peak {peak:.0f} MB ({peak / size:.1f} x the text)")
    finally:
        os.unlink(f.name)

    import _tolvo
    count = 1_000_000
    doc = _tolvo.loads("\n\n".join("w" for _ in range(count)), "text")
    start = time.perf_counter()
    names = doc.nodes("/*")
    tolvo_seconds = time.perf_counter() - start
    array = _tolvo.loads("[" + ",".join("0" for _ in range(count)) + "]", "json")
    start = time.perf_counter()
    pointers = array.nodes("/*")
    json_seconds = time.perf_counter() - start
    print(f"locators of {len(names)} paragraphs: {tolvo_seconds:.2f} s; "
          f"json adapter, pointers of {len(pointers)} items: {json_seconds:.2f} s")


if __name__ == "__main__":
    main()
