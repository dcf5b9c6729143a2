"""Times the per-item text built-ins over a JSON array of generated sentences against
CPython's own str methods on the same texts (the peer), in texts per second.

Tolvo's side is a whole query, `/*:: | upper`, so it includes the walk of the array
and the conversion of the results to Python strings; the peer's side is the list
comprehension over the texts already in Python. Each side runs three times and the
best run counts.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/text_builtins_bench.py [count]
It is a benchmark, not a test: it prints the rates and the ratios.
"""
import json
import random
import sys
import time

import _tolvo

WORDS = ["Straße", "molôko", "Ελλάδα", "naïve", "cats", "running", "The", "quick", "brown", "fox", "über",
         "jumps", "ΣΑΣ", "déjà", "vu", "42", "year's", "end"]


def texts(count):
    rng = random.Random(11)
    return [" ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 14))) + "." for _ in range(count)]


def best(fn):
    times = []
    for _ in range(3):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    items = texts(count)
    doc = _tolvo.loads(json.dumps(items), "json")
    cases = [
        # The walk and the conversion alone, against a copy of the list: the floor of every row.
        ("(walk)", "/*::", lambda: list(items)),
        ("upper", "/*:: | upper", lambda: [s.upper() for s in items]),
        ("lower", "/*:: | lower", lambda: [s.lower() for s in items]),
        ("casefold", "/*:: | casefold", lambda: [s.casefold() for s in items]),
        ("words", "/*:: | words", lambda: [w for s in items for w in s.split()]),
        ("trim", "/*:: | trim", lambda: [s.strip() for s in items]),
    ]
    print(f"{count} texts, texts per second (best of 3)")
    for name, query, peer in cases:
        ours = best(lambda: doc.values(query))
        theirs = best(peer)
        print(f"{name:9} tolvo {count / ours:12,.0f}   python str {count / theirs:12,.0f}   ratio {theirs / ours:5.2f}")


if __name__ == "__main__":
    main()
