"""Times Tolvo's git repositories against the `git` command a user would run, whole processes in
one run.

The repositories are made with `git fast-import`, every date fixed, and kept under
/tmp/tolvo-git-bench (made again when missing):

- root: a HEAD that is the root commit, 20,000 files in 200 folders;
- deep: 100,000 files in 1,000 folders of 10 parents, in a first commit and a
  second that changes ten of them; HEAD is the second;
- shared: 100,000 files in deep's 1,000 folders, in one commit, every file the same text: a
  repository of six objects, one blob under 100,000 paths and one tree object for the folders
  of each depth;
- small: a tree of 38 entries in a repository that holds 20,000 more objects;
- changes: 5,109 commits, each changing one or two of 600 files, every 50th a
  merge of a side commit, every 100th a rename, the first a root commit of 600 files;
- history: 87,000 commits of one small change each, by 40 authors;
- merges: 2,287 commits in HEAD and 32 older generations, every commit but the oldest
  generation's a merge of two commits of the next older one, so that walks from HEAD multiply
  with every generation while every commit stays within 32 hops;
- messages: the same, each commit with a message of a subject, two paragraphs and a trailer
  (about 450 bytes, as a project that explains its changes writes them).

The jobs, Tolvo (a fresh process that opens the repository and prints the answer) against git:

- every file of HEAD: `/HEAD//*<blob>` against `git ls-tree -r HEAD`;
- what every commit changed: `/commits/* | %(hash = ::hash; changed = ::changed)` against
  `git log --all --name-only --diff-merges=first-parent --no-renames`;
- the history: `/commits/* | %(hash = ::hash; author = ::author; date = ::date)` against
  `git log --all --format=%H%x00%an%x00%at`;
- the history of long messages: the same query and peer over `messages`, whose messages
  neither side reads;
- texts of the history: `/commits/* | %(hash = ::hash; subject = ::subject; email = ::email)`
  over `messages` against `git log --all --format=%H%x00%s%x00%ae`;
- a leading pick: `/commits/*[1..2000] | %(hash = ::hash; changed = ::changed)` over the history
  against `git log --all -n 2000 --name-only --diff-merges=first-parent --no-renames`.

- the ancestry within 32 hops: `/HEAD->parent{0;32} @| count` over `merges` against
  `git rev-list --count HEAD` (every commit of it is that near).

Every job but those of changed paths also times "floor": a Python process that runs the peer's
own command through subprocess and writes its bytes, what any Python module reading git's output
pays, which shows how near the ratio to git can come.

The answers are compared (as sorted paths, sorted commit/path pairs, sorted commit lines)
before any timing; the figures are medians of the rounds, wall and CPU time, with peak memory,
by bench/peers.py.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/git_vs_peers.py [ROUNDS] [JOB...]
(jobs: root deep shared small changes history messages texts pick merges). With TOLVO_BEFORE naming the folder of another
build's module, that build runs too, as "before", in the same rounds. It is a benchmark, not a test: it prints the times and the
ratios.
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peers  # noqa: E402

CACHE = "/tmp/tolvo-git-bench"
ENV = {**os.environ, "GIT_CONFIG_NOSYSTEM": "1", "GIT_CONFIG_GLOBAL": os.devnull}

TREE_WORKER = """
import sys, _tolvo
doc = _tolvo.open("git:" + sys.argv[1])
# Written at once, as git writes its listing: a print per line would time Python's printing. The
# locators are written as they come ("/HEAD/" and the path); the comparison takes the prefix off.
sys.stdout.write("\\n".join(doc.nodes("/HEAD//*<blob>")) + "\\n")
"""

CHANGES_WORKER = """
import sys, _tolvo
doc = _tolvo.open("git:" + sys.argv[1])
out = []
for r in doc.records("/commits/*" + sys.argv[2] + " | %(hash = ::hash; changed = ::changed)"):
    for path in r["changed"]:
        out.append(r["hash"] + " " + path)
    out.append(r["hash"])
sys.stdout.write("\\n".join(out) + "\\n")
"""

HISTORY_WORKER = """
import sys, _tolvo
doc = _tolvo.open("git:" + sys.argv[1])
out = [r["hash"] + " " + r["author"] + " " + str(int(r["date"].timestamp()))
       for r in doc.records("/commits/* | %(hash = ::hash; author = ::author; date = ::date)")]
sys.stdout.write("\\n".join(out) + "\\n")
"""

TEXTS_WORKER = """
import sys, _tolvo
doc = _tolvo.open("git:" + sys.argv[1])
out = [r["hash"] + " " + r["subject"] + " " + r["email"]
       for r in doc.records("/commits/* | %(hash = ::hash; subject = ::subject; email = ::email)")]
sys.stdout.write("\\n".join(out) + "\\n")
"""

# What any Python module that reads git's output pays: a Python process that runs the peer's own
# `git log` and writes its bytes, nothing read of them.
FLOOR_WORKER = """
import subprocess, sys
sys.stdout.buffer.write(subprocess.run(sys.argv[1:], stdout=subprocess.PIPE, check=True).stdout)
"""

ANCESTRY_WORKER = """
import sys, _tolvo
doc = _tolvo.open("git:" + sys.argv[1])
print(doc.values("/HEAD->parent{0;32} @| count")[0])
"""

WHO = "Bench <bench@example.org> 1600000000 +0000"
AUTHORS = [f"Author {i:02d} <author{i:02d}@example.org>" for i in range(40)]


def blob(text):
    data = text.encode()
    return f"data {len(data)}\n".encode() + data + b"\n"


def import_repo(path, stream):
    """The repository at `path`, made from a fast-import stream unless a finished one is there."""
    if os.path.exists(os.path.join(path, "made")):
        return path
    shutil.rmtree(path, ignore_errors=True)
    subprocess.run(["git", "init", "-q", "-b", "main", path], check=True, env=ENV)
    subprocess.run(["git", "-C", path, "fast-import", "--quiet"], input=b"".join(stream), check=True, env=ENV)
    open(os.path.join(path, "made"), "w").close()
    return path


def tree_repo(name, folders, per_folder, changed_after, content=lambda d, f: f"{d} {f}\n"):
    """`folders` x `per_folder` files in folders nested three deep, each holding `content` of its
    folder and place; with `changed_after`, a second commit rewrites that many of them."""
    def folder(n):
        # Ten folders share each parent: top/k/... so a walk descends more than one level.
        return f"top{n // 100:02d}/mid{(n // 10) % 10}/leaf{n % 10}"

    out = [f"commit refs/heads/main\nmark :1\nauthor {WHO}\ncommitter {WHO}\ndata 5\nroot\n".encode()]
    for d in range(folders):
        for f in range(per_folder):
            out.append(f"M 100644 inline {folder(d)}/file{f:03d}.txt\n".encode() + blob(content(d, f)))
    if changed_after:
        out.append(f"commit refs/heads/main\nmark :2\nauthor {WHO}\ncommitter {WHO}\ndata 7\nchange\nfrom :1\n"
                   .encode())
        for k in range(changed_after):
            out.append(f"M 100644 inline {folder(k * 7 % folders)}/file{k % per_folder:03d}.txt\n".encode()
                       + blob(f"changed {k}\n"))
    return import_repo(os.path.join(CACHE, name), out)


def small_repo():
    """A tree of 38 entries, six folders of a folder and four files and two files, in a repository
    that holds 20,000 more objects no commit reaches (as a long history's would be)."""
    out = [f"commit refs/heads/main\nmark :1\nauthor {WHO}\ncommitter {WHO}\ndata 5\nroot\n".encode()]
    for d in range(6):
        for f in range(4):
            out.append(f"M 100644 inline f{d}/sub/file{f}.txt\n".encode() + blob(f"{d} {f}\n"))
    for name in ("README", "setup.cfg"):
        out.append(f"M 100644 inline {name}\n".encode() + blob(name + "\n"))
    out.append(b"\n")
    out += [b"blob\n" + blob(f"{n:06d}\n") for n in range(20000)]
    return import_repo(os.path.join(CACHE, "small"), out)


def changes_repo():
    """5,109 commits: a root commit of 600 files, then one or two changes each; every 50th
    commit merges a side commit, every 100th renames a file."""
    paths = [f"dir{d:02d}/file{f:02d}.txt" for d in range(30) for f in range(20)]
    out = []
    when = 1_600_000_000

    def head(ref, mark, n, parents):
        lines = [f"commit {ref}\nmark :{mark}\nauthor {AUTHORS[n % 40]} {when + n * 60} +0100\n"
                 f"committer {WHO}\n".encode(), blob(f"change {n}")]
        lines += [f"{'from' if i == 0 else 'merge'} :{p}\n".encode() for i, p in enumerate(parents)]
        return lines

    out += head("refs/heads/main", 1, 0, [])
    out += [f"M 100644 inline {p}\n".encode() + blob(f"start {p}\n") for p in paths]
    mark, tip, n = 1, 1, 1
    while mark < 5109:
        if n % 50 == 0:
            out += head("refs/heads/side", mark + 1, n, [tip])
            out.append(f"M 100644 inline side/s{n}.txt\n".encode() + blob(f"side {n}\n"))
            out += head("refs/heads/main", mark + 2, n, [tip, mark + 1])
            out.append(f"M 100644 inline {paths[n % 600]}\n".encode() + blob(f"merge {n}\n"))
            mark += 2
        else:
            mark += 1
            out += head("refs/heads/main", mark, n, [tip])
            if n % 100 == 1:
                old = paths[(n * 17) % 600]
                paths[(n * 17) % 600] = old.replace(".txt", f"-{n}.txt")
                out.append(f"R {old} {paths[(n * 17) % 600]}\n".encode())
            for k in range(1 + n % 2):
                out.append(f"M 100644 inline {paths[(n * 13 + k * 101) % 600]}\n".encode() + blob(f"{n} {k}\n"))
        tip = mark
        n += 1
    return import_repo(os.path.join(CACHE, "changes"), out)


WORDS = ("the reader now keeps its place when a record spans two buffers and the parser asks for more "
         "input before it gives up so that long lines are no longer cut at the edge of a block").split()


def long_message(n):
    """A subject, two wrapped paragraphs and a trailer, different for every commit."""
    def paragraph(start, count):
        words = [WORDS[(start + k * 7) % len(WORDS)] for k in range(count)]
        return "\n".join(" ".join(words[i:i + 10]) for i in range(0, count, 10))
    return (f"Mend case {n} of the reader\n\n{paragraph(n, 45)}\n\n{paragraph(n * 3, 35)}\n\n"
            f"Signed-off-by: {AUTHORS[n % 40]}")


def history_repo(name="history", message=lambda n: f"commit {n}"):
    """87,000 commits in one line, each rewriting one of 100 files."""
    out = []
    for n in range(87_000):
        out.append(f"commit refs/heads/main\nmark :{n + 1}\nauthor {AUTHORS[n % 40]} {1_600_000_000 + n} +0000\n"
                   f"committer {WHO}\n".encode() + blob(message(n)))
        if n:
            out.append(f"from :{n}\n".encode())
        out.append(f"M 100644 inline f{n % 100:02d}.txt\n".encode() + blob(f"{n}\n"))
    return import_repo(os.path.join(CACHE, name), out)


def merges_repo():
    """HEAD, then 32 older generations, doubling up to 86 commits each; every commit but the
    oldest generation's merges two commits of the generation older than it, and every commit
    there has a child."""
    total, generations = 2287, 32
    sizes = [min(2 ** g, 64) for g in range(7)]
    rest = total - sum(sizes)
    sizes += [rest // (generations + 1 - 7) + (g < rest % (generations + 1 - 7)) for g in range(generations + 1 - 7)]
    marks, mark = [], 0
    for size in sizes:
        marks.append(list(range(mark + 1, mark + size + 1)))
        mark += size
    out = []
    n = 0
    # The oldest generation first: fast-import needs every parent before its children.
    for g in range(generations, -1, -1):
        for i, m in enumerate(marks[g]):
            out.append(f"commit refs/heads/main\nmark :{m}\nauthor {AUTHORS[n % 40]} {1_600_000_000 + n} +0000\n"
                       f"committer {WHO}\n".encode() + blob(f"commit {n}"))
            if g < generations:
                older = marks[g + 1]
                parents = [older[(2 * i + g) % len(older)], older[(2 * i + 1 + g) % len(older)]]
                out += [f"{'from' if k == 0 else 'merge'} :{p}\n".encode() for k, p in enumerate(parents)]
            out.append(f"M 100644 inline f{n % 100:02d}.txt\n".encode() + blob(f"{n}\n"))
            n += 1
    # fast-import leaves the branch at the last commit written, which is HEAD.
    return import_repo(os.path.join(CACHE, "merges"), out)


def paths_of_ls_tree(text):
    return sorted(line.split("\t", 1)[1] for line in text.split("\n") if line)


def sorted_lines(text):
    return sorted(line for line in text.split("\n") if line)


def paths_of_locators(text):
    return sorted(line.removeprefix("/HEAD/") for line in text.split("\n") if line)


def pairs_of_log(text):
    """`git log --format=%x00%H --name-only` as the lines the Tolvo worker prints: the commit
    and each path it changed, then the commit alone."""
    out = []
    for record in text.split("\0")[1:]:
        lines = [line for line in record.split("\n") if line]
        out += [lines[0] + " " + path for path in lines[1:]] + [lines[0]]
    return sorted(out)


def history_of_log(text):
    return sorted(line.replace("\0", " ") for line in text.split("\n") if line)


def jobs():
    """Each job: its title, the number of answers, and a maker of its systems."""
    def with_floor(systems):
        """The systems and "floor": the peer's command run and its bytes written by Python."""
        argv, digest = systems["git"]
        return {**systems, "floor": ([sys.executable, "-c", FLOOR_WORKER, *argv], digest)}

    def tree(name, folders, per_folder, changed, *content):
        path = tree_repo(name, folders, per_folder, changed, *content)
        return with_floor({
            "tolvo": ([sys.executable, "-c", TREE_WORKER, path], paths_of_locators),
            "git": (["git", "-C", path, "ls-tree", "-r", "HEAD"], paths_of_ls_tree),
        })

    def small():
        path = small_repo()
        return with_floor({
            "tolvo": ([sys.executable, "-c", TREE_WORKER, path], paths_of_locators),
            "git": (["git", "-C", path, "ls-tree", "-r", "HEAD"], paths_of_ls_tree),
        })

    def changes():
        path = changes_repo()
        return {
            "tolvo": ([sys.executable, "-c", CHANGES_WORKER, path, ""], sorted_lines),
            "git": (["git", "-C", path, "log", "--all", "--name-only", "--diff-merges=first-parent",
                     "--no-renames", "--format=%x00%H"], pairs_of_log),
        }

    def history(path):
        return with_floor({
            "tolvo": ([sys.executable, "-c", HISTORY_WORKER, path], sorted_lines),
            "git": (["git", "-C", path, "log", "--all", "--format=%H%x00%an%x00%at"], history_of_log),
        })

    def texts():
        path = history_repo("messages", long_message)
        return with_floor({
            "tolvo": ([sys.executable, "-c", TEXTS_WORKER, path], sorted_lines),
            "git": (["git", "-C", path, "log", "--all", "--format=%H%x00%s%x00%ae"], history_of_log),
        })

    def pick():
        path = history_repo()
        return {
            "tolvo": ([sys.executable, "-c", CHANGES_WORKER, path, "[1..2000]"], sorted_lines),
            "git": (["git", "-C", path, "log", "--all", "-n", "2000", "--name-only", "--diff-merges=first-parent",
                     "--no-renames", "--format=%x00%H"], pairs_of_log),
        }

    def merges():
        path = merges_repo()
        return with_floor({
            "tolvo": ([sys.executable, "-c", ANCESTRY_WORKER, path], sorted_lines),
            "git": (["git", "-C", path, "rev-list", "--count", "HEAD"], sorted_lines),
        })

    return {
        "root": ("root commit, 20,000 files", lambda: tree("root", 200, 100, 0)),
        "deep": ("second commit, 100,000 files", lambda: tree("deep", 1000, 100, 10)),
        "shared": ("root commit, 100,000 paths of one blob", lambda: tree("shared", 1000, 100, 0, lambda d, f: "same\n")),
        "small": ("a tree of 38 entries in a repository of 20,000 objects", small),
        "changes": ("::changed of 5,109 commits", changes),
        "history": ("hash, author, date of 87,000 commits", lambda: history(history_repo())),
        "messages": ("hash, author, date of 87,000 commits with long messages",
                     lambda: history(history_repo("messages", long_message))),
        "texts": ("hash, subject, e-mail of 87,000 commits with long messages", texts),
        "pick": ("::changed of the first 2,000 of 87,000 commits", pick),
        "merges": ("ancestry within 32 hops, 2,287 commits of merges", merges),
    }


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    chosen = sys.argv[2:]
    os.makedirs(CACHE, exist_ok=True)
    for name, (title, systems_of) in jobs().items():
        if chosen and name not in chosen:
            continue
        figures = peers.compare(peers.with_before(systems_of()), title, "", rounds)
        wall0, cpu0, _ = figures["git"]
        print(f"\n{title}")
        print(f"  {'system':<8} {'wall s':>8} {'/git':>8} {'CPU s':>8} {'/git':>8} {'peak MB':>8}")
        for system, (wall, cpu, peak) in figures.items():
            print(f"  {system:<8} {wall:8.3f} {wall / wall0:7.2f}x {cpu:8.3f} {cpu / cpu0:7.2f}x {peak / 1e6:8.0f}")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
