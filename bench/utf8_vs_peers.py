"""The UTF-8 check on text that is not ASCII: Tolvo's JSON and CSV counts on
files whose names mix scripts (a character beyond ASCII every few dozen
bytes), against the simdjson On Demand program (JSON) and DuckDB on one
thread (CSV), and against another build of Tolvo given with --before (the
same runs, interleaved), so that a change to the check shows in one table.

The jobs are those of json_vs_peers.py and csv_vs_peers.py: count the records
whose "price" is above 50. Every system runs as a whole process; answers are
checked to agree first. It prints median wall and CPU time, peak memory, and
each over Tolvo's. With --ascii the files are those of json_vs_peers.py and
csv_vs_peers.py instead (ASCII throughout). A process that follows one which
freed a gigabyte finds its memory faster (the system has cleared it already),
so the order of the systems in a round counts: --before-first runs the other
build first in every round; run both orders.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/utf8_vs_peers.py
         [--before OTHER/build/python] [--json-mb 70] [--csv-mb 1000] [--rounds 5]
         [--ascii] [--before-first] [--dir /tmp/tolvo-bench]
It is a benchmark, not a test.
"""
import argparse
import json
import os
import sys

import csv_vs_peers
import json_vs_peers
import peers

NAMES = ("Grüße", "café", "Ελλάδα", "東京", "Київ", "naïve", "São Paulo", "item")


def named(records):
    """The peers' records with names in several scripts."""
    for r in records:
        r["name"] = NAMES[r["id"] % len(NAMES)] + r["name"][4:]
        yield r


def write_json(out, target):
    out.write('{"items": [\n')
    written = 13
    for i, record in enumerate(named(peers.records(7))):
        text = ("" if i == 0 else ",\n") + json.dumps(record, ensure_ascii=False)
        out.write(text)
        written += len(text.encode())
        if written >= target:
            break
    out.write("\n]}\n")


def write_csv(out, target):
    out.write("id,name,category,price,qty,active\n")
    written = 0
    for r in named(peers.records(5)):
        line = f'{r["id"]},{r["name"]},{r["category"]},{r["price"]},{r["qty"]},{"true" if r["active"] else "false"}\n'
        out.write(line)
        written += len(line.encode())
        if written >= target:
            break


def tolvo(job, path, query, before=None):
    """Tolvo's worker, from the module on the path or from the build `before`."""
    prefix = f"import sys; sys.path.insert(0, {before!r})\n" if before else ""
    return ([sys.executable, "-c", prefix + peers.TOLVO_WORKER, job, path, query],
            lambda out: peers.digest_lines(job, out))


def ordered(systems, before_first):
    """The systems in the order each round runs them."""
    if not before_first or "tolvo-before" not in systems:
        return systems
    return {"tolvo-before": systems["tolvo-before"], **{k: v for k, v in systems.items() if k != "tolvo-before"}}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--before")
    parser.add_argument("--json-mb", type=int, default=70)
    parser.add_argument("--csv-mb", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--ascii", action="store_true")
    parser.add_argument("--before-first", action="store_true")
    parser.add_argument("--dir", default="/tmp/tolvo-bench")
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    args = parser.parse_args()
    job = "count"
    stem, json_writer, csv_writer = ("items", json_vs_peers.write_json, csv_vs_peers.write_csv) if args.ascii \
        else ("named", write_json, write_csv)

    if args.json_mb:
        path = peers.generated(args.dir, f"{stem}-{args.json_mb}.json", args.json_mb, json_writer)
        anchor = json_vs_peers.simdjson_peer(args.build)
        query = peers.TOLVO_QUERIES[job]
        systems = {"tolvo": tolvo(job, path, query)}
        if args.before:
            systems["tolvo-before"] = tolvo(job, path, query, args.before)
        systems["simdjson-od"] = ([anchor, "--ondemand", job, path], lambda out: peers.digest_lines(job, out))
        peers.report(job + " JSON", os.path.getsize(path),
                     peers.compare(ordered(systems, args.before_first), job, path, args.rounds))

    if args.csv_mb:
        path = peers.generated(args.dir, f"{stem}-{args.csv_mb}.csv", args.csv_mb, csv_writer)
        modules = csv_vs_peers.duckdb_modules(args.dir)
        os.environ["TOLVO_BENCH_SQL"] = json.dumps(csv_vs_peers.DUCKDB_SQL)
        query = csv_vs_peers.TOLVO_QUERIES[job]
        systems = {"tolvo": tolvo(job, path, query)}
        if args.before:
            systems["tolvo-before"] = tolvo(job, path, query, args.before)
        systems["duckdb-1t"] = (["node", "-e", csv_vs_peers.DUCKDB_WORKER, modules, job, path, "1"],
                                lambda out: peers.digest_lines(job, out))
        peers.report(job + " CSV", os.path.getsize(path),
                     peers.compare(ordered(systems, args.before_first), job, path, args.rounds))


if __name__ == "__main__":
    main()
