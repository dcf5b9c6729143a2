"""Times `translit` over one long Russian text against CPython's str.translate with the
same gost letter table (the peer). The peer does less: one lookup per character, no
NFC, no case rule and no context rules; it shows what a bare table pass costs.

Tolvo's side is a whole query, `/t:: | translit(gost)`, so it includes the conversion of
the result to a Python string. Each side runs three times and the best run counts.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/translit_bench.py [megabytes]
It is a benchmark, not a test: it prints the rates and the ratio.
"""
import json
import sys
import time

import _tolvo

SENTENCE = "Съешь же ещё этих мягких французских булок, да выпей чаю. "
GOST = dict(zip("абвгдеёжзийклмнопрстуфхцчшщъыьэюя",
                ["a", "b", "v", "g", "d", "e", "yo", "zh", "z", "i", "j", "k", "l", "m", "n", "o", "p", "r", "s",
                 "t", "u", "f", "x", "cz", "ch", "sh", "shh", "``", "y`", "`", "e`", "yu", "ya"]))
TABLE = {ord(k): v for k, v in GOST.items()}
TABLE.update({ord(k.upper()): v.capitalize() for k, v in GOST.items()})


def best(fn):
    times = []
    for _ in range(3):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    megabytes = float(sys.argv[1]) if len(sys.argv) > 1 else 10
    text = SENTENCE * int(megabytes * 1_000_000 / len(SENTENCE.encode()))
    size = len(text.encode()) / 1_000_000
    doc = _tolvo.loads(json.dumps({"t": text}), "json")
    print(f"{size:.1f} MB of Russian text, MB per second (best of 3)")
    for name, query in [("gost", "/t:: | translit(gost)"), ("iso (auto)", "/t:: | translit")]:
        ours = best(lambda: doc.values(query))
        print(f"{name:11} tolvo {size / ours:8.1f}")
    theirs = best(lambda: text.translate(TABLE))
    ours = best(lambda: doc.values("/t:: | translit(gost)"))
    print(f"gost peer   python str.translate {size / theirs:8.1f}   ratio {theirs / ours:5.2f}")


if __name__ == "__main__":
    main()
