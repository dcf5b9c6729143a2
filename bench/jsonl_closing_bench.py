"""The `jsonl` closing against `records()` of the same query, whole processes, on the generated
JSON document of peers.py (about 70 MB by default): each process loads the document, answers the
query once and prints the answer's size.
  jsonl    `Q @| jsonl`, the records as one text
  records  records(Q), the records as dicts
where Q is `/items/*[::price > 50] | %(id = ::id; name = ::name)`. With --before FOLDER, the module
in that folder (an earlier build) answers both as well, in the same rounds. The figures are
medians of the rounds (wall, CPU, peak memory); the sizes (lines, records) are compared first.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/jsonl_closing_bench.py
         [--size 70] [--rounds 5] [--before FOLDER] [--dir /tmp/tolvo-bench]
It is a benchmark, not a test.
"""
import argparse
import os
import statistics
import sys

import peers
from json_vs_peers import write_json

QUERY = "/items/*[::price > 50] | %(id = ::id; name = ::name)"

WORKER = """
import sys
sys.path.insert(0, sys.argv[1])
import _tolvo
how, path, query = sys.argv[2:5]
doc = _tolvo.load(path)
if how == "records":
    print(len(doc.records(query)))
else:
    text = doc.values(query + " @| jsonl")[0]
    print(text.count("\\n") + 1 if text else 0)
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=int, default=70)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--before", help="the folder of an earlier build's module, timed alongside")
    parser.add_argument("--dir", default="/tmp/tolvo-bench")
    args = parser.parse_args()
    path = peers.generated(args.dir, f"items-{args.size}.json", args.size, write_json)
    modules = {"": os.environ.get("PYTHONPATH", "").split(os.pathsep)[0] or "."}
    if args.before:
        modules["before "] = args.before
    systems = {f"{tag}{how}": [sys.executable, "-c", WORKER, folder, how, path, QUERY]
               for tag, folder in modules.items() for how in ("jsonl", "records")}
    sizes = {name: peers.measured(argv)[3].strip() for name, argv in systems.items()}
    assert len(set(sizes.values())) == 1, sizes
    figures = {name: [] for name in systems}
    for _ in range(args.rounds):
        for name, argv in systems.items():
            figures[name].append(peers.measured(argv)[:3])
    med = {name: [statistics.median(f[i] for f in runs) for i in range(3)] for name, runs in figures.items()}
    print(f"{os.path.getsize(path) / 1e6:.0f} MB file, {sizes['jsonl']} records, median of {args.rounds} rounds")
    for tag in modules:
        jsonl, records = med[f"{tag}jsonl"], med[f"{tag}records"]
        for how, (wall, cpu, peak) in (("jsonl", jsonl), ("records", records)):
            print(f"  {tag + how:<16} {wall:.3f} s (cpu {cpu:.3f}, {peak / 2**20:.0f} MiB)")
        print(f"  {tag}jsonl / records: {jsonl[0] / records[0]:.2f}x wall, {jsonl[1] / records[1]:.2f}x cpu")


if __name__ == "__main__":
    main()
