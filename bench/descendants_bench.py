"""Times one descendant step over a loaded JSON document of about 70 MB (or the MB given)
against Python walking the same value that json.loads made, in the same process and run.

Two tasks, each on both sides: counting every node below the root (`//* @| count`
against a recursive walk of lists and dicts), and counting the objects whose price is over
50 wherever they stand (`//*[::price > 50] @| count` against the same walk with the test).
Parsing is not timed on either side. The step walks and tests millions of nodes, which is
where the checks for Ctrl-C sit, so their cost shows here if it shows anywhere.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/descendants_bench.py [megabytes]
It is a benchmark, not a test: it prints the times and the ratios.
"""
import json
import sys
import time

import _tolvo

import peers


def text_of(megabytes):
    parts, size = [], 0
    for record in peers.records(7):
        part = json.dumps(record)
        parts.append(part)
        size += len(part) + 1
        if size >= megabytes * 1_000_000:
            return '{"items": [' + ",".join(parts) + "]}"


def walk(value, keep):
    """The nodes below `value` that `keep` keeps, as the step counts them."""
    count, pending = 0, [value]
    while pending:
        children = pending.pop()
        children = children.values() if isinstance(children, dict) else children
        for child in children:
            count += keep(child)
            if isinstance(child, (dict, list)):
                pending.append(child)
    return count


def pricey(value):
    return isinstance(value, dict) and isinstance(value.get("price"), (int, float)) and value["price"] > 50


def best_of(runs, task):
    best, result = None, None
    for _ in range(runs):
        start = time.perf_counter()
        result = task()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, result


def main():
    megabytes = int(sys.argv[1]) if len(sys.argv) > 1 else 70
    text = text_of(megabytes)
    doc = _tolvo.loads(text, "json")
    value = json.loads(text)
    del text
    for label, query, keep in [("every node", "//* @| count", lambda v: 1),
                               ("price > 50", "//*[::price > 50] @| count", pricey)]:
        ours, counted = best_of(3, lambda: doc.values(query))
        peer, walked = best_of(3, lambda: walk(value, keep))
        assert counted == [walked], (counted, walked)
        print(f"{label:10}  tolvo {ours:7.3f} s   python walk {peer:7.3f} s   ratio {ours / peer:5.2f}   "
              f"({walked} nodes)")


if __name__ == "__main__":
    main()
