"""Tolvo against jq, gojq and Python's json on generated JSON Lines files of
about 10, 70 and 300 MB: one record of peers.py a line, the same three jobs.

Every system runs as a whole process that reads the file and answers one job;
all answers are checked to agree before anything is timed. jq and gojq read
the lines as a stream (`-n` with `inputs`), which is their least memory.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/jsonl_vs_peers.py
         [--sizes 10,70,300] [--rounds 5] [--jobs count,project,group] [--dir /tmp/tolvo-bench]
It is a benchmark, not a test.
"""
import argparse
import json
import shutil
import sys

import peers
from json_vs_peers import jq_digest

TOLVO_QUERIES = {
    "count": "/*[::price > 50] @| count",
    "project": "/*[::price > 50] | %(id = ::id; name = ::name)",
    "group": "/* @| group(::category) | count | %(category = $.category; n = $_)",
}

JQ_PROGRAMS = {
    "count": "[inputs | select(.price > 50)] | length",
    "project": "inputs | select(.price > 50) | {id, name}",
    "group": "reduce inputs as $x ({}; .[$x.category] += 1)",
}

PY_JSONL_WORKER = peers.PY_DIGESTS + """
import json, sys
job, path = sys.argv[1:3]
with open(path, "rb") as f:
    data = {"items": [json.loads(line) for line in f if line.strip()]}
""" + peers.PY_JOBS


def write_jsonl(out, target):
    written = 0
    for record in peers.records(7):
        text = json.dumps(record) + "\n"
        out.write(text)
        written += len(text)
        if written >= target:
            break


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="10,70,300")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--jobs", default=",".join(peers.JOBS))
    parser.add_argument("--dir", default="/tmp/tolvo-bench")
    args = parser.parse_args()
    for tool in ("jq", "gojq"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed (apt-get install {tool})")

    def systems_of(job, path):
        jq = lambda tool: ([tool, "-n", "-c", JQ_PROGRAMS[job], path], lambda out: jq_digest(job, out))
        return {
            "tolvo": peers.tolvo_system(job, path, TOLVO_QUERIES),
            "jq": jq("jq"),
            "gojq": jq("gojq"),
            "python": ([sys.executable, "-c", PY_JSONL_WORKER, job, path], lambda out: peers.digest_lines(job, out)),
        }

    peers.run_all([int(s) for s in args.sizes.split(",")], args.jobs.split(","), args.rounds,
                  lambda mb: peers.generated(args.dir, f"items-{mb}.jsonl", mb, write_jsonl), systems_of)


if __name__ == "__main__":
    main()
