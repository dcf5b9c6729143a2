"""The pipeline's record stage against `records()` of the same records, on the
generated JSON document of peers.py (about 70 MB by default).

`records()` of a query that ends in its record stage builds each record
straight from the node it reads; a record stage with stages after it passes
its records on to them. Each pair below runs that pipeline against its peer:
  jsonl    `Q @| jsonl` (the records as text)       against records(Q)
  count    `Q @| count` (the records counted)       against records(Q)
  all      `/items/* | %(...) @| count`              against `/items/* @| count`
where Q is `/items/*[::price > 50] | %(id = ::id; name = ::name)`.
Every job runs in a process of its own, which loads the document, runs the
query once to check the answer, then times it (best of --rounds); the peak
memory is the process's, less that of a process that only loads the document.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/records_stage_bench.py
         [--size 70] [--rounds 3] [--dir /tmp/tolvo-bench]
It is a benchmark, not a test.
"""
import argparse
import os
import sys

import peers
from json_vs_peers import write_json

HERE = os.path.dirname(os.path.abspath(__file__))

PROJECTED = "/items/*[::price > 50] | %(id = ::id; name = ::name)"
ALL = "/items/* | %(id = ::id; name = ::name)"

# name: (how the worker runs it, query)
JOBS = {
    "records": ("records", PROJECTED),
    "jsonl": ("value", PROJECTED + " @| jsonl"),
    "count": ("value", PROJECTED + " @| count"),
    "path-count": ("value", "/items/* @| count"),
    "all-count": ("value", ALL + " @| count"),
    "load": ("none", ""),
}

PAIRS = (("jsonl", "records"), ("count", "records"), ("all-count", "path-count"))

WORKER = """
import sys, time, resource
sys.path.insert(0, sys.argv[4])
import _tolvo
from best_of import best
how, path, query, _, rounds = sys.argv[1:6]
doc = _tolvo.load(path)
if how == "none":
    print(0, 0)
    sys.exit(0)
run = getattr(doc, how)
seconds, answer = best(lambda: run(query), int(rounds))
# The answer's size: records and lines counted, a count as it stands.
print(seconds, len(answer) if how == "records" else len(answer.splitlines()) if isinstance(answer, str) else answer)
"""


def run_job(name, path, rounds):
    how, query = JOBS[name]
    argv = [sys.executable, "-c", WORKER, how, path, query, HERE, str(rounds)]
    _, _, peak, out = peers.measured(argv)
    seconds, answer = out.split()
    return float(seconds), peak, int(answer)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=int, default=70)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--dir", default="/tmp/tolvo-bench")
    args = parser.parse_args()
    path = peers.generated(args.dir, f"items-{args.size}.json", args.size, write_json)
    figures = {name: run_job(name, path, args.rounds) for name in JOBS}
    _, base, _ = figures["load"]
    print(f"records stage ({os.path.getsize(path) / 1e6:.0f} MB file; memory over a process that only loads it)")
    print(f"  {'job':<11} {'seconds':>8} {'MB held':>8} {'answer':>9}   {'peer':<11} {'seconds':>8} {'MB held':>8}"
          f" {'time':>6} {'memory':>6}")
    for job, peer in PAIRS:
        s1, p1, a1 = figures[job]
        s2, p2, a2 = figures[peer]
        if a1 != a2:
            sys.exit(f"{job} answers {a1}, {peer} {a2}")
        held1, held2 = max(p1 - base, 0) / 1e6, max(p2 - base, 0) / 1e6
        print(f"  {job:<11} {s1:8.3f} {held1:8.0f} {a1:9}   {peer:<11} {s2:8.3f} {held2:8.0f}"
              f" {s1 / s2:5.2f}x {held1 / max(held2, 1):5.2f}x")


if __name__ == "__main__":
    main()
