"""jq's `map(.a) | add`, translated, against the same sum written by hand
(`/*::a @| sum`) and against jq itself, as whole processes over a generated
JSON array of objects, each with a number at "a" (a few with none).

Each system reads the file and prints one number; the answers are checked
to agree before anything is timed. It prints the median wall time of each
and its ratio to the hand-written query.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/jq_add_vs_peers.py
         [--items 1000000] [--rounds 5] [--dir /tmp/tolvo-bench]
It is a benchmark, not a test.
"""
import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

TOLVO = """
import sys, warnings, _tolvo
query = sys.argv[2]
if sys.argv[3] == "jq":
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        query = _tolvo.translate(query, "jq")
print(_tolvo.load(sys.argv[1]).values(query)[0])
"""

FILTER = "map(.a) | add"
HAND = "/*::a @| sum"


def write(path, items):
    rng = random.Random(7)
    with open(path, "w", encoding="utf-8") as out:
        out.write("[")
        for i in range(items):
            record = {"id": i, "name": "item%d" % i}
            if i % 50:
                record["a"] = rng.randint(0, 10 ** 6) / 100
            out.write(("," if i else "") + json.dumps(record))
        out.write("]\n")


def systems(path):
    python = sys.executable
    out = {
        "tolvo jq": [python, "-c", TOLVO, path, FILTER, "jq"],
        "tolvo hand": [python, "-c", TOLVO, path, HAND, "tolvo"],
    }
    if shutil.which("jq"):
        out["jq"] = ["jq", FILTER, path]
    return out


def timed(argv):
    start = time.perf_counter()
    run = subprocess.run(argv, capture_output=True, text=True, check=True)
    return time.perf_counter() - start, run.stdout.strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--items", type=int, default=1000000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--dir", default="/tmp/tolvo-bench")
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    path = os.path.join(args.dir, "jq_add_%d.json" % args.items)
    if not os.path.exists(path):
        write(path, args.items)
    runs = systems(path)
    answers = {name: float(timed(argv)[1]) for name, argv in runs.items()}
    first = answers["tolvo hand"]
    for name, answer in answers.items():
        if abs(answer - first) > 1e-6 * max(1.0, abs(first)):
            sys.exit("answers differ: %r" % answers)
    medians = {name: statistics.median(timed(argv)[0] for _ in range(args.rounds)) for name, argv in runs.items()}
    print("%d items, %.1f MB, median of %d" % (args.items, os.path.getsize(path) / 1e6, args.rounds))
    for name, seconds in medians.items():
        print("  %-11s %7.3f s  %5.2fx the hand-written query" % (name, seconds, seconds / medians["tolvo hand"]))


if __name__ == "__main__":
    main()
