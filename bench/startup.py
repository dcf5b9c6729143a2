"""What a start costs: `import _tolvo` over `python3 -c pass`, and one tiny
query over a file of about 1 KB as a whole process, against jq and gojq.

Every command runs as a whole process; the runs are paired (each round runs
every command once, in turn) so that a busy machine disturbs all alike. It
prints the median and the lowest wall time of each, the import's cost over the
bare interpreter, the tiny query's time over jq's, and the shared libraries
the module loads at import.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/startup.py [--rounds 30] [--dir /tmp/tolvo-bench]
It is a benchmark, not a test.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

TINY_QUERY = "/items/*[::price > 50] @| count"
JQ_PROGRAM = "[.items[] | select(.price > 50)] | length"

TOLVO_TINY = """
import sys, _tolvo
print(_tolvo.load(sys.argv[1]).value(sys.argv[2]))
"""

# The libraries mapped into the process once the module is imported, counted
# from the process's own map.
LOADED_LIBRARIES = """
import _tolvo
names = set()
with open("/proc/self/maps") as maps:
    for line in maps:
        path = line.split()[-1]
        if ".so" in path:
            names.add(path.rsplit("/", 1)[-1])
print(len(names))
print(" ".join(sorted(names)))
"""


def tiny_file(directory):
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, "tiny.json")
    items = [{"id": i, "name": f"item-{i}", "price": i * 17 % 100} for i in range(1, 20)]
    with open(path, "w") as out:
        json.dump({"items": items}, out)
    return path


def run(argv):
    start = time.perf_counter()
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{' '.join(argv[:3])} failed: {done.stderr.decode(errors='replace')[:500]}")
    return seconds, done.stdout.decode().strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=30)
    parser.add_argument("--dir", default="/tmp/tolvo-bench")
    args = parser.parse_args()
    python = sys.executable
    path = tiny_file(args.dir)
    commands = {
        "python -c pass": [python, "-c", "pass"],
        "import _tolvo": [python, "-c", "import _tolvo"],
        "tolvo query": [python, "-c", TOLVO_TINY, path, TINY_QUERY],
    }
    for tool in ("jq", "gojq"):
        if shutil.which(tool):
            commands[f"{tool} query"] = [tool, JQ_PROGRAM, path]
    answers = {name: run(argv)[1] for name, argv in commands.items() if "query" in name}
    if len(set(answers.values())) != 1:
        sys.exit(f"the tiny query's answers differ: {answers}")
    times = {name: [] for name in commands}
    for _ in range(args.rounds):
        for name, argv in commands.items():
            times[name].append(run(argv)[0])
    medians = {name: statistics.median(t) for name, t in times.items()}
    print(f"{'command':<16} {'median ms':>10} {'lowest ms':>10}")
    for name, t in times.items():
        print(f"{name:<16} {medians[name] * 1000:10.1f} {min(t) * 1000:10.1f}")
    # Paired differences: each round's import over that round's bare start.
    cost = statistics.median(a - b for a, b in zip(times["import _tolvo"], times["python -c pass"]))
    print(f"\nimport cost over python -c pass: {cost * 1000:.1f} ms (median of paired differences)")
    if "jq query" in medians:
        print(f"tiny query over jq's: {medians['tolvo query'] / medians['jq query']:.2f}x")
    count, names = subprocess.run([python, "-c", LOADED_LIBRARIES], stdout=subprocess.PIPE, check=True,
                                  text=True).stdout.split("\n", 1)
    print(f"shared libraries mapped after import: {count}\n  {names.strip()}")


if __name__ == "__main__":
    main()
