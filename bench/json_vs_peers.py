"""Tolvo against jq, gojq, Python's json and a simdjson program (its DOM and
its On Demand reader) on generated JSON files of about 10, 70 and 300 MB (the
jobs: see peers.py).

Every system runs as a whole process that reads the file and answers one job;
all answers are checked to agree before anything is timed. For each job and
size it prints the median wall and CPU time, the peak resident memory, that memory
over the file's size, and each time over Tolvo's; last, Tolvo's time and
memory per MB across the sizes.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/json_vs_peers.py
         [--sizes 10,70,300] [--rounds 5] [--jobs count,project,group] [--dir /tmp/tolvo-bench]
         [--systems simdjson-od,jq] [--before FOLDER] [--open]
With --open Tolvo reads the file through open() instead of load().
With --before FOLDER (the folder of an earlier build's module) that build runs too, as "before".
It is a benchmark, not a test.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys

import peers

HERE = os.path.dirname(os.path.abspath(__file__))

JQ_PROGRAMS = {
    "count": "[.items[] | select(.price > 50)] | length",
    "project": ".items[] | select(.price > 50) | {id, name}",
    "group": "reduce .items[] as $x ({}; .[$x.category] += 1)",
}

PY_JSON_WORKER = peers.PY_DIGESTS + """
import json, sys
job, path = sys.argv[1:3]
with open(path, "rb") as f:
    data = json.load(f)
""" + peers.PY_JOBS


def write_json(out, target):
    out.write('{"items": [\n')
    written = 13
    for i, record in enumerate(peers.records(7)):
        text = ("" if i == 0 else ",\n") + json.dumps(record)
        out.write(text)
        written += len(text)
        if written >= target:
            break
    out.write("\n]}\n")


def jq_digest(job, text):
    if job == "count":
        return int(text)
    if job == "project":
        ids = names = n = 0
        for line in text.splitlines():
            record = json.loads(line)
            n += 1
            ids += record["id"]
            names += len(record["name"].encode())
        return (n, ids, names)
    return sorted(json.loads(text).items())


def simdjson_peer(build):
    """The anchor program, compiled into the build directory when its source is newer."""
    source = os.path.join(HERE, "simdjson_peer.cpp")
    binary = os.path.join(build, "bench", "simdjson_peer")
    if not os.path.exists(binary) or os.path.getmtime(binary) < os.path.getmtime(source):
        os.makedirs(os.path.dirname(binary), exist_ok=True)
        subprocess.run(["g++", "-std=c++2b", "-O2", source, "-lsimdjson", "-o", binary], check=True)
    return binary


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="10,70,300")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--open", action="store_true", help="Tolvo reads the file through open(), not load()")
    parser.add_argument("--jobs", default=",".join(peers.JOBS))
    parser.add_argument("--dir", default="/tmp/tolvo-bench")
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--systems", help="only these of tolvo, jq, gojq, python, simdjson, simdjson-od "
                        "(tolvo always)")
    parser.add_argument("--before", help="the folder of an earlier build's module, timed alongside")
    args = parser.parse_args()
    if args.open:
        os.environ["TOLVO_BENCH_OPEN"] = "1"
    if args.before:
        os.environ["TOLVO_BEFORE"] = os.path.abspath(args.before)
    chosen = set(args.systems.split(",")) | {"tolvo"} if args.systems else None
    for tool in ("jq", "gojq"):
        if (chosen is None or tool in chosen) and not shutil.which(tool):
            sys.exit(f"{tool} is not installed (apt-get install {tool})")
    anchor = simdjson_peer(args.build)
    python = sys.executable

    def systems_of(job, path):
        digest = lambda out: peers.digest_lines(job, out)
        systems = {
            "tolvo": peers.tolvo_system(job, path),
            "jq": (["jq", "-c", JQ_PROGRAMS[job], path], lambda out: jq_digest(job, out)),
            "gojq": (["gojq", "-c", JQ_PROGRAMS[job], path], lambda out: jq_digest(job, out)),
            "python": ([python, "-c", PY_JSON_WORKER, job, path], digest),
            "simdjson": ([anchor, job, path], digest),
            "simdjson-od": ([anchor, "--ondemand", job, path], digest),
        }
        return peers.with_before({name: system for name, system in systems.items() if chosen is None or name in chosen})

    peers.run_all([int(s) for s in args.sizes.split(",")], args.jobs.split(","), args.rounds,
                  lambda mb: peers.generated(args.dir, f"items-{mb}.json", mb, write_json), systems_of)

if __name__ == "__main__":
    main()
