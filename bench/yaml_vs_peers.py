"""Tolvo against PyYAML's C loader (CSafeLoader) on a generated YAML file of
about 20 MB (the records and jobs of peers.py, written in block style).

Every system runs as a whole process that reads the file and answers one job;
the answers are checked to agree before anything is timed. It prints, per job,
the median wall and CPU time, the peak resident memory and that memory over
the file's size, and each time over Tolvo's.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/yaml_vs_peers.py
         [--sizes 20] [--rounds 5] [--jobs count,project,group] [--dir /tmp/tolvo-bench]
It is a benchmark, not a test.
"""
import argparse
import json
import sys

import peers

PY_YAML_WORKER = peers.PY_DIGESTS + """
import sys, yaml
job, path = sys.argv[1:3]
with open(path, "rb") as f:
    data = yaml.load(f, Loader=yaml.CSafeLoader)
""" + peers.PY_JOBS


def write_yaml(out, target):
    out.write("items:\n")
    written = 7
    for record in peers.records(11):
        lines = []
        for key, value in record.items():
            # Plain scalars as YAML reads them back; the names and categories need no quotes.
            text = json.dumps(value) if not isinstance(value, bool) else ("true" if value else "false")
            lines.append(f"{'- ' if not lines else '  '}{key}: {text}\n")
        text = "".join(lines)
        out.write(text)
        written += len(text)
        if written >= target:
            break


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="20")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--jobs", default=",".join(peers.JOBS))
    parser.add_argument("--dir", default="/tmp/tolvo-bench")
    args = parser.parse_args()
    try:
        import yaml
        yaml.CSafeLoader
    except (ImportError, AttributeError):
        sys.exit("PyYAML with its C loader is not installed (apt-get install python3-yaml)")
    def systems_of(job, path):
        return {
            "tolvo": peers.tolvo_system(job, path),
            "pyyaml": ([sys.executable, "-c", PY_YAML_WORKER, job, path], lambda out: peers.digest_lines(job, out)),
        }

    peers.run_all([int(s) for s in args.sizes.split(",")], args.jobs.split(","), args.rounds,
                  lambda mb: peers.generated(args.dir, f"items-{mb}.yaml", mb, write_yaml), systems_of)

if __name__ == "__main__":
    main()
