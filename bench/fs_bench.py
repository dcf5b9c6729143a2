"""Times Tolvo counting the files of a folder tree by extension against
`find | awk` on the same tree, in the same run, as whole processes.

The tree: 100,000 empty files (or the number given) spread over 1,000 folders
(or the number given) two levels deep, with ten extensions. Tolvo runs
`//*<file> @| group(::extension) | count` on a freshly opened folder; the
peer lists the regular files with `find -type f` and counts the extensions
with awk. The answers are checked equal first; then each side runs five
times, interleaved, and the medians are compared. The goal is to stay within
3 times the peer.

When strace is installed, Tolvo's run is traced once more, and its calls of
the stat family (stat, lstat, fstat, fstatat, statx) are counted, less those
of the same run over an empty folder: at most one call per entry of the tree
is the goal.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/fs_bench.py [files] [folders]
It is a benchmark, not a test: it prints the figures and the ratios.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from peers import measured  # noqa: E402

EXTENSIONS = ("txt", "md", "py", "json", "c", "h", "csv", "png", "log", "rs")
QUERY = "//*<file> @| group(::extension) | count | %(ext = $.extension; n = $_)"
TOLVO = """
import sys, _tolvo
for r in _tolvo.open(sys.argv[1]).records(sys.argv[2]):
    print(r["ext"], r["n"])
"""
AWK = "{n = split($0, p, \"/\"); b = p[n]; i = match(b, /\\.[^.]*$/); if (i > 1) c[substr(b, i + 1)]++}" \
      " END {for (e in c) print e, c[e]}"
STAT_CALLS = ("stat", "lstat", "fstat", "newfstatat", "fstatat64", "statx")


def make_tree(root, files, folders):
    for d in range(folders):
        folder = os.path.join(root, "d%03d" % (d // 10), "sub%d" % (d % 10))
        os.makedirs(folder, exist_ok=True)
        for f in range(files // folders):
            extension = EXTENSIONS[(d * 7 + f) % len(EXTENSIONS)]
            open(os.path.join(folder, "f%04d.%s" % (f, extension)), "w").close()


def counts(text):
    return sorted((e, int(n)) for e, n in (line.split() for line in text.splitlines() if line))


def stat_calls(argv):
    """The stat-family calls strace counts in a run of `argv`."""
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as log:
        subprocess.run(["strace", "-f", "-c", "-o", log.name, *argv], check=True, stdout=subprocess.DEVNULL)
        total = 0
        for line in log.read().splitlines():
            fields = line.split()
            if fields and fields[-1] in STAT_CALLS:
                # time, seconds, usecs/call, calls, [errors,] syscall
                total += int(fields[3])
        return total


def main():
    files = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    folders = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000
    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.join(tmp, "tree")
        make_tree(root, files, folders)
        entries = 1 + sum(len(dirs) + len(names) for _, dirs, names in os.walk(root))
        tolvo = [sys.executable, "-c", TOLVO, root, QUERY]
        peer = ["sh", "-c", "find \"$1\" -type f | awk '%s'" % AWK, "sh", root]
        answers = {name: counts(measured(argv)[3]) for name, argv in (("tolvo", tolvo), ("find | awk", peer))}
        assert answers["tolvo"] == answers["find | awk"], answers
        walls = {"tolvo": [], "find | awk": []}
        cpus = {"tolvo": [], "find | awk": []}
        peaks = {"tolvo": 0, "find | awk": 0}
        for _ in range(5):
            for name, argv in (("tolvo", tolvo), ("find | awk", peer)):
                wall, cpu, peak, _ = measured(argv)
                walls[name].append(wall)
                cpus[name].append(cpu)
                peaks[name] = max(peaks[name], peak)
        wall0 = statistics.median(walls["find | awk"])
        cpu0 = statistics.median(cpus["find | awk"])
        print("count by extension, %d files in %d folders (%d entries)" % (files, folders, entries))
        for name in walls:
            wall = statistics.median(walls[name])
            cpu = statistics.median(cpus[name])
            print("  %-10s wall %.3f s (%.2fx)  CPU %.3f s (%.2fx)  peak %.0f MB"
                  % (name, wall, wall / wall0, cpu, cpu / cpu0, peaks[name] / 1e6))
        if shutil.which("strace") is None:
            print("  strace is not installed (apt-get install strace): stat calls not counted")
            return
        empty = os.path.join(tmp, "empty")
        os.mkdir(empty)
        calls = stat_calls(tolvo) - stat_calls([sys.executable, "-c", TOLVO, empty, QUERY])
        print("  stat-family calls over the tree: %d, %.3f per entry" % (calls, calls / entries))


if __name__ == "__main__":
    main()
