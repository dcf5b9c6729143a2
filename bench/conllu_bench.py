"""Reads a generated CoNLL-U treebank of about 100 MB (or a given size in MB) as a corpus
(`open("corpus:FILE.conllu")`: every word an annotated token with its columns and heads) and
reports MB/s of the open and the peak memory of the process, against Python reading the same
file into a list of sentences of ten-field token rows (the peer), each in a fresh process.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/conllu_bench.py [megabytes]
It is a benchmark, not a test: it prints the figures.
"""
import os
import random
import subprocess
import sys
import tempfile

WORDS = [("Die", "der", "DET"), ("alte", "alt", "ADJ"), ("Frau", "Frau", "NOUN"), ("ging", "gehen", "VERB"),
         ("über", "über", "ADP"), ("die", "der", "DET"), ("Straße", "Straße", "NOUN"), ("3", "3", "NUM"),
         ("молоко", "молоко", "NOUN"), (",", ",", "PUNCT")]

READER = r"""
import sys, time
path, side = sys.argv[1], sys.argv[2]
start = time.perf_counter()
if side == "tolvo":
    import _tolvo
    doc = _tolvo.open("corpus:" + path)
    seconds = time.perf_counter() - start
else:
    sentences, current = [], []
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if not line.strip():
            if current:
                sentences.append(current)
                current = []
        elif not line.startswith("#"):
            current.append(line.split("\t"))
    if current:
        sentences.append(current)
    seconds = time.perf_counter() - start
peak = next(int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("VmHWM")) / 1024
print(f"{seconds} {peak}")
"""


def treebank(megabytes, out):
    rng = random.Random(11)
    size, n = 0, 0
    while size < megabytes * 1_000_000:
        n += 1
        length = rng.randint(5, 30)
        rows = [f"# sent_id = s{n}"]
        for i in range(1, length + 1):
            form, lemma, upos = rng.choice(WORDS)
            head = 0 if i == 1 else rng.randint(1, i - 1)
            misc = "SpaceAfter=No" if rng.random() < 0.1 else "_"
            rows.append(f"{i}\t{form}\t{lemma}\t{upos}\t_\tCase=Nom|Number=Sing\t{head}\tdep\t_\t{misc}")
        block = "\n".join(rows) + "\n\n"
        out.write(block)
        size += len(block.encode())
    return size / 1e6


def read_in_fresh_process(path, side):
    out = subprocess.run([sys.executable, "-c", READER, path, side], capture_output=True, text=True,
                         env=os.environ, check=True).stdout.split()
    return float(out[0]), float(out[1])


def main():
    megabytes = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    with tempfile.NamedTemporaryFile("w", suffix=".conllu", encoding="utf-8", delete=False) as f:
        size = treebank(megabytes, f)
    try:
        for side in ("tolvo", "python split"):
            seconds, peak = read_in_fresh_process(f.name, "tolvo" if side == "tolvo" else "peer")
            print(f"{side}: {size:.0f} MB treebank, {size / seconds:.0f} MB/s, "
                  f"peak {peak:.0f} MB ({peak / size:.1f} x the text)")
    finally:
        os.unlink(f.name)


if __name__ == "__main__":
    main()
