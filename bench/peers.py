"""What bench/json_vs_peers.py and bench/yaml_vs_peers.py share: the records
of the generated files, whole-process runs measured for wall time and peak
resident memory, the answers' digests, and the table of figures.

Every system answers three jobs over a document {"items": [record, ...]}:
  count    the records whose "price" is above 50, counted;
  project  for those records, a record of their "id" and "name";
  group    the records counted by "category".
Answers are compared as digests: the count; the number of projected records
with the sum of their ids and of their names' UTF-8 bytes; the sorted
(category, count) pairs.
"""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import threading
import time

JOBS = ("count", "project", "group")

TOLVO_QUERIES = {
    "count": "/items/*[::price > 50] @| count",
    "project": "/items/*[::price > 50] | %(id = ::id; name = ::name)",
    "group": "/items/* @| group(::category) | count | %(category = $.category; n = $_)",
}

# A Python process (Tolvo's or the json/yaml peer's) prints its answer through these.
PY_DIGESTS = """
def digest_count(n):
    print(n)
def digest_project(records):
    print(len(records), sum(r["id"] for r in records), sum(len(r["name"].encode()) for r in records))
def digest_group(pairs):
    for key, n in pairs:
        print(key, n)
"""

# TOLVO_BENCH_OPEN=1 reads the file through open() (the target's road) instead of load().
TOLVO_WORKER = PY_DIGESTS + """
import os, sys, _tolvo
job, path, query = sys.argv[1:4]
doc = (_tolvo.open if os.environ.get("TOLVO_BENCH_OPEN") == "1" else _tolvo.load)(path)
if job == "count":
    digest_count(doc.value(query))
elif job == "project":
    digest_project(doc.records(query))
else:
    digest_group((r["category"], r["n"]) for r in doc.records(query))
"""

# The peer's jobs once the document is a Python value: one comprehension each.
PY_JOBS = """
items = data["items"]
if job == "count":
    digest_count(sum(1 for x in items if x["price"] > 50))
elif job == "project":
    digest_project([{"id": x["id"], "name": x["name"]} for x in items if x["price"] > 50])
else:
    counts = {}
    for x in items:
        counts[x["category"]] = counts.get(x["category"], 0) + 1
    digest_group(counts.items())
"""


def records(seed):
    """Endless records of mixed members; categories repeat, prices spread over 0..500."""
    rng = random.Random(seed)
    i = 0
    while True:
        i += 1
        yield {"id": i, "name": "item-%06d" % rng.randrange(10**6), "category": "cat%02d" % rng.randrange(40),
               "price": round(rng.random() * 500, 2), "qty": rng.randrange(100),
               "tags": ["t%d" % rng.randrange(9) for _ in range(rng.randrange(1, 4))],
               "active": rng.random() < 0.5}


def generated(directory, name, megabytes, write):
    """The generated file of about `megabytes` MB, made once and kept in `directory`."""
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, name)
    if not os.path.exists(path):
        with open(path + ".part", "w") as out:
            write(out, megabytes * 1_000_000)
        os.rename(path + ".part", path)
    return path


# GNU time, which reports the peak of the process it starts. A child's own ru_maxrss is no
# measure: it starts from its parent's resident size at the fork, so every peer started by a
# bench process that holds a large answer would seem to take at least that much.
TIME = "/usr/bin/time"


def with_peak(argv, peak_file):
    """argv run under GNU time, which writes the child's own peak (KiB) to peak_file: a child's
    own ru_maxrss would start from this process's size at the fork."""
    if not os.path.exists(TIME):
        sys.exit(f"{TIME} is not installed (apt-get install time)")
    return [TIME, "-f", "%M", "-o", peak_file.name, *argv]


def peak_bytes(peak_file):
    """The peak GNU time wrote; its last line (a line about the exit status may come before it)."""
    words = peak_file.read().split()
    return int(words[-1]) * 1024 if words else 0


def measured(argv):
    """Runs a whole process: (wall seconds, CPU seconds, peak RSS bytes, stdout), the
    CPU time from wait4 (CPU time is less disturbed by a busy machine), the peak from GNU time."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".peak") as peak_file:
        start = time.perf_counter()
        proc = subprocess.Popen(with_peak(argv, peak_file), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out_chunks = []
        # Drain both pipes while the process runs (a large answer would block on a full pipe).
        err_box = []
        err_reader = threading.Thread(target=lambda: err_box.append(proc.stderr.read()))
        err_reader.start()
        while True:
            chunk = proc.stdout.read(1 << 20)
            if not chunk:
                break
            out_chunks.append(chunk)
        _, status, usage = os.wait4(proc.pid, 0)
        seconds = time.perf_counter() - start
        err_reader.join()
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            sys.exit(f"{' '.join(argv[:3])} failed: {err_box[0].decode(errors='replace')[:500]}")
        peak = peak_bytes(peak_file)
    cpu = usage.ru_utime + usage.ru_stime
    return seconds, cpu, peak, b"".join(out_chunks).decode()


def digest_lines(job, text):
    """The digest a Python or C++ worker printed, in comparable form."""
    lines = text.split("\n")
    lines = [line for line in lines if line]
    if job == "count":
        return int(lines[0])
    if job == "project":
        return tuple(int(x) for x in lines[0].split())
    return sorted((k, int(n)) for k, n in (line.rsplit(" ", 1) for line in lines))


def taken_before(args):
    """The folder after `--before` in the arguments (taken out of them), or None."""
    if "--before" not in args:
        return None
    at = args.index("--before")
    before = args[at + 1]
    del args[at:at + 2]
    return before


def with_before(systems):
    """The systems, and the Tolvo worker again under the module that TOLVO_BEFORE names."""
    before = os.environ.get("TOLVO_BEFORE")
    if not before:
        return systems
    argv, digest = systems["tolvo"]
    return {"before": (["env", f"PYTHONPATH={before}", *argv], digest), **systems}


def compare(systems, job, path, rounds):
    """Runs every system on the job: first once to check that all agree, then `rounds` times
    each, interleaved. `systems` maps a name to (argv, digest of its stdout).
    Returns {name: (median wall seconds, median CPU seconds, peak RSS bytes)}."""
    answers = {}
    for name, (argv, digest) in systems.items():
        *_, out = measured(argv)
        answers[name] = digest(out)
    reference = next(iter(answers.values()))
    for name, answer in answers.items():
        if answer != reference:
            sys.exit(f"{job}: {name} answers {str(answer)[:200]}, not {str(reference)[:200]}")
    walls = {name: [] for name in systems}
    cpus = {name: [] for name in systems}
    peaks = {name: 0 for name in systems}
    for _ in range(rounds):
        for name, (argv, _) in systems.items():
            wall, cpu, peak, _ = measured(argv)
            walls[name].append(wall)
            cpus[name].append(cpu)
            peaks[name] = max(peaks[name], peak)
    return {name: (statistics.median(walls[name]), statistics.median(cpus[name]), peaks[name]) for name in systems}


def report(job, size, figures, anchor="tolvo"):
    """One table per job: wall and CPU time, each over Tolvo's, peak RSS and RSS over file size."""
    wall0, cpu0, _ = figures[anchor]
    print(f"\n{job} ({size / 1e6:.0f} MB file)")
    print(f"  {'system':<11} {'wall s':>8} {'/tolvo':>7} {'CPU s':>8} {'/tolvo':>7} {'peak MB':>8} {'RSS/file':>8}")
    for name, (wall, cpu, peak) in figures.items():
        print(f"  {name:<11} {wall:8.3f} {wall / wall0:6.2f}x {cpu:8.3f} {cpu / cpu0:6.2f}x"
              f" {peak / 1e6:8.0f} {peak / size:8.2f}")


def start_cost(job, path, rounds, systems_of):
    """Tolvo's median CPU seconds on a file of a few records: the interpreter's start, the
    import and the query's set-up, which every size pays once."""
    argv, _ = systems_of(job, path)["tolvo"]
    return statistics.median(measured(argv)[1] for _ in range(max(rounds, 3)))


def run_all(sizes, jobs, rounds, file_of, systems_of):
    """For each size and job: the file `file_of(megabytes)`, the systems `systems_of(job, path)`
    compared and reported; last, Tolvo's figures across the sizes, also net of its start cost
    (the same worker on a file of about 1 KB, measured in this run)."""
    per_mb = {}
    tiny = file_of(0.001)
    starts = {job: start_cost(job, tiny, rounds, systems_of) for job in jobs}
    for megabytes in sizes:
        path = file_of(megabytes)
        size = os.path.getsize(path)
        for job in jobs:
            figures = compare(systems_of(job, path), job, path, rounds)
            report(job, size, figures)
            _, cpu, peak = figures["tolvo"]
            per_mb.setdefault(job, []).append((megabytes, cpu / (size / 1e6), (cpu - starts[job]) / (size / 1e6),
                                               peak / size))
    report_scaling(per_mb, starts)


def tolvo_system(job, path, queries=TOLVO_QUERIES):
    """Tolvo's entry in a `systems` map: its worker process and the digest of its answer."""
    return ([sys.executable, "-c", TOLVO_WORKER, job, path, queries[job]],
            lambda out: digest_lines(job, out))


def report_scaling(per_mb, starts):
    """Tolvo's CPU milliseconds per MB and memory over file size, size by size: flat means linear.
    "net" takes off the start cost, which a small file cannot spread."""
    print("\ntolvo across sizes (CPU ms per MB, net of the start, RSS/file)")
    for job, rows in per_mb.items():
        cells = "  ".join(f"{mb} MB: {ms * 1000:.1f} ms/MB, net {net * 1000:.1f}, {ratio:.2f}x"
                          for mb, ms, net, ratio in rows)
        print(f"  {job:<8} start {starts[job] * 1000:.0f} ms  {cells}")
