"""Times Tolvo's walk of a git tree against `git ls-tree -r`, whole processes in one run.

Two repositories are made with `git fast-import`, every date fixed:

- root: a HEAD that is the root commit, 20,000 files in 200 folders;
- deep: 100,000 files in 1,000 folders of 10 parents, in a first commit and a
  second that changes ten of them; HEAD is the second.

Each asks for every file of HEAD: Tolvo's `/HEAD//*<blob>` (a fresh process
that opens the repository and prints the paths) against `git ls-tree -r HEAD`
(the paths after the tab). The answers are compared as sorted path lists
before any timing; the figures are medians of the rounds, wall and CPU time,
with peak memory, by bench/peers.py.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/git_vs_peers.py [ROUNDS]
It is a benchmark, not a test: it prints the times and the ratios.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peers  # noqa: E402

TOLVO_WORKER = """
import sys, _tolvo
doc = _tolvo.open("git:" + sys.argv[1])
for locator in doc.nodes("/HEAD//*<blob>"):
    print(locator[len("/HEAD/"):])
"""


def make_repo(path, folders, per_folder, changed_after):
    """A repository of `folders` x `per_folder` files in folders nested ten deep at most; with
    `changed_after`, a second commit rewrites that many of them."""
    env = {**os.environ, "GIT_CONFIG_NOSYSTEM": "1", "GIT_CONFIG_GLOBAL": os.devnull}
    subprocess.run(["git", "init", "-q", "-b", "main", path], check=True, env=env)
    who = "Bench <bench@example.org> 1600000000 +0000"

    def folder(n):
        # Ten folders share each parent: top/k/... so a walk descends more than one level.
        return f"top{n // 100:02d}/mid{(n // 10) % 10}/leaf{n % 10}"

    out = [f"commit refs/heads/main\nmark :1\nauthor {who}\ncommitter {who}\ndata 5\nroot\n".encode()]
    for d in range(folders):
        for f in range(per_folder):
            data = f"{d} {f}\n".encode()
            out.append(f"M 100644 inline {folder(d)}/file{f:03d}.txt\ndata {len(data)}\n".encode() + data + b"\n")
    if changed_after:
        out.append(f"commit refs/heads/main\nmark :2\nauthor {who}\ncommitter {who}\ndata 7\nchange\nfrom :1\n"
                   .encode())
        for k in range(changed_after):
            data = f"changed {k}\n".encode()
            out.append(f"M 100644 inline {folder(k * 7 % folders)}/file{k % per_folder:03d}.txt\n"
                       f"data {len(data)}\n".encode() + data + b"\n")
    subprocess.run(["git", "-C", path, "fast-import", "--quiet"], input=b"".join(out), check=True, env=env)


def paths_of_ls_tree(text):
    return sorted(line.split("\t", 1)[1] for line in text.split("\n") if line)


def paths_of_lines(text):
    return sorted(line for line in text.split("\n") if line)


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    shapes = [("root commit, 20,000 files", 200, 100, 0), ("second commit, 100,000 files", 1000, 100, 10)]
    with tempfile.TemporaryDirectory() as tmp:
        for title, folders, per_folder, changed in shapes:
            path = os.path.join(tmp, f"repo{folders}")
            make_repo(path, folders, per_folder, changed)
            systems = {
                "tolvo": ([sys.executable, "-c", TOLVO_WORKER, path], paths_of_lines),
                "git": (["git", "-C", path, "ls-tree", "-r", "HEAD"], paths_of_ls_tree),
            }
            figures = peers.compare(systems, title, path, rounds)
            count = folders * per_folder
            wall0, cpu0, _ = figures["git"]
            print(f"\n{title} ({count} paths)")
            print(f"  {'system':<8} {'wall s':>8} {'/git':>8} {'CPU s':>8} {'/git':>8} {'peak MB':>8}")
            for name, (wall, cpu, peak) in figures.items():
                print(f"  {name:<8} {wall:8.3f} {wall / wall0:7.2f}x {cpu:8.3f} {cpu / cpu0:7.2f}x {peak / 1e6:8.0f}")


if __name__ == "__main__":
    main()
