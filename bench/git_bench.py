"""Times Tolvo's git repositories against `git log --format` piped to Python, in one run.

A repository of 20,000 commits (or the count given) by 40 authors is made with
`git fast-import`, every date fixed; each commit changes one or two of 600
files in 30 folders, and every 50th commit is a merge of a short side branch.
Two questions are asked, each side from a cold start (a fresh `open`, a fresh
`git log`):

- commits per author: `/commits/* @| group(::author) | count` against
  `git log --all --format=%an` counted with `collections.Counter`;
- the paths changed in the newest 100 commits: `/commits/*[1..100] | ::changed`
  against `git log --all -n 100 --format=%x00%H --name-only -z
  --diff-merges=first-parent` split in Python.

Tolvo lists the whole history for `/commits` (one `rev-list`), so its second
figure includes that listing; the warm figure asks a document that has listed
it already. Each figure is the best of five runs.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/git_bench.py [COMMITS]
It is a benchmark, not a test: it prints the times and the ratios.
"""
import collections
import os
import subprocess
import sys
import tempfile
import time

import _tolvo

AUTHORS = [(f"Author {i:02d}", f"author{i:02d}@example.org") for i in range(40)]
PATHS = [f"dir{d:02d}/file{f:02d}.txt" for d in range(30) for f in range(20)]


def make_repo(path, count):
    env = {**os.environ, "GIT_CONFIG_NOSYSTEM": "1", "GIT_CONFIG_GLOBAL": os.devnull}
    subprocess.run(["git", "init", "-q", "-b", "main", path], check=True, env=env)
    lines = []
    when = 1_600_000_000

    def blob(text):
        data = text.encode()
        return f"data {len(data)}\n".encode() + data + b"\n"

    def commit(ref, mark, n, parents):
        name, email = AUTHORS[(n * 7) % len(AUTHORS)]
        out = [f"commit {ref}\nmark :{mark}\nauthor {name} <{email}> {when + n * 60} +0100\n"
               f"committer {name} <{email}> {when + n * 60} +0100\n".encode(), blob(f"change {n}\n\nbody of {n}")]
        for i, parent in enumerate(parents):
            out.append(f"{'from' if i == 0 else 'merge'} :{parent}\n".encode())
        for k in range(1 + n % 2):
            out.append(f"M 100644 inline {PATHS[(n * 13 + k * 101) % len(PATHS)]}\n".encode() + blob(f"{n} {k}\n"))
        return b"".join(out)

    mark = 0
    head = None
    for n in range(count):
        mark += 1
        if n % 50 == 49 and head is not None:
            # A side commit off the previous one, merged back.
            lines.append(commit("refs/heads/side", mark, n, [head]))
            side = mark
            mark += 1
            lines.append(commit("refs/heads/main", mark, n + 1, [head, side]))
        else:
            lines.append(commit("refs/heads/main", mark, n, [head] if head else []))
        head = mark
    subprocess.run(["git", "-C", path, "fast-import", "--quiet"], input=b"".join(lines), check=True, env=env)
    subprocess.run(["git", "-C", path, "checkout", "-q", "main"], check=True, env=env)


def best(fn, runs=5):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - start)
    return min(times), result


def tolvo_authors(path):
    doc = _tolvo.open("git:" + path)
    rows = doc.values("/commits/* @| group(::author) | count | %(author = $.author; n = $_)")
    return {row["author"]: row["n"] for row in rows}


def git_authors(path):
    out = subprocess.run(["git", "-C", path, "log", "--all", "--format=%an"], capture_output=True, check=True).stdout
    return dict(collections.Counter(out.decode().splitlines()))


def tolvo_changed(doc):
    return doc.values("/commits/*[1..100] | ::changed")


def git_changed(path):
    out = subprocess.run(["git", "-C", path, "log", "--all", "-n", "100", "--format=%x00%H", "--name-only", "-z",
                          "--diff-merges=first-parent"], capture_output=True, check=True).stdout.decode()
    # Each commit is a NUL, its id, a NUL, then its paths after a line feed, NUL-terminated.
    commits = []
    previous = None
    for token in out.split("\0"):
        if previous == "" and len(token) == 40:
            commits.append([])
        elif token:
            commits[-1].append(token.lstrip("\n"))
        previous = token
    return commits


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 20_000
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "repo")
        start = time.perf_counter()
        make_repo(path, count)
        made = subprocess.run(["git", "-C", path, "rev-list", "--all", "--count"], capture_output=True,
                              check=True).stdout.decode().strip()
        print(f"repository: {made} commits, made in {time.perf_counter() - start:.2f} s")

        ours, counted = best(lambda: tolvo_authors(path))
        theirs, expected = best(lambda: git_authors(path))
        assert counted == expected, "the counts per author differ"
        print(f"commits per author: tolvo {ours * 1000:.0f} ms, git log | python {theirs * 1000:.0f} ms, "
              f"ratio {ours / theirs:.2f}")

        cold, changed = best(lambda: tolvo_changed(_tolvo.open("git:" + path)))
        theirs, expected = best(lambda: git_changed(path))
        warm_doc = _tolvo.open("git:" + path)
        warm_doc.values("/commits/* @| count")
        warm, _ = best(lambda: tolvo_changed(warm_doc), runs=1)
        assert [sorted(c) for c in changed] == [sorted(c) for c in expected], "the changed paths differ"
        print(f"paths changed in the newest 100: tolvo {cold * 1000:.0f} ms cold "
              f"({warm * 1000:.0f} ms with the history listed), git log | python {theirs * 1000:.0f} ms, "
              f"ratio {cold / theirs:.2f}")


if __name__ == "__main__":
    main()
