"""Peak memory of opening a vemra shorthand table, per byte of its text, against Python's own
csv reader of the same rows (the cells split at "|"), each in a process of its own under GNU
time. Three tables of about the megabytes given (2 by default): one of short words and numbers
(cells of about 7 bytes), one of one-letter cells (2 bytes each, the densest a table gets) and
one of a single column of one-letter cells (a row for every 2 bytes).
Each side answers the number of cells it read, and the answers must agree.

Run: PYTHONPATH=build/python /usr/bin/python3 bench/vemra_table_bench.py [MB]
It is a benchmark, not a test: it prints the peaks and the bytes of memory per byte of input,
the interpreter's own start-up peak taken off both sides.
"""
import os
import random
import sys
import tempfile

import peers

TOLVO = """
import sys, _tolvo
doc = _tolvo.open(sys.argv[1])
print(doc.value("/table/*/cell @| count"))
"""

# The peer reads the rows the table holds: the lines between the opening and closing sims,
# the dash line left out, as the table leaves it out.
PEER = """
import csv, sys
with open(sys.argv[1], encoding="utf-8", newline="") as f:
    lines = f.read().split("\\n")[2:-2]
rows = list(csv.reader((line for line in lines if set(line) - set("-|")), delimiter="|"))
print(sum(len(row) for row in rows))
"""

IDLE = "print(0)"


def words_row(rng):
    return f"{rng.randint(1, 99999)} | word{rng.randint(1, 999)} | x{rng.randint(1, 99)} | {rng.random():.4f}"


def letters_row(rng):
    return "|".join(rng.choice("abcdefgh") for _ in range(20))


def letter_row(rng):
    return rng.choice("abcdefgh")


def write_table(path, megabytes, row, columns):
    rng = random.Random(7)
    lines = ["|".join(f"h{i}" for i in range(columns)), "|".join("--" for _ in range(columns))]
    size = 0
    while size < megabytes * 1_000_000:
        lines.append(row(rng))
        size += len(lines[-1]) + 1
    with open(path, "w", encoding="utf-8") as out:
        out.write("@@@!solmira\n@+\n" + "\n".join(lines) + "\n+@\n")


def run(code, path):
    _, _, peak, out = peers.measured([sys.executable, "-c", code, path])
    return peak, out.strip()


def main():
    megabytes = float(sys.argv[1]) if len(sys.argv) > 1 else 2
    with tempfile.TemporaryDirectory() as folder:
        idle = run(IDLE, os.devnull)[0]
        print(f"{'table':<24}{'MB':>6}{'cells':>10}{'tolvo MB':>10}{'B/B':>7}{'csv MB':>9}{'B/B':>7}")
        for name, row, columns in (("words, 7-byte cells", words_row, 4), ("letters, 2-byte cells", letters_row, 20),
                                   ("one column of letters", letter_row, 1)):
            path = os.path.join(folder, "table.vmd")
            write_table(path, megabytes, row, columns)
            size = os.path.getsize(path)
            tolvo_peak, tolvo_cells = run(TOLVO, path)
            peer_peak, peer_cells = run(PEER, path)
            if tolvo_cells != peer_cells:
                sys.exit(f"{name}: tolvo counts {tolvo_cells} cells, csv {peer_cells}")
            tolvo_net, peer_net = max(tolvo_peak - idle, 0), max(peer_peak - idle, 0)
            print(f"{name:<24}{size / 1e6:>6.1f}{tolvo_cells:>10}{tolvo_peak / 1e6:>10.0f}{tolvo_net / size:>7.0f}"
                  f"{peer_peak / 1e6:>9.0f}{peer_net / size:>7.0f}")


if __name__ == "__main__":
    main()
