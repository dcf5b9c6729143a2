"""Tolvo against DuckDB (its Node.js package) and Python's csv module on a
comma-separated file: a given one, or one generated of about 100 MB from the
records of peers.py (id, name, category, price, qty, active).

Two jobs: count, the rows whose "price" is above 50; group, the rows counted
by "category". Every system runs as a whole process that reads the file and
answers one job; all answers are checked to agree before anything is timed.
DuckDB runs twice: with its own threads, and with one thread as Tolvo has.
It prints, per job, the median wall and CPU time, the peak resident memory and
that memory over the file's size, and each time over Tolvo's.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/csv_vs_peers.py
         [--file table.csv | --sizes 100] [--rounds 5] [--jobs count,group]
         [--dir /tmp/tolvo-bench] [--systems tolvo,duckdb-1t] [--open]
With --open Tolvo reads the file through open() instead of load().
DuckDB's package is installed with npm into DIR/node the first time.
It is a benchmark, not a test.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys

import peers

JOBS = ("count", "group")

TOLVO_QUERIES = {
    "count": "/row[::price > 50] @| count",
    "group": "/row @| group(::category) | count | %(category = $.category; n = $_)",
}

PY_CSV_WORKER = peers.PY_DIGESTS + """
import csv, sys
job, path = sys.argv[1:3]
with open(path, newline="") as f:
    rows = csv.DictReader(f)
    if job == "count":
        digest_count(sum(1 for r in rows if float(r["price"]) > 50))
    else:
        counts = {}
        for r in rows:
            counts[r["category"]] = counts.get(r["category"], 0) + 1
        digest_group(counts.items())
"""

DUCKDB_SQL = {
    "count": "select count(*)::BIGINT from read_csv($path) where price > 50",
    "group": "select category, count(*)::BIGINT from read_csv($path) group by category",
}

DUCKDB_WORKER = """
const [modules, job, path, threads] = process.argv.slice(1);
const duckdb = require(modules + "/@duckdb/node-api");
const sql = JSON.parse(process.env.TOLVO_BENCH_SQL)[job];
(async () => {
  const instance = await duckdb.DuckDBInstance.create(":memory:", threads === "0" ? {} : {threads});
  const connection = await instance.connect();
  const rows = (await connection.runAndReadAll(sql, {path})).getRows();
  for (const row of rows) console.log(row.map(String).join(" "));
})();
"""


def write_csv(out, target):
    out.write("id,name,category,price,qty,active\n")
    written = 0
    for r in peers.records(5):
        line = f'{r["id"]},{r["name"]},{r["category"]},{r["price"]},{r["qty"]},{"true" if r["active"] else "false"}\n'
        out.write(line)
        written += len(line)
        if written >= target:
            break


def duckdb_modules(directory):
    """The node_modules folder holding @duckdb/node-api, installed there by npm when missing."""
    prefix = os.path.join(directory, "node")
    modules = os.path.join(prefix, "node_modules")
    if not os.path.isdir(os.path.join(modules, "@duckdb", "node-api")):
        if not shutil.which("npm"):
            sys.exit("npm is not installed (apt-get install npm)")
        subprocess.run(["npm", "install", "--prefix", prefix, "@duckdb/node-api"], check=True,
                       stdout=subprocess.DEVNULL)
    return modules


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--file")
    parser.add_argument("--sizes", default="100")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--open", action="store_true", help="Tolvo reads the file through open(), not load()")
    parser.add_argument("--jobs", default=",".join(JOBS))
    parser.add_argument("--dir", default="/tmp/tolvo-bench")
    parser.add_argument("--systems", help="only these of tolvo, duckdb, duckdb-1t, python (tolvo always)")
    args = parser.parse_args()
    if args.open:
        os.environ["TOLVO_BENCH_OPEN"] = "1"
    chosen = set(args.systems.split(",")) | {"tolvo"} if args.systems else None
    modules = duckdb_modules(args.dir)
    os.environ["TOLVO_BENCH_SQL"] = json.dumps(DUCKDB_SQL)

    def systems_of(job, path):
        digest = lambda out: peers.digest_lines(job, out)
        duckdb = lambda threads: (["node", "-e", DUCKDB_WORKER, modules, job, path, threads], digest)
        systems = {
            "tolvo": peers.tolvo_system(job, path, TOLVO_QUERIES),
            "duckdb": duckdb("0"),
            "duckdb-1t": duckdb("1"),
            "python": ([sys.executable, "-c", PY_CSV_WORKER, job, path], digest),
        }
        return {name: system for name, system in systems.items() if chosen is None or name in chosen}

    generated = lambda mb: peers.generated(args.dir, f"items-{mb}.csv", mb, write_csv)
    if args.file:
        # The start cost is still measured on a small generated file.
        file_of = lambda mb: args.file if mb >= 1 else generated(mb)
        sizes = [round(os.path.getsize(args.file) / 1e6)]
    else:
        file_of = generated
        sizes = [int(s) for s in args.sizes.split(",")]
    peers.run_all(sizes, args.jobs.split(","), args.rounds, file_of, systems_of)


if __name__ == "__main__":
    main()
