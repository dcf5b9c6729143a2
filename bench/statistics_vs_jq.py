"""The statistics over a JSON array of numbers (`/*:: @| sum`, `max`, `min`, `mean`) against jq
(`add`, `max`, `min`, `add / length`), as whole processes over one generated file of
1,500,000 numbers (or the millions given), each system reading the file and printing its answer.
With --before FOLDER, also the module in that folder, an earlier build. The answers are checked
equal first; then every system runs five times, interleaved, and the medians are compared.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/statistics_vs_jq.py [millions] [--before FOLDER]
It is a benchmark, not a test: it prints the figures and the ratios.
"""
import os
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from peers import measured, taken_before  # noqa: E402

JQ = shutil.which("jq")
if JQ is None:
    sys.exit("the jq program is not installed (apt-get install jq)")

TASKS = {"sum": "add", "max": "max", "min": "min", "mean": "add / length"}

WORKER = """
import sys, _tolvo
print(_tolvo.load(sys.argv[1]).values(sys.argv[2])[0])
"""

ROUNDS = 5


def main():
    args = sys.argv[1:]
    before = taken_before(args)
    count = int(float(args[0]) * 1_000_000) if args else 1_500_000
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "numbers.json")
        with open(path, "w", encoding="utf-8") as out:
            out.write("[" + ",".join(str(i % 1000) for i in range(count)) + "]")
        print(f"{count} numbers, {os.path.getsize(path) / 1e6:.1f} MB, median of {ROUNDS}")
        for task, program in TASKS.items():
            query = "/*:: @| " + task
            systems = {"tolvo": [sys.executable, "-c", WORKER, path, query]}
            if before:
                systems["before"] = ["env", "PYTHONPATH=" + before, *systems["tolvo"]]
            systems["jq"] = [JQ, program, path]
            answers = {name: float(measured(argv)[3]) for name, argv in systems.items()}
            if len(set(answers.values())) != 1:
                sys.exit(f"{task}: the answers differ: {answers}")
            walls = {name: [] for name in systems}
            for _ in range(ROUNDS):
                for name, argv in systems.items():
                    walls[name].append(measured(argv)[0])
            medians = {name: statistics.median(times) for name, times in walls.items()}
            line = "  ".join(f"{name} {seconds:.3f} s ({seconds / medians['jq']:.2f}x jq)"
                             for name, seconds in medians.items())
            print(f"  {query:<14} {line}")


if __name__ == "__main__":
    main()
