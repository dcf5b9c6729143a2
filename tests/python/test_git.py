"""Git repositories through the `git` program, over repositories the tests make with fixed dates."""
import datetime
import functools
import gc
import hashlib
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import time
import zlib

import pytest

import _tolvo
from git_kit import Repo

BIG = b"0123456789abcdef" * 65536  # 1 MiB


@pytest.fixture(scope="module")
def repo(tmp_path_factory):
    home = tmp_path_factory.mktemp("home")
    r = Repo(tmp_path_factory.mktemp("repo"), home)
    ids = {}
    ids["c1"] = r.commit("Start", "2024-05-01T12:00:00+05:30",
                         files={"README.md": "hello\n", "src/lib/x.c": "int x;\n", "src/library.c": "int y;\n"})
    ids["c2"] = r.commit("Grow\n\nA body.\n\n", "2024-05-02T09:00:00-08:00", author=("Bob Stone", "bob@example.org"),
                         files={"src/lib/x.c": "int x = 1;\n", "latin1.txt": b"caf\xe9\n", "big.txt": BIG})
    r.git("tag", "-a", "v1.0", "-m", "first release", ids["c2"], date="2024-05-02T10:00:00+00:00")
    r.git("tag", "light", ids["c1"])
    r.git("checkout", "-q", "-b", "side")
    r.git("mv", "README.md", "README.txt")
    ids["c3"] = r.commit("Side", "2024-05-03T10:00:00+00:00", files={"side.txt": "side\n"})
    r.git("checkout", "-q", "main")
    ids["c4"] = r.commit("Main", "2024-05-04T10:00:00+00:00", author=("Bob Stone", "bob@example.org"),
                         files={"src/library.c": "int y = 2;\n"})
    r.git("merge", "-q", "--no-ff", "-m", "Merge side", "side", date="2024-05-05T10:00:00+00:00")
    ids["c5"] = r.git("rev-parse", "HEAD")
    r.git("update-index", "--add", "--cacheinfo", f"160000,{ids['c1']},vendor/lib")
    ids["c6"] = r.git("commit", "-q", "-m", "Vendor", date="2024-05-06T10:00:00+00:00") or r.git("rev-parse", "HEAD")
    # A branch named like an option of several git commands.
    r.git("update-ref", "refs/heads/--output=x", ids["c1"])
    r.ids = ids
    return r


@pytest.fixture(scope="module")
def doc(repo):
    return _tolvo.open("git:" + repo.path)


def ids_of(repo, names):
    return [repo.ids[n] for n in names]


TREE = [
    ("/*", ["/branches", "/tags", "/commits", "/HEAD"]),
    ("/branches/*", ["/branches/--output=x", "/branches/main", "/branches/side"]),
    ("/tags/*", ["/tags/light", "/tags/v1.0"]),
    ("/*<commit>", ["/HEAD"]),
    ("/branches/*<branch>", ["/branches/--output=x", "/branches/main", "/branches/side"]),
    ("/tags/*<tag>", ["/tags/light", "/tags/v1.0"]),
    ("/branches/main/*", ["/branches/main/README.txt", "/branches/main/big.txt", "/branches/main/latin1.txt",
                          "/branches/main/side.txt", "/branches/main/src", "/branches/main/vendor"]),
    ("/branches/main/*<tree>", ["/branches/main/src", "/branches/main/vendor"]),
    ("/branches/main/*<changed>", ["/branches/main/vendor"]),
    ("/branches/main/vendor/*<blob>", ["/branches/main/vendor/lib"]),
    # src/lib changed, src/library.c did not, whatever their names share.
    ("/tags/v1.0/*<changed>", ["/tags/v1.0/big.txt", "/tags/v1.0/latin1.txt", "/tags/v1.0/src"]),
    ("/tags/v1.0/src/*<changed>", ["/tags/v1.0/src/lib"]),
    ("/tags/v1.0/src/lib/*<changed>", ["/tags/v1.0/src/lib/x.c"]),
    ("/tags/light/src/*", ["/tags/light/src/lib", "/tags/light/src/library.c"]),
    ("/HEAD", ["/HEAD"]),
]


@pytest.mark.parametrize("query,expected", TREE)
def test_tree(doc, query, expected):
    assert doc.nodes(query) == expected


# Walks below a commit's tree, each from a document that has listed nothing yet; with
# `listed`, a query run first leaves some folders listed one level at a time.
DESCENDANTS = [
    ("/tags/v1.0//*", None, ["/tags/v1.0/README.md", "/tags/v1.0/big.txt", "/tags/v1.0/latin1.txt", "/tags/v1.0/src",
                             "/tags/v1.0/src/lib", "/tags/v1.0/src/lib/x.c", "/tags/v1.0/src/library.c"]),
    ("/tags/v1.0//*<changed>", None, ["/tags/v1.0/big.txt", "/tags/v1.0/latin1.txt", "/tags/v1.0/src",
                                      "/tags/v1.0/src/lib", "/tags/v1.0/src/lib/x.c"]),
    ("/tags/v1.0//*<blob>", None, ["/tags/v1.0/README.md", "/tags/v1.0/big.txt", "/tags/v1.0/latin1.txt",
                                   "/tags/v1.0/src/lib/x.c", "/tags/v1.0/src/library.c"]),
    ("/tags/v1.0/src//*<changed>", None, ["/tags/v1.0/src/lib", "/tags/v1.0/src/lib/x.c"]),
    # Every path of a root commit is changed.
    ("/tags/light//*<!changed>", None, []),
    # A submodule is a leaf, listed with its folder.
    ("/branches/main//*<tree>", None, ["/branches/main/src", "/branches/main/src/lib", "/branches/main/vendor"]),
    ("/branches/main//lib", None, ["/branches/main/src/lib", "/branches/main/vendor/lib"]),
    ("/HEAD//*<blob>", "/HEAD/src/*", ["/HEAD/README.txt", "/HEAD/big.txt", "/HEAD/latin1.txt", "/HEAD/side.txt",
                                       "/HEAD/src/lib/x.c", "/HEAD/src/library.c", "/HEAD/vendor/lib"]),
    ("/HEAD/src//*", "/HEAD/src/lib/*", ["/HEAD/src/lib", "/HEAD/src/lib/x.c", "/HEAD/src/library.c"]),
]


@pytest.mark.parametrize("query,listed,expected", DESCENDANTS)
def test_descendants(repo, query, listed, expected):
    d = _tolvo.open("git:" + repo.path)
    if listed:
        d.nodes(listed)
    assert d.nodes(query) == expected
    # The walk's nodes are the ones a step at a time reaches.
    for node in expected:
        assert d.nodes(node) == [node]
    assert d.values(query + ":::name") == [n.rsplit("/", 1)[1] for n in expected]


def logging_git(tmp_path, monkeypatch, before=""):
    """A `git` first on the search path that logs each run's arguments, one line a run, runs the
    shell text `before` (which may answer in git's place and exit), and then the real git."""
    log = tmp_path / "runs.log"
    wrapper = tmp_path / "bin" / "git"
    wrapper.parent.mkdir()
    wrapper.write_text(f'#!/bin/sh\necho "$*" >> {log}\n{before}exec {shutil.which("git")} "$@"\n')
    wrapper.chmod(0o755)
    monkeypatch.setenv("PATH", f"{wrapper.parent}:{os.environ['PATH']}")
    return log


def ls_tree_runs(log):
    """Each `ls-tree` run of the log: its words from the one before `ls-tree` up to its object, and
    the names it was given after it."""
    runs = []
    for line in log.read_text().splitlines():
        words = line.split(" ")
        if "ls-tree" not in words:
            continue
        at = words.index("ls-tree")
        thing = next(i for i in range(at, len(words)) if re.fullmatch(r"[0-9a-f]{40}(\^\{commit\})?", words[i]))
        runs.append(" ".join(words[at - 1 if words[at - 1].startswith("--") else at:thing] + words[thing + 1:]))
    return runs


@pytest.mark.parametrize("query,runs", [
    # A walk below a commit reads its tree whole: a small one as it was counted, with no listing.
    ("/tags/v1.0//*<blob>", []),
    ("/tags/*//*<blob>", []),
    # A walk below a folder reads it whole at once.
    ("/tags/v1.0/src//*", ["ls-tree --full-tree -z", "ls-tree --full-tree -z -r -t"]),
    # A step at a time reads one folder at a time.
    ("/tags/v1.0/src/lib/*", ["ls-tree --full-tree -z"] * 3),
])
def test_tree_reads(repo, tmp_path, monkeypatch, query, runs):
    log = logging_git(tmp_path, monkeypatch)
    d = _tolvo.open("git:" + repo.path)
    assert d.nodes(query)
    assert ls_tree_runs(log) == runs


# More tree objects than a tree is counted to before it is listed: a tree of them is taken as large.
MANY_FOLDERS = 70


@pytest.fixture(scope="module")
def sizes(tmp_path_factory):
    """Commits of small trees, of trees of 20,000 entries in many folders, of one of 20,000 entries
    in four folders alike (one tree object) and of a tree of many folders of one file, tagged, in a
    repository of many objects; every file holds the same blob."""
    r = Repo(tmp_path_factory.mktemp("sizes"), tmp_path_factory.mktemp("home"))
    blob = r.git("hash-object", "-w", "--stdin", input=b"x\n")

    def commit(tag, paths):
        index = {**r.env, "GIT_INDEX_FILE": os.path.join(r.path, ".git", "index-" + tag)}
        subprocess.run(["git", "-C", r.path, "update-index", "-z", "--index-info"], env=index, check=True,
                       input=b"".join(f"100644 {blob}\t{p}\0".encode() for p in paths))
        tree = subprocess.run(["git", "-C", r.path, "write-tree"], env=index, check=True,
                              capture_output=True).stdout.decode().strip()
        r.git("tag", tag, r.git("commit-tree", "-m", tag, tree, date="2024-09-01T00:00:00+00:00"))

    commit("small", ["a/x.txt", "b/y.txt", "z.txt"])
    # Names of their own make each folder's tree object one of its own.
    commit("large", [f"d{k:02d}/f{k:02d}-{n:03d}.txt" for k in range(80) for n in range(250)])
    commit("large2", [f"d{k:02d}/f{k:02d}-{n:03d}.txt" for k in range(80) for n in range(251)])
    commit("alike", [f"d{k}/f{n:05d}.txt" for k in range(4) for n in range(5000)])
    commit("small2", ["a/x.txt", "c/y.txt"])
    commit("small3", ["c/x.txt", "d.txt"])
    commit("folders", [f"f{k:02d}/x{k:02d}.txt" for k in range(MANY_FOLDERS)])
    r.hold_objects()
    return r


def tree_roads(sizes, tmp_path, monkeypatch, tags):
    """How one open repository lists each tag's tree in turn: in one run, or "at once" in several;
    and the log of every git run."""
    log = logging_git(tmp_path, monkeypatch)
    d = _tolvo.open("git:" + sizes.path)
    roads, every = [], []
    for tag in tags:
        count = len(sizes.git("ls-tree", "-r", tag).splitlines())
        log.write_text("")
        assert d.values(f"/tags/{tag}//*<blob> @| count") == [count]
        lines = log.read_text().splitlines()
        every += lines
        runs = [line for line in lines if " ls-tree " in line]
        roads.append("at once" if any("--literal-pathspecs" in run for run in runs) else len(runs))
    return roads, every


@pytest.mark.parametrize("tag,road", [
    # The first tree of a repository of many objects by its tree objects: one of few read whole as
    # it was counted, with no listing, whatever the entries they list; one of more tree objects
    # than are counted before it is listed in several runs.
    ("small", 0),
    ("alike", 0),
    ("large", "at once"),
    ("folders", "at once"),
])
def test_the_first_tree_is_listed_in_runs_at_once_when_it_is_large(sizes, tmp_path, monkeypatch, tag, road):
    assert tree_roads(sizes, tmp_path, monkeypatch, [tag])[0] == [road]


def test_a_small_tree_of_long_ids_is_counted_as_well(tmp_path, monkeypatch):
    # Ids of 32 bytes in the tree objects, not 20: the tree is still counted, small, and read whole.
    r = Repo(tmp_path / "long", tmp_path, object_format="sha256")
    r.commit("One", "2024-07-01T00:00:00+00:00", files={"a/b/x.txt": "1\n", "a/y.txt": "2\n", "c/z.txt": "3\n"})
    r.git("tag", "small")
    r.hold_objects()
    assert len(r.git("rev-parse", "HEAD")) == 64
    assert tree_roads(r, tmp_path, monkeypatch, ["small"])[0] == [0]


def test_each_tree_is_listed_in_runs_at_once_when_it_or_the_last_is_large(sizes, tmp_path, monkeypatch):
    roads, runs = tree_roads(sizes, tmp_path, monkeypatch,
                             ["small", "large", "large2", "small2", "small3", "alike", "small"])
    # A tree after a large one git listed is taken as large (the second small tree), any other by
    # its tree objects; one read whole from them takes the next by its own.
    assert roads == [0, "at once", "at once", "at once", 0, 0, 0]
    # The trees are counted by one reader of objects, whatever their number.
    assert sum("--batch" in run.split(" ") for run in runs) == 1


# Rows of query and expected values; {name} is the id of that commit.
VALUES = [
    ("/commits/*:::name", ["{c6}", "{c5}", "{c4}", "{c3}", "{c2}", "{c1}"]),
    ("/commits/{c5}::author", ["Ann Lee"]),
    ("/commits/{c5}::email", ["ann@example.org"]),
    ("/commits/{c5}::committer", ["Cy Kit"]),
    ("/commits/{c5}::subject", ["Merge side"]),
    ("/commits/{c2}::message", ["Grow\n\nA body."]),
    ("/commits/{c5}::hash", ["{c5}"]),
    ("/commits/{c5}::parent", ["{c4}"]),
    ("/commits/{c1}::parent", [None]),
    ("/commits/{c5}::::short", ["{c5:7}"]),
    ("/commits/{c5}::::n-parents", [2]),
    ("/commits/{c1}::::n-parents", [0]),
    # A merge changes what differs from its first parent.
    ("/commits/{c5}::changed", [["README.md", "README.txt", "side.txt"]]),
    ("/commits/{c5}::::n-changed", [3]),
    ("/commits/{c1}::changed", [["README.md", "src/lib/x.c", "src/library.c"]]),
    ("/commits/{c3}::changed", [["README.md", "README.txt", "side.txt"]]),
    ("/commits/{c6}::changed", [["vendor/lib"]]),
    ("/commits/{c2}::::tags", [["v1.0"]]),
    ("/commits/{c1}::::tags", [["light"]]),
    ("/commits/{c1}::::n-tags", [1]),
    ("/commits/{c4}::::tags", [[]]),
    ("/tags/v1.0::hash", ["{c2}"]),
    ("/tags/light::subject", ["Start"]),
    ("/HEAD::hash", ["{c6}"]),
    ("/branches/side::subject", ["Side"]),
    ('/branches/main/"README.txt"::', ["hello\n"]),
    ('/tags/light/src/lib/"x.c"::', ["int x;\n"]),
    ('/branches/main/"side.txt"::::type', ["blob"]),
    ('/branches/main/"side.txt"::::mode', ["100644"]),
    ('/branches/main/src::::type', ["tree"]),
    ("/branches/main/vendor/lib::::type", ["commit"]),
    ("/branches/main/vendor/lib::::mode", ["160000"]),
    ("/branches/main/vendor/lib::", [None]),
    ("/branches/main/vendor/lib::::hash", ["{c1}"]),
    # Not UTF-8 and no label: no text, but a size.
    ('/branches/main/"latin1.txt"::', [None]),
    ('/branches/main/"latin1.txt"::::size', [_tolvo.Quantity(5, "B")]),
    ('/branches/main/"big.txt"::::size', [_tolvo.Quantity(1048576, "B")]),
    # A tag answers as its commit: its reference leads to the commit's first parent.
    ("/tags/v1.0-->:::name", ["{c1}"]),
    ("/commits/{c5}-->:::name", ["{c4}"]),
    ("/commits/{c5}->parent:::name", ["{c4}", "{c3}"]),
    ("/commits/{c2}<-parent:::name", sorted(["{c3}", "{c4}"])),
    ("/commits/{c6}<-parent:::name", []),
    # Any revision git resolves names a commit; one that names none gives nothing.
    ("/commits/{c2:7}:::name", ["{c2}"]),
    ("/commits/v1.0:::name", ["{c2}"]),
    ('/commits/"main~2":::name', ["{c4}"]),
    ("/commits/nothing", []),
    ('/commits/"--git-dir"', []),
]


def fill(repo, text):
    for name, id_ in repo.ids.items():
        text = text.replace("{" + name + ":7}", id_[:7]).replace("{" + name + "}", id_)
    return text


@pytest.mark.parametrize("query,expected", VALUES)
def test_values(repo, doc, query, expected):
    want = [fill(repo, e) if isinstance(e, str) else e for e in expected]
    if query.endswith(":::name") and len(want) > 1 and "<-" in query:
        want = sorted(want)
    assert doc.values(fill(repo, query)) == want


def test_dates_keep_their_offsets(repo, doc):
    c1, c2 = repo.ids["c1"], repo.ids["c2"]
    [start] = doc.values(f"/commits/{c1}::date")
    [grow] = doc.values(f"/commits/{c2}::date")
    assert start == datetime.datetime(2024, 5, 1, 12, 0, tzinfo=datetime.timezone(datetime.timedelta(minutes=330)))
    assert grow.utcoffset() == datetime.timedelta(minutes=-480)
    assert doc.values(f"/commits/{c1}::tree") == [repo.git("rev-parse", f"{c1}^{{tree}}")]


def test_a_prefix_and_the_full_id_reach_one_node(repo):
    d = _tolvo.open("git:" + repo.path)
    c2 = repo.ids["c2"]
    assert d.values(f"/commits/{c2[:7]} @| count") == [1]
    assert d.values(f"/commits/{c2[:7]}:::name") == d.values(f"/commits/{c2}:::name") == [c2]
    # One node: the history listed afterwards holds it once.
    assert d.values("/commits/* @| count") == [6]


def test_a_commit_listed_first_is_the_node_its_id_reaches_later(repo, tmp_path, monkeypatch):
    """The listing's nodes are found by their ids afterwards: the commit is the listed one, with
    the record the listing read, and git runs no more."""
    log = logging_git(tmp_path, monkeypatch)
    d = _tolvo.open("git:" + repo.path)
    assert [r["author"] for r in d.records("/commits/* | %(author = ::author)")] == [
        "Ann Lee", "Ann Lee", "Bob Stone", "Ann Lee", "Bob Stone", "Ann Lee"]
    log.write_text("")
    c2 = repo.ids["c2"]
    assert d.values(f"/commits/{c2}::author") == ["Bob Stone"]
    assert d.values(f"/commits/{c2} @| count") == [1]
    assert log.read_text() == ""
    assert d.values("/commits/* @| count") == [6]


def test_a_branch_and_its_commit_list_their_own_entries(repo, doc):
    c6 = repo.ids["c6"]
    assert doc.nodes(f"/commits/{c6}/*") == [f"/commits/{c6}/" + p for p in
                                             ["README.txt", "big.txt", "latin1.txt", "side.txt", "src", "vendor"]]
    assert doc.values('/branches/main/"side.txt"::::hash') == doc.values(f'/commits/{c6}/"side.txt"::::hash')


def test_the_whole_big_file_is_read(doc):
    assert doc.values('/branches/main/"big.txt"::') == [BIG.decode()]


def test_an_encoding_label_decodes_blobs(repo):
    d = _tolvo.open(f"git:{repo.path}?encoding=windows-1252")
    assert d.values('/branches/main/"latin1.txt"::') == ["caf\u00e9\n"]


def test_counting_commits_per_author(doc):
    assert doc.values("/commits/* @| group(::author) | count | %(author = $.author; n = $_) @| sort_by(:author)") == [
        {"author": "Ann Lee", "n": 4}, {"author": "Bob Stone", "n": 2}]


def test_a_branch_named_as_an_option_is_never_one(repo, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    d = _tolvo.open("git:" + repo.path)
    c1 = repo.ids["c1"]
    assert d.values('/branches/"--output=x"::hash') == [c1]
    assert d.values('/branches/"--output=x"::changed') == [["README.md", "src/lib/x.c", "src/library.c"]]
    assert d.nodes('/branches/"--output=x"/*') == ["/branches/--output=x/README.md", "/branches/--output=x/src"]
    assert d.values('/branches/"--output=x"/"README.md"::') == ["hello\n"]
    assert d.values('/commits/"--output=x":::name') == [c1]
    assert list(tmp_path.iterdir()) == []
    assert not (pathlib.Path(repo.path) / "x").exists()


@pytest.mark.parametrize("target,message", [
    ("git:/nonexistent/repo", "opening git repository: git: fatal: cannot change to '/nonexistent/repo': "
                              "No such file or directory"),
    ("git:{plain}", "opening git repository: git: fatal: not a git repository (or any of the parent directories): "
                    ".git"),
    ("git:{plain}?encoding=nope", 'opening git repository: unknown encoding label "nope"'),
    ("git:{plain}?depth=1", 'opening git repository: unknown option "depth=1" on {plain} \u2014 this source takes '
                            'encoding='),
])
def test_opening_failures(tmp_path, target, message):
    plain = tmp_path / "plain"
    plain.mkdir()
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target.replace("{plain}", str(plain)))
    assert str(raised.value) == message.replace("{plain}", str(plain))


def test_a_missing_git_program(repo, tmp_path, monkeypatch):
    monkeypatch.setenv("PATH", str(tmp_path))
    with pytest.raises(ValueError) as raised:
        _tolvo.open("git:" + repo.path)
    assert str(raised.value) == "opening git repository: git: running git: No such file or directory (os error 2)"


def test_a_plain_directory_holding_git_opens_as_files(repo):
    assert _tolvo.open(repo.path).format == "fs"
    assert "git:" in _tolvo.open.__doc__
    assert "commit graph" not in _tolvo.open.__doc__


def test_an_empty_repository(tmp_path):
    r = Repo(tmp_path / "empty", tmp_path)
    d = _tolvo.open("git:" + r.path)
    assert d.nodes("/*") == ["/branches", "/tags", "/commits"]
    assert d.nodes("/*/*") == []


@pytest.mark.parametrize("walk", ["/HEAD//*", "/HEAD/*", "/branches/main//*<blob>"])
def test_a_commit_with_an_empty_tree_holds_nothing(tmp_path, walk):
    r = Repo(tmp_path / "bare", tmp_path)
    r.commit("Nothing yet", "2024-06-01T00:00:00+00:00")
    d = _tolvo.open("git:" + r.path)
    assert d.nodes(walk) == []
    assert d.values("/HEAD::subject") == ["Nothing yet"]


def test_head_and_its_branch_are_read_from_the_same_state(tmp_path):
    # A commit made after the document opens and before either is asked.
    r = Repo(tmp_path / "moving", tmp_path)
    r.commit("One", "2024-06-01T00:00:00+00:00", files={"a.txt": "a\n"})
    d = _tolvo.open("git:" + r.path)
    r.commit("Two", "2024-06-02T00:00:00+00:00", files={"a.txt": "b\n"})
    assert d.values("/HEAD::subject") == ["Two"]
    assert d.values("/branches/main::subject") == ["Two"]
    assert d.values("/HEAD/a.txt::::hash") == [r.git("rev-parse", "HEAD:a.txt")]


@pytest.fixture
def odd(tmp_path):
    r = Repo(tmp_path / "odd", tmp_path)
    r.ids = {"a": r.commit("One", "2024-06-01T00:00:00+00:00", files={"a.txt": "a\n"})}
    # A message holding the stream's record separator, and one that is not UTF-8.
    r.ids["b"] = r.commit("Two\x1ecommit " + "0" * 40 + "\nforged", "2024-06-02T00:00:00+00:00")
    # `git commit` would transcode the message; the object is written as it stands.
    tree = r.git("rev-parse", "HEAD^{tree}")
    body = (f"tree {tree}\nparent {r.ids['b']}\nauthor Ann Lee <ann@example.org> 1717372800 +0000\n"
            f"committer Cy Kit <cy@example.org> 1717372800 +0000\n\n").encode() + b"Caf\xe9\n"
    r.git("update-ref", "refs/heads/main", r.git("hash-object", "-t", "commit", "-w", "--stdin", input=body))
    r.ids["c"] = r.git("rev-parse", "HEAD")
    return r


@pytest.fixture(scope="module")
def odd_dates(tmp_path_factory):
    """Commits written as objects, so that their authors' lines stand as given: zones far east,
    west and at -0000, wall clocks before 1970, empty and multi-line messages, a message in a
    declared encoding and one of bytes that are not UTF-8, names outside ASCII, and a merge."""
    r = Repo(tmp_path_factory.mktemp("odd-dates"), tmp_path_factory.mktemp("home"))
    tree = r.git("hash-object", "-t", "tree", "-w", "--stdin", input=b"")
    rows = [
        (b"Ann Lee <ann@example.org> 1717372800 +0545", b"", b"Kathmandu\n"),
        (b"Bob <bob@example.org> 1717372801 -0000", b"", b""),
        (b"Cy <cy@example.org> 0 -0800", b"", b"Before 1970 on the wall\n\nbody\n"),
        (b"D\xc3\xa9 <d@example.org> 3599 -0100", b"", b"\n\n"),
        (b"Eve <eve@example.org> 1717372802 +1400", b"encoding ISO-8859-1\n", b"Caf\xe9 cr\xe8me\n"),
        (b"Flo <flo@example.org> 1717372803 -1200", b"", b"Caf\xe9 undeclared\n"),
        (b"Gus <gus@example.org> 4102444800 +0530", b"", b"2100\n"),
        (b"Hal <hal@example.org> 1234567890 -0330", b"", b"  spaced subject  \n"),
    ]
    parents, ids = [], []
    for who, header, message in rows:
        body = (f"tree {tree}\n".encode() + b"".join(b"parent " + p.encode() + b"\n" for p in parents)
                + b"author " + who + b"\ncommitter " + who + b"\n" + header + b"\n" + message)
        ids.append(r.git("hash-object", "-t", "commit", "-w", "--stdin", input=body))
        parents = [ids[-1]]
    # A side line from the third commit, merged at the end.
    side = (f"tree {tree}\nparent {ids[2]}\n".encode() + b"author Ivy <ivy@example.org> 1000000000 +0930\n"
            b"committer Ivy <ivy@example.org> 1000000000 +0930\n\nside\n")
    ids.append(r.git("hash-object", "-t", "commit", "-w", "--stdin", input=side))
    merge = (f"tree {tree}\nparent {ids[-2]}\nparent {ids[-1]}\n".encode()
             + b"author Jo <jo@example.org> 1717372900 -0000\ncommitter Jo <jo@example.org> 1717372900 -0000\n\n"
             + b"Merge side\n")
    ids.append(r.git("hash-object", "-t", "commit", "-w", "--stdin", input=merge))
    r.git("update-ref", "refs/heads/main", ids[-1])
    return r


def test_listed_fields_and_dates_are_those_git_writes(odd_dates):
    """The hash, texts and date of every commit as a listing converts them, against git's own
    output: the date's instant and offset as git writes them under --date=raw (git formats no
    wall clock west of 1970), whose wall clock Python works out."""
    out = subprocess.run(["git", "-C", odd_dates.path, "log", "--all", "--date=raw",
                          "--format=%H%x00%an%x00%ae%x00%s%x00%ad%x00%at%x1e"],
                         env=odd_dates.env, capture_output=True, check=True).stdout
    want = []
    for line in out.split(b"\x1e")[:-1]:
        hash_, author, email, subject, raw, at = line.lstrip(b"\n").split(b"\x00")
        zone = raw.split()[1].decode()
        minutes = int(zone[1:3]) * 60 + int(zone[3:5])
        offset = datetime.timedelta(minutes=-minutes if zone[0] == "-" else minutes)
        date = datetime.datetime.fromtimestamp(int(at), datetime.timezone(offset))
        want.append((hash_.decode(), author.decode(errors="replace"), email.decode(), subject.decode(errors="replace"),
                     date.replace(tzinfo=None), date.utcoffset(), int(at)))
    assert len(want) == 10
    d = _tolvo.open("git:" + odd_dates.path)
    # Each query on a fresh document too: a listing that reads only some fields answers the same.
    for doc in (d, _tolvo.open("git:" + odd_dates.path)):
        got = [(r["hash"], r["author"], r["email"], r["subject"], r["date"].replace(tzinfo=None),
                r["date"].utcoffset(), int(r["date"].timestamp()))
               for r in doc.records("/commits/* | %(hash = ::hash; author = ::author; email = ::email; "
                                    "subject = ::subject; date = ::date)")]
        assert sorted(got) == sorted(want)
    dates = _tolvo.open("git:" + odd_dates.path).records("/commits/* | %(hash = ::hash; date = ::date)")
    assert sorted((r["hash"], r["date"].isoformat()) for r in dates) == sorted(
        (w[0], (w[4].replace(tzinfo=datetime.timezone(w[5]))).isoformat()) for w in want)
    assert all(type(r["date"]) is datetime.datetime for r in dates)
    # A listing of some fields on a fresh document, then reads that find its commits by their ids:
    # the fields it left out, each message, each commit's children, all as git gives them.
    d = _tolvo.open("git:" + odd_dates.path)
    assert sorted((r["hash"], r["date"].utcoffset()) for r in d.records("/commits/* | %(hash = ::hash; date = ::date)")) \
        == sorted((w[0], w[5]) for w in want)
    assert sorted(tuple(r.values()) for r in d.records(
        "/commits/* | %(hash = ::hash; author = ::author; email = ::email; subject = ::subject)")) \
        == sorted(w[:4] for w in want)
    git = functools.partial(subprocess.run, env=odd_dates.env, capture_output=True, check=True)
    bodies = git(["git", "-C", odd_dates.path, "log", "--all", "--encoding=UTF-8", "--format=%H%x00%B%x1e"]).stdout
    messages = dict(line.lstrip(b"\n").decode(errors="replace").split("\0") for line in bodies.split(b"\x1e")[:-1])
    assert {h: d.values(f"/commits/{h}::message")[0] for h in messages} == {h: m.rstrip() for h, m in messages.items()}
    children = {line.split()[0]: sorted(line.split()[1:]) for line in
                git(["git", "-C", odd_dates.path, "rev-list", "--all", "--children"]).stdout.decode().splitlines()}
    assert {h: d.values(f"/commits/{h}<-parent:::name") for h in children} == children
    # Records and JSON Lines of them, read as git writes them on a fresh document, as the walk
    # over the nodes of a listing held before gives them (a root commit's parent is none).
    walked = _tolvo.open("git:" + odd_dates.path)
    assert walked.values("/commits/* @| count") == [len(want)]
    for query in ("/commits/* | %(hash = ::hash; parent = ::parent; tree = ::tree; committer = ::committer; "
                  "date = ::date)",
                  "/commits/* | %(hash = ::hash; author = ::author; parent = ::parent; date = ::date) @| jsonl",
                  "/commits/*::parent @| jsonl"):
        assert _tolvo.open("git:" + odd_dates.path).values(query) == walked.values(query), query


def test_odd_messages_keep_the_history_whole(odd):
    d = _tolvo.open("git:" + odd.path)
    assert d.values("/commits/*:::name") == [odd.ids["c"], odd.ids["b"], odd.ids["a"]]
    assert d.values("/commits/*::subject") == ["Caf\ufffd", "Two\x1ecommit " + "0" * 40 + " forged", "One"]


def test_a_failed_listing_fails_the_query_and_is_asked_again(odd):
    d = _tolvo.open("git:" + odd.path)
    git_dir = pathlib.Path(odd.path) / ".git"
    git_dir.rename(git_dir.with_name("away"))
    try:
        with pytest.raises(ValueError, match="^refused: git: fatal: not a git repository"):
            d.nodes("/branches/*")
    finally:
        git_dir.with_name("away").rename(git_dir)
    assert d.nodes("/branches/*") == ["/branches/main"]


@pytest.mark.parametrize("ending,message", [
    ("printf 'fatal: cut short\\n' >&2; exit 128", "refused: git: fatal: cut short"),
    ("exit 1", "refused: git: git rev-list: exit status: 1"),
    ("kill -9 $$", "refused: git: git rev-list: signal: 9"),
])
def test_a_history_read_while_git_fails_part_way(repo, tmp_path, monkeypatch, ending, message):
    """The history's first commits came before git failed: the query fails with git's own words
    and keeps none of them (a commit's record is asked for again), and the next read lists the
    whole history."""
    log = logging_git(tmp_path, monkeypatch, f'[ -e {tmp_path}/mended ] || case " $* " in *" rev-list "*" --all "*)\n'
                                             f'  {shutil.which("git")} "$@" | head -c 700; {ending};;\nesac\n')
    d = _tolvo.open("git:" + repo.path)
    with pytest.raises(ValueError) as raised:
        d.values("/commits/*:::name")
    assert str(raised.value) == message
    # Records handed over while git still wrote are no answer either.
    with pytest.raises(ValueError) as raised:
        d.records("/commits/* | %(hash = ::hash; author = ::author)")
    assert str(raised.value) == message
    log.write_text("")
    assert d.values("/HEAD::subject") == ["Vendor"]
    # HEAD is resolved only now (by the reader of objects): the listing of the commits does not
    # list the root.
    assert [line.split()[2:4] if line.split()[2] == "cat-file" else line.split()[4:6]
            for line in log.read_text().splitlines()] == [["cat-file", "--batch"], ["rev-list", "--no-walk"]]
    (tmp_path / "mended").touch()
    assert d.values("/commits/*:::name") == ids_of(repo, ["c6", "c5", "c4", "c3", "c2", "c1"])
    assert d.values("/commits/*::subject") == ["Vendor", "Merge side", "Main", "Side", "Grow", "Start"]


# A program may run a query of its own while git lists the history: from a collector's callback
# while the records of a listing are handed over as git writes them, or from a signal handler,
# which runs while git is waited for. That query fails, and so does the listing's, with its words,
# whether git then ends well or fails; nothing of either is kept, and the document then answers as
# a fresh one.
@pytest.mark.parametrize("git_fails", [False, True])
@pytest.mark.parametrize("nested_from,outer_query", [
    ("collector", "/commits/* | %(hash = ::hash; date = ::date)"),
    ("signal", "/commits/*:::name"),
])
def test_a_query_run_while_the_history_is_listed(long_history, tmp_path, monkeypatch, git_fails, nested_from,
                                                 outer_query):
    # git waits before it ends, while the handler's alarm comes.
    logging_git(tmp_path, monkeypatch, f'[ -e {tmp_path}/listed ] || case " $* " in *" rev-list "*" --all "*)\n'
                                       f'  touch {tmp_path}/listed; {shutil.which("git")} "$@" | head -c '
                                       f'{3000 if git_fails else 1000000}; sleep 1; exit {1 if git_fails else 0};;\n'
                                       f'esac\n')
    script = ("import gc, json, signal, sys, _tolvo\n"
              "d = _tolvo.open('git:' + sys.argv[1])\n"
              "nested = []\n"
              "def nest():\n"
              "    if not nested:\n"
              "        try:\n            nested.append(len(d.values('/commits/*::subject')))\n"
              "        except ValueError as e:\n            nested.append(str(e))\n"
              "if sys.argv[2] == 'collector':\n"
              "    gc.callbacks.append(lambda phase, info: phase == 'start' and nest())\n"
              "    gc.set_threshold(1)\n"
              "else:\n"
              "    signal.signal(signal.SIGALRM, lambda sig, frame: nest())\n"
              "    signal.setitimer(signal.ITIMER_REAL, 0.3)\n"
              "try:\n    outer = len(d.values(sys.argv[3]))\n"
              "except ValueError as e:\n    outer = str(e)\n"
              "gc.callbacks.clear()\n"
              "after = [d.values(q) for q in ('/commits/*::subject', '/commits/*<-parent:::name', '/HEAD::subject')]\n"
              "print(json.dumps({'nested': nested, 'outer': outer, 'after': after}))\n")
    done = subprocess.run([sys.executable, "-c", script, long_history.path, nested_from, outer_query],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    got = json.loads(done.stdout)
    refused = "refused: git: the history is being read for another query; ask again once it has been"
    assert got["nested"] == [refused] and got["outer"] == refused, got
    fresh = _tolvo.open("git:" + long_history.path)
    assert got["after"] == [fresh.values(q) for q in ("/commits/*::subject", "/commits/*<-parent:::name",
                                                       "/HEAD::subject")]


def test_a_listing_whose_last_record_is_cut_reads_that_commit_alone(repo, tmp_path, monkeypatch):
    """git ends well, but its last record lacks its fields: that commit is read alone, and the
    records of a first listing come as those of a walk over the listed nodes, as git gives them."""
    git = shutil.which("git")
    want = [line.split(" ", 1) for line in subprocess.run(
        [git, "-C", repo.path, "log", "--all", "--format=%H %an|%aI"], capture_output=True, check=True,
        text=True).stdout.splitlines()]
    cut = ("import sys; b = sys.stdin.buffer.read(); i = b.rindex(b'commit '); "
           "sys.stdout.buffer.write(b[:b.index(b'\\n', i) + 1])")
    log = logging_git(tmp_path, monkeypatch, f'case " $* " in *" rev-list "*" --all "*)\n'
                                             f'  {git} "$@" | {sys.executable} -c "{cut}"; exit 0;;\nesac\n')
    query = "/commits/* | %(hash = ::hash; author = ::author; date = ::date)"
    streamed = _tolvo.open("git:" + repo.path).records(query)
    assert [[r["hash"], r["author"] + "|" + r["date"].isoformat()] for r in streamed] == want
    assert [line.split()[4:6] for line in log.read_text().splitlines()][-2:] == [["rev-list", "--encoding=UTF-8"],
                                                                                 ["rev-list", "--no-walk"]]
    walked = _tolvo.open("git:" + repo.path)
    assert walked.values("/commits/* @| count") == [len(want)]
    assert walked.records(query) == streamed


def test_a_blob_over_the_size_cap(repo, monkeypatch):
    monkeypatch.setenv("TOLVO_MAX_SOURCE_BYTES", "1000")
    d = _tolvo.open("git:" + repo.path)
    assert d.values('/branches/main/"side.txt"::') == ["side\n"]
    with pytest.raises(ValueError) as raised:
        d.values('/branches/main/"big.txt"::')
    assert str(raised.value) == ("refused: git: /branches/main/big.txt: larger than the size cap of 1000 bytes "
                                 "(TOLVO_MAX_SOURCE_BYTES sets it)")
    # The reader left behind by the refusal does not answer the next blob with the old one's bytes.
    assert d.values('/branches/main/"README.txt"::') == ["hello\n"]


def batch_children():
    """The `git cat-file` children of this process, by pid."""
    found = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
            cmdline = (entry / "cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        ppid = int(stat.rsplit(")", 1)[1].split()[1])
        if ppid == os.getpid() and b"cat-file" in cmdline:
            found[int(entry.name)] = cmdline
    return found


def test_batch_readers_are_restarted_and_reaped(repo):
    others = batch_children()
    d = _tolvo.open("git:" + repo.path)
    assert d.values('/branches/main/"side.txt"::::size') == [_tolvo.Quantity(5, "B")]
    assert d.values('/branches/main/"side.txt"::') == ["side\n"]
    children = {pid: c for pid, c in batch_children().items() if pid not in others}
    assert sorted(c[-2] for c in children.values()) == [b"--batch", b"--batch-check"]
    for pid in children:
        os.kill(pid, signal.SIGKILL)
    # The dead readers are written to once (no SIGPIPE reaches the interpreter), and the
    # single commands answer instead; the next requests start new readers.
    assert d.values('/branches/main/"README.txt"::::size') == [_tolvo.Quantity(6, "B")]
    assert d.values('/branches/main/"README.txt"::') == ["hello\n"]
    assert d.values('/branches/main/src/"library.c"::') == ["int y = 2;\n"]
    # The dead ones were waited for when they were dropped (no zombie is left); one new blob
    # reader runs.
    assert not any(pathlib.Path(f"/proc/{pid}").exists() for pid in children)
    fresh = {pid: c for pid, c in batch_children().items() if pid not in others}
    assert [c[-2:] for c in fresh.values()] == [[b"--batch", b""]]
    del d
    gc.collect()
    # Killed and waited for: neither running nor left as a zombie.
    assert not any(pathlib.Path(f"/proc/{pid}").exists() for pid in fresh)


def test_tags_of_a_tree_and_a_blob_answer_without_failing(odd):
    odd.git("tag", "-a", "treetag", "-m", "a tree", f"{odd.ids['a']}^{{tree}}")
    odd.git("tag", "blobtag", odd.git("rev-parse", f"{odd.ids['a']}:a.txt"))
    d = _tolvo.open("git:" + odd.path)
    assert d.nodes("/tags/*") == ["/tags/blobtag", "/tags/treetag"]
    assert d.values("/tags/treetag::subject") == [None]
    assert d.nodes("/tags/treetag/*") == [] and d.nodes("/tags/blobtag->parent") == []
    assert d.values("/tags/treetag::::n-changed") == [0]
    assert d.values("/tags/blobtag::::tags") == [["blobtag"]]


@pytest.fixture(scope="module")
def peeled(tmp_path_factory):
    r = Repo(tmp_path_factory.mktemp("peeled"), tmp_path_factory.mktemp("home"))
    first = r.commit("First", "2024-06-01T00:00:00+00:00", author=("Bob Stone", "bob@example.org"))
    # A signed commit, in a repository that asks for the check of signatures when a commit is shown.
    body = (f"tree {r.git('rev-parse', 'HEAD^{tree}')}\nparent {first}\n"
            "author Ann Lee <ann@example.org> 1717372800 +0000\ncommitter Cy Kit <cy@example.org> 1717372800 +0000\n"
            "gpgsig -----BEGIN SSH SIGNATURE-----\n U1NIU0lH\n -----END SSH SIGNATURE-----\n\nSigned\n").encode()
    r.git("update-ref", "refs/heads/main", r.git("hash-object", "-t", "commit", "-w", "--stdin", input=body))
    r.git("config", "log.showSignature", "true")
    r.git("tag", "nul", r.git("hash-object", "-w", "--stdin", input=b"a\0b\0c\0d\0e\0f\0g\0h\0i\0"))
    r.git("tag", "-a", "inner", "-m", "inner", first)
    r.git("tag", "-a", "outer", "-m", "outer", "inner")
    return r


# A commit read alone reads as the history gives it: a tag of a tag as the commit it ends at, a
# blob as no commit, whatever its bytes, a signed commit without the check of its signature.
@pytest.mark.parametrize("query,expected", [
    ("/branches/main::author", ["Ann Lee"]),
    ("/branches/main::message", ["Signed"]),
    ("/tags/outer::author", ["Bob Stone"]),
    ("/tags/outer::subject", ["First"]),
    ("/tags/nul::author", [None]),
    ("/tags/nul::date", [None]),
])
def test_a_commit_read_alone(peeled, query, expected):
    assert _tolvo.open("git:" + peeled.path).values(query) == expected


@pytest.fixture(scope="module")
def long_history(tmp_path_factory):
    """Forty commits from a root commit, with renames, merges of side branches and a second root
    merged in, long enough that a walk over it reads its changes in several runs."""
    r = Repo(tmp_path_factory.mktemp("long"), tmp_path_factory.mktemp("home"))
    r.commit("Start", "2024-01-01T00:00:00+00:00", files={f"d{k}/f{k}.txt": f"{k}\n" for k in range(5)})
    for n in range(1, 40):
        date = f"2024-02-{1 + n // 2:02d}T{n % 2 * 12:02d}:00:00+00:00"
        if n % 9 == 0:
            r.git("checkout", "-q", "-b", f"side{n}")
            r.commit(f"Side {n}", date, files={f"side/s{n}.txt": "s\n"})
            r.git("checkout", "-q", "main")
            r.commit(f"Main {n}", date, files={f"d{n % 5}/f{n % 5}.txt": f"main {n}\n"})
            r.git("merge", "-q", "--no-ff", "-m", f"Merge {n}", f"side{n}", date=date)
        elif n % 7 == 0:
            r.git("mv", f"d{n % 5}", f"moved{n}")
            r.commit(f"Move {n}", date)
            r.git("mv", f"moved{n}", f"d{n % 5}")
        elif n == 20:
            r.git("checkout", "-q", "--orphan", "other")
            r.git("rm", "-rqf", ".")
            r.commit("Other root", date, files={"other.txt": "o\n"})
            r.git("checkout", "-q", "-f", "main")
            r.git("merge", "-q", "--allow-unrelated-histories", "-m", "Merge other", "other", date=date)
        else:
            r.commit(f"Change {n}", date, files={f"d{n % 5}/f{n % 5}.txt": f"{n}\n"})
    r.ids = r.git("rev-list", "--all").split()
    return r


def changes_one_at_a_time(repo, key="::changed"):
    """Each commit's answer from a document that has not read the history."""
    return [_tolvo.open("git:" + repo.path).values(f"/commits/{id}{key}")[0] for id in repo.ids]


@pytest.mark.parametrize("query,key", [
    ("/commits/*::changed", "::changed"),
    ("/commits/* | ::changed", "::changed"),
    ("/commits/*::::n-changed", "::::n-changed"),
    ("/commits/* | ::::n-changed", "::::n-changed"),
])
def test_a_walk_over_the_history_answers_each_commits_changes(long_history, query, key):
    d = _tolvo.open("git:" + long_history.path)
    assert d.values("/commits/*:::name") == long_history.ids
    assert d.values(query) == changes_one_at_a_time(long_history, key)


def test_the_history_has_what_the_changes_rows_need(long_history):
    changed = dict(zip(long_history.ids, changes_one_at_a_time(long_history)))
    subjects = dict(zip(long_history.ids, _tolvo.open("git:" + long_history.path).values("/commits/*::subject")))
    by_subject = {subjects[id]: paths for id, paths in changed.items()}
    # Every path of a root commit; a move as the paths it left and the ones it made; a merge
    # against its first parent.
    assert by_subject["Start"] == [f"d{k}/f{k}.txt" for k in range(5)]
    assert by_subject["Other root"] == ["other.txt"]
    assert by_subject["Move 7"] == ["d2/f2.txt", "moved7/f2.txt"]
    assert by_subject["Merge 9"] == ["side/s9.txt"]
    assert by_subject["Merge other"] == ["other.txt"]


def test_changes_asked_in_any_order_answer_the_same(long_history):
    expected = dict(zip(long_history.ids, changes_one_at_a_time(long_history)))
    for order in (list(reversed(long_history.ids)), long_history.ids[::3] + long_history.ids[1::3] + long_history.ids[2::3]):
        d = _tolvo.open("git:" + long_history.path)
        d.nodes("/commits/*")
        assert {id: d.values(f"/commits/{id}::changed")[0] for id in order} == expected


@pytest.mark.parametrize("query,most", [
    # A walk over the 49 commits reads 1, 2, 4, ... of them a run, not one a run.
    ("/commits/*::changed", 6),
    ("/commits/*[::changed = \"other.txt\"]", 6),
    # A single commit is read alone.
    ("/commits/*[1]::changed", 1),
])
def test_a_walk_reads_changes_in_few_runs(long_history, tmp_path, monkeypatch, query, most):
    log = logging_git(tmp_path, monkeypatch)
    d = _tolvo.open("git:" + long_history.path)
    assert d.values(query)
    runs = [line for line in log.read_text().splitlines() if " diff-tree " in line]
    assert 1 <= len(runs) <= most


@pytest.fixture(scope="module")
def merges(tmp_path_factory):
    """HEAD, then generations of two commits, each merging both commits of the generation older
    than it: the walks from HEAD double with every generation."""
    r = Repo(tmp_path_factory.mktemp("merges"), tmp_path_factory.mktemp("home"))
    who = "Ann Lee <ann@example.org> 1717372800 +0000"
    stream, generations = [], [[1, 2]] + [[2 * g + 1, 2 * g + 2] for g in range(1, 12)]
    for g in range(len(generations) - 1, -1, -1):
        for mark in generations[g][: 1 if g == 0 else 2]:
            stream.append(f"commit refs/heads/main\nmark :{mark}\nauthor {who}\ncommitter {who}\ndata 3\nc{mark:02d}\n")
            if g + 1 < len(generations):
                older = generations[g + 1]
                stream.append(f"from :{older[0]}\nmerge :{older[1]}\n")
    r.git("fast-import", "--quiet", input="".join(stream).encode())
    return r


@pytest.mark.parametrize("query, expected", [
    # HEAD and both commits of each of the next ten generations.
    ("/HEAD->parent{0;10} @| count", 21),
    ("/HEAD->parent{10} @| count", 2),
    ("/HEAD->parent{2;3}->parent @| count", 4),
])
def test_a_walk_of_parents_reads_them_in_one_run(merges, tmp_path, monkeypatch, query, expected):
    log = logging_git(tmp_path, monkeypatch)
    d = _tolvo.open("git:" + merges.path)
    assert d.values(query) == [expected]
    # The same answer from the walk that keeps every trail, which a budget makes the closure take,
    # and the same commits in the same order.
    assert d.values(query, budget="nodes=1000000000") == [expected]
    listing = query.split(" @|")[0]
    assert d.nodes(listing) == d.nodes(listing, budget="nodes=1000000000")
    assert len(d.nodes(listing)) == expected
    runs = log.read_text().splitlines()
    # HEAD's parents come with those of every commit it reaches; no commit is read alone.
    assert [line for line in runs if " rev-list " in line] == [line for line in runs if " --max-count=1024 " in line]
    assert len([line for line in runs if " rev-list " in line]) == 1


def within_hops(parents, start, least, most):
    """The commits some walk of `least` to `most` parent hops from `start` reaches, found from
    git's own listing of every commit's parents."""
    frontier, reached = {start}, {start} if least == 0 else set()
    for hop in range(1, most + 1):
        frontier = {p for c in frontier for p in parents.get(c, ())}
        if hop >= least:
            reached |= frontier
    return reached


def walk_outcome(doc, query, **options):
    try:
        return doc.values(query, **options) if " @|" in query or "::" in query else doc.nodes(query, **options)
    except ValueError as failure:
        return ("failed", str(failure))


@pytest.fixture(scope="module")
def walk_repos(tmp_path_factory, merges):
    """A line with its root commit, a line whose oldest parent object is gone, a shallow clone of
    the merges, and the merges themselves."""
    home = tmp_path_factory.mktemp("home")
    line = Repo(tmp_path_factory.mktemp("line"), home)
    for n in range(6):
        line.commit(f"c{n}", f"2024-05-0{n + 1}T12:00:00+00:00", files={"a.txt": f"{n}\n"})
    missing = Repo(tmp_path_factory.mktemp("missing"), home)
    for n in range(4):
        missing.commit(f"m{n}", f"2024-05-0{n + 1}T12:00:00+00:00", files={"a.txt": f"{n}\n"})
    root = missing.git("rev-list", "--max-parents=0", "HEAD")
    os.remove(os.path.join(missing.path, ".git", "objects", root[:2], root[2:]))
    shallow = Repo(tmp_path_factory.mktemp("shallow"), home)
    shallow.git("fetch", "-q", "--depth=4", "file://" + merges.path, "main")
    shallow.git("reset", "-q", "--hard", "FETCH_HEAD")
    return {"line": line, "missing": missing, "shallow": shallow, "merges": merges}


@pytest.mark.parametrize("name", ["line", "missing", "shallow", "merges"])
def test_walks_of_parents_answer_as_the_walk_keeping_trails(walk_repos, name):
    # Each closure counted, listed and read by the road that merges walks by node, against the
    # road that keeps every walk's trail (which a budget makes it take) and, where git can list
    # the ancestry, against the commits git's parents reach within the bounds.
    r = walk_repos[name]
    listed = subprocess.run(["git", "-C", r.path, "rev-list", "--parents", "HEAD"], capture_output=True, text=True)
    parents = {line.split()[0]: line.split()[1:] for line in listed.stdout.splitlines()}
    head = r.git("rev-parse", "HEAD")
    for least, most in [(0, 1), (1, 1), (2, 5), (0, 32), (3, 3), (0, 0)]:
        walk = f"/HEAD->parent{{{least};{most}}}"
        for query in [walk + " @| count", walk, walk + " | ::hash", walk + "->parent @| count"]:
            fast = walk_outcome(_tolvo.open("git:" + r.path), query)
            plain = walk_outcome(_tolvo.open("git:" + r.path), query, budget="nodes=1000000000")
            assert fast == plain, (query, fast, plain)
        if listed.returncode == 0:
            expected = within_hops(parents, head, least, most)
            assert walk_outcome(_tolvo.open("git:" + r.path), walk + " @| count") == [len(expected)]
            assert sorted(walk_outcome(_tolvo.open("git:" + r.path), walk + " | ::hash")) == sorted(expected)


def read_alone(doc, ids):
    """The document with the record of each commit read by itself, as a walk read them before it
    read the parents of all it reaches at once."""
    for commit in ids:
        assert doc.values(f"/commits/{commit}::hash") == [commit]
    return doc


WALKS = [
    "/HEAD->parent{0;32}",
    "/HEAD->parent{3}",
    "/HEAD->parent{2;4}->parent",
    "/HEAD->parent{0;32} | %(hash = ::hash; subject = ::subject; n = ::::n-parents)",
    "/HEAD->parent{0;32}[::::n-parents = 0]::subject",
    "/HEAD->parent{2}<-parent",
    "/HEAD->parent{1}<-parent{0;3}::hash",
    "/branches/*->parent{0;32} @| count",
    "/HEAD->parent{0;32}::parent",
    "/HEAD->parent{0;32} | ::message",
]


def walk_answers(doc, heads=()):
    """Each walk's nodes (or values), from HEAD, the branches and the commits named."""
    out = {}
    for walk in WALKS + [f"/commits/{h}->parent{{0;32}} | ::hash" for h in heads]:
        out[walk] = doc.values(walk) if "|" in walk or "::" in walk else doc.nodes(walk)
    return out


def test_walks_of_parents_answer_as_commits_read_alone(tmp_path, monkeypatch):
    # Merges, a second root merged in, a root never merged (its own branch), and commits added
    # between the queries, on top and on a branch that was already walked.
    r = Repo(tmp_path / "walks", tmp_path)
    r.commit("Start", "2024-05-01T12:00:00+00:00", files={"a.txt": "1\n"})
    r.git("checkout", "-q", "-b", "side")
    r.commit("Side", "2024-05-02T12:00:00+00:00", files={"s.txt": "s\n"})
    r.git("checkout", "-q", "main")
    r.commit("Main", "2024-05-03T12:00:00+00:00", files={"a.txt": "2\n"})
    r.git("merge", "-q", "--no-ff", "-m", "Merge side", "side", date="2024-05-04T12:00:00+00:00")
    r.git("checkout", "-q", "--orphan", "other")
    r.git("rm", "-rqf", ".")
    r.commit("Other root", "2024-05-05T12:00:00+00:00", files={"o.txt": "o\n"})
    r.git("checkout", "-q", "--orphan", "lone")
    r.git("rm", "-rqf", ".")
    r.commit("Lone root", "2024-05-05T13:00:00+00:00", files={"l.txt": "l\n"})
    r.git("checkout", "-q", "-f", "main")
    r.git("merge", "-q", "--allow-unrelated-histories", "-m", "Merge other", "other", date="2024-05-06T12:00:00+00:00")
    log = logging_git(tmp_path, monkeypatch)
    for round in range(2):
        ids = r.git("rev-list", "--all").split()
        fresh = _tolvo.open("git:" + r.path)
        expected = walk_answers(read_alone(_tolvo.open("git:" + r.path), ids), ids)
        log.write_text("")
        assert walk_answers(fresh, ids) == expected
        assert expected["/HEAD->parent{0;32}"]
        runs = log.read_text().splitlines()
        assert not [line for line in runs if " rev-list --no-walk " in line], runs
        if round == 0:
            kept, kept_walk = fresh, expected["/HEAD->parent{0;32}"]
            r.commit("Later", "2024-05-07T12:00:00+00:00", files={"a.txt": "3\n"})
            r.git("checkout", "-q", "side")
            r.commit("Side again", "2024-05-08T12:00:00+00:00", files={"s.txt": "t\n"})
            r.git("checkout", "-q", "main")
            r.git("merge", "-q", "--no-ff", "-m", "Merge side again", "side", date="2024-05-09T12:00:00+00:00")
    # A document opened before the new commits keeps its HEAD, and walks from a new commit as a
    # new document does.
    new_head = r.git("rev-parse", "HEAD")
    assert kept.nodes("/HEAD->parent{0;32}") == kept_walk
    query = f"/commits/{new_head}->parent{{0;32}} | ::hash"
    assert kept.values(query) == _tolvo.open("git:" + r.path).values(query)


@pytest.fixture(scope="module")
def wide(tmp_path_factory):
    """1,727 commits in HEAD and 31 older generations of up to 64 commits, each merging two
    commits of the generation older than it, the oldest 64 roots, and dates that run against the
    ancestry in one generation: more than a first read of ancestry lists."""
    r = Repo(tmp_path_factory.mktemp("wide"), tmp_path_factory.mktemp("home"))
    sizes = [1, 2, 4, 8, 16, 32] + [64] * 26
    marks, mark = [], 0
    for size in sizes:
        marks.append(list(range(mark + 1, mark + size + 1)))
        mark += size
    stream = []
    for g in range(len(sizes) - 1, -1, -1):
        for i, m in enumerate(marks[g]):
            # Generation 20 is dated before every older one.
            when = 1_600_000_000 + (m if g != 20 else -m)
            who = f"Ann Lee <ann@example.org> {when} +0000"
            # Without a parent named, fast-import would take the branch's last commit.
            stream.append("reset refs/heads/main\n" if g + 1 == len(sizes) else "")
            stream.append(f"commit refs/heads/main\nmark :{m}\nauthor {who}\ncommitter {who}\ndata 5\nc{m:04d}\n")
            if g + 1 < len(sizes):
                older = marks[g + 1]
                stream.append(f"from :{older[(2 * i) % len(older)]}\nmerge :{older[(2 * i + 1) % len(older)]}\n")
    r.git("fast-import", "--quiet", input="".join(stream).encode())
    return r


def test_a_walk_past_the_first_read_of_ancestry(wide, tmp_path, monkeypatch):
    log = logging_git(tmp_path, monkeypatch)
    d = _tolvo.open("git:" + wide.path)
    reached = sorted(d.values("/HEAD->parent{0;32}::hash"))
    assert reached == sorted(wide.git("rev-list", "HEAD").split())
    assert len(reached) == 1 + 2 + 4 + 8 + 16 + 32 + 64 * 26
    runs = [line for line in log.read_text().splitlines() if " rev-list " in line]
    # The first read lists 1,024 commits, the next goes on from all where it ended.
    assert [line.split(" --max-count=")[1].split()[0] for line in runs] == ["1024", "4096"], runs
    assert d.values("/HEAD->parent{30}->parent @| count") == [64]
    assert d.values("/HEAD->parent{0;32}[::::n-parents = 0] @| count") == [64]
    assert len([line for line in log.read_text().splitlines() if " rev-list " in line]) == 2


@pytest.fixture(scope="module")
def named(tmp_path_factory):
    """Entries whose names hold spaces, quotes, dots and non-ASCII letters, nested four deep, with
    names that begin like their neighbours, and a second branch and a tag on the same commit; more
    folders than are counted before a tree is listed (in a repository of many objects, the tree is
    listed in several runs at once)."""
    r = Repo(tmp_path_factory.mktemp("named"), tmp_path_factory.mktemp("home"))
    r.commit("Names", "2024-07-01T00:00:00+00:00", files={
        "a b/c d.txt": "1\n", "a b/\u00fc/\u00e9 x.txt": "2\n", "a b/\u00fc/q\"t": "3\n", "a.b": "4\n",
        "a/b/c/d/e.txt": "5\n", "a/b/c.d": "6\n", "a/z.txt": "7\n", "ab": "8\n", "-x": "9\n",
        **{f"z/{k:02d}/f.txt": f"{k}\n" for k in range(MANY_FOLDERS)}})
    r.git("branch", "twin")
    r.git("tag", "same")
    r.hold_objects()
    return r


# Every path below the commit, in the walk's order: git's, where a folder sorts as its name and
# "/", and comes just before what it holds.
NAMED_PATHS = ["-x", "a b", "a b/c d.txt", "a b/\u00fc", "a b/\u00fc/q\"t", "a b/\u00fc/\u00e9 x.txt", "a.b", "a", "a/b",
               "a/b/c.d", "a/b/c", "a/b/c/d", "a/b/c/d/e.txt", "a/z.txt", "ab", "z"]
NAMED_PATHS += [p for k in range(MANY_FOLDERS) for p in (f"z/{k:02d}", f"z/{k:02d}/f.txt")]
NAMED_FOLDERS = {"a", "a/b", "a/b/c", "a/b/c/d", "a b", "a b/\u00fc", "z", *(f"z/{k:02d}" for k in range(MANY_FOLDERS))}
NAMED_FILES = [p for p in NAMED_PATHS if p not in NAMED_FOLDERS]


@pytest.mark.parametrize("top", ["/HEAD", "/branches/main", "/branches/twin", "/tags/same"])
@pytest.mark.parametrize("walk,paths", [("//*", NAMED_PATHS), ("//*<blob>", NAMED_FILES)])
def test_locators_of_nested_odd_names(named, top, walk, paths):
    d = _tolvo.open("git:" + named.path)
    assert d.nodes(top + walk) == [f"{top}/{p}" for p in paths]
    assert d.values(top + walk + ":::name") == [p.rsplit("/", 1)[-1] for p in paths]


def test_walks_below_refs_of_one_commit_keep_their_own_entries(named):
    # One document walks the same tree below three names of one commit, and a step at a time
    # after: each walk's entries stand under the name it started from.
    d = _tolvo.open("git:" + named.path)
    walks = {top: d.nodes(top + "//*<blob>") for top in ("/branches/main", "/branches/twin", "/tags/same")}
    for top, found in walks.items():
        assert found == [f"{top}/{p}" for p in NAMED_FILES]
    assert d.nodes('/branches/twin/"a b"/*') == ["/branches/twin/a b/c d.txt", "/branches/twin/a b/\u00fc"]
    assert d.values('/tags/same/"a b"/"\u00fc"/*::::hash') == d.values('/branches/main/"a b"/"\u00fc"/*::::hash')


@pytest.mark.parametrize("query,runs", [
    # The walk below HEAD lists its commit by id: the commit's own record is not read first.
    # HEAD is read when the walk first needs it; its tree is counted (too many folders to count
    # all), which reads its top, and its three top folders are listed at once. The repository's
    # objects are counted from its files, which opening it located: no run counts them.
    # HEAD itself is asked of the reader of objects that then counts the tree.
    ("/HEAD//*<blob>", ["rev-parse --git-dir --git-path objects", "cat-file --batch"]
     + ["--literal-pathspecs ls-tree --full-tree -z -r -t"] * 3),
    # Once the record is read, its tree is listed.
    ("/HEAD::subject", ["rev-parse --git-dir --git-path objects", "cat-file --batch", "rev-list --no-walk"]),
])
def test_runs_of_a_walk_below_a_commit(named, tmp_path, monkeypatch, query, runs):
    log = logging_git(tmp_path, monkeypatch)
    d = _tolvo.open("git:" + named.path)
    assert d.values(query)
    words = []
    for line in log.read_text().splitlines():
        # Past the folder git runs in, and any setting.
        word = line.split()
        while word[0] in ("-C", "-c"):
            word = word[2:]
        words.append(word)
    # Runs started at once may log in any order.
    assert sorted(" ".join(w[:len(r.split())]) for w, r in zip(words, runs)) == sorted(runs) and len(words) == len(runs)


# HEAD is read through the reader of objects, or by rev-parse where that reader cannot answer: the
# same answers either way, whatever HEAD names.
@pytest.mark.parametrize("state", ["a branch", "detached", "unborn", "a file named HEAD", "a missing object"])
def test_head_answers_alike_on_every_road(tmp_path, monkeypatch, state):
    r = Repo(tmp_path / "head", tmp_path)
    first = r.commit("One", "2024-07-01T00:00:00+00:00", files={"a/x.txt": "1\n", "y.txt": "2\n"})
    r.commit("Two", "2024-07-02T00:00:00+00:00", files={"y.txt": "3\n"})
    if state == "detached":
        r.git("update-ref", "--no-deref", "HEAD", first)
    if state == "unborn":
        r.git("symbolic-ref", "HEAD", "refs/heads/none")
    if state == "a file named HEAD":
        r.write("HEAD", "not a revision\n")
    if state == "a missing object":
        (pathlib.Path(r.path) / ".git" / "HEAD").write_text("1" * 40 + "\n")
    queries = ["/*", "/HEAD//*", "/HEAD::subject", "/HEAD:::name", "/HEAD/y.txt::"]

    def answers():
        d = _tolvo.open("git:" + r.path)
        out = []
        for query in queries:
            try:
                out.append(d.values(query))
            except ValueError as failed:
                out.append(str(failed))
        return out

    log = logging_git(tmp_path, monkeypatch)
    by_reader = answers()
    by_rev_parse = " rev-parse --verify --quiet HEAD"
    assert not any(by_rev_parse in line for line in log.read_text().splitlines()) or state in (
        "unborn", "a missing object")
    monkeypatch.undo()
    (tmp_path / "bin").rename(tmp_path / "bin-first")
    log.unlink()
    log = logging_git(tmp_path, monkeypatch, 'case " $* " in *" cat-file --batch"*) exit 1;; esac\n')
    assert answers() == by_reader
    assert any(by_rev_parse in line for line in log.read_text().splitlines())
    assert ("/HEAD" in by_reader[0]) == (state not in ("unborn",))


# HEAD written by hand may name any object: only its id is read, never its content, which may be
# far larger than any commit.
def test_a_head_naming_a_large_object_is_resolved_without_reading_it(tmp_path):
    from test_remote_limits import run_open
    r = Repo(tmp_path / "large", tmp_path)
    r.commit("One", "2024-07-01T00:00:00+00:00", files={"y.txt": "2\n"})
    large = r.git("hash-object", "-w", "--stdin", input=bytes(200 << 20))
    (pathlib.Path(r.path) / ".git" / "HEAD").write_text(large + "\n")
    d = _tolvo.open("git:" + r.path)
    assert d.values("/HEAD:::name") == ["HEAD"] and "/HEAD" in d.nodes("/*")
    got = run_open("git:" + r.path, "/*:::name", timeout="60")
    assert got["outcome"] == "answered" and got["peak_mib"] < 100, got


def write_loose_blobs(r, count, start=0, object_format="sha1"):
    """`count` blobs that no commit reaches, each a loose object written as git writes one."""
    objects = pathlib.Path(r.path) / ".git" / "objects"
    for n in range(start, start + count):
        data = b"loose %d\n" % n
        body = b"blob %d\0" % len(data) + data
        oid = hashlib.new(object_format, body).hexdigest()
        (objects / oid[:2]).mkdir(exist_ok=True)
        (objects / oid[:2] / oid[2:]).write_bytes(zlib.compress(body))


# The objects of a repository are counted from its files, as `count-objects` counts them: past
# 20,000, a tree of more folders than are counted is listed in several runs at once, else in one.
@pytest.mark.parametrize("held,runs", [
    ("none", False),
    ("packed", True),
    ("packed, one short", False),
    ("packed and loose", True),
    ("loose, one short", False),
    # Loose objects of longer ids are named by longer files.
    ("loose, sha256", True),
    ("loose, sha256, one short", False),
    ("packed and loose, sha256", True),
    # A pack's index alone is no pack git reads.
    ("an index without its pack", False),
    # A worktree's objects are in the repository it was added to.
    ("packed, from a worktree", True),
])
def test_the_objects_counted_choose_the_runs_of_a_tree(tmp_path, monkeypatch, held, runs):
    object_format = "sha256" if "sha256" in held else "sha1"
    r = Repo(tmp_path / "held", tmp_path, object_format=object_format)
    r.commit("One", "2024-07-01T00:00:00+00:00", files={f"d{k:02d}/f.txt": f"{k}\n" for k in range(MANY_FOLDERS)})
    counted = r.git("count-objects", "-v")
    base = sum(int(line.split()[1]) for line in counted.splitlines() if line.split()[0] in ("count:", "in-pack:"))
    missing = 20000 - base
    opened = r.path
    if held.startswith("packed"):
        r.hold_objects(missing - 1 if "one short" in held else missing // 2 if "loose" in held else missing)
    if "loose" in held:
        loose = missing - 1 if "one short" in held else missing - missing // 2 if "packed" in held else missing
        write_loose_blobs(r, loose, object_format=object_format)
    if held == "an index without its pack":
        r.hold_objects(missing)
        for pack in (pathlib.Path(r.path) / ".git" / "objects" / "pack").glob("*.pack"):
            pack.rename(pack.with_suffix(".kept"))
    if "worktree" in held:
        opened = str(tmp_path / "tree")
        r.git("worktree", "add", "-q", opened)
    total = r.git("count-objects", "-v")
    assert (sum(int(line.split()[1]) for line in total.splitlines()
                if line.split()[0] in ("count:", "in-pack:")) >= 20000) == runs
    listed = subprocess.run(["git", "-C", opened, "ls-tree", "-r", "-t", "-z", "HEAD"],
                            capture_output=True, check=True).stdout
    log = logging_git(tmp_path, monkeypatch)
    d = _tolvo.open("git:" + opened)
    assert d.nodes("/HEAD//*") == ["/HEAD/" + record.split(b"\t", 1)[1].decode()
                                   for record in listed.split(b"\0") if record]
    lines = log.read_text().splitlines()
    assert not any("count-objects" in line for line in lines)
    assert any("--literal-pathspecs" in line for line in lines) == runs
    assert sum(" -r -t " in line and "--literal-pathspecs" not in line for line in lines) == (0 if runs else 1)


@pytest.mark.parametrize("query", ["/HEAD//*", "/HEAD/*", "/HEAD//*<blob>"])
def test_a_commit_whose_tree_is_missing_fails_as_reading_it_does(tmp_path, query):
    r = Repo(tmp_path / "broken", tmp_path)
    r.commit("Gone", "2024-07-02T00:00:00+00:00", files={"f.txt": "f\n"})
    tree = r.git("rev-parse", "HEAD^{tree}")
    (pathlib.Path(r.path) / ".git" / "objects" / tree[:2] / tree[2:]).unlink()
    shown = subprocess.run(["git", "-C", r.path, "ls-tree", tree], capture_output=True, text=True)
    assert shown.returncode != 0 and shown.stderr.strip()
    d = _tolvo.open("git:" + r.path)
    for _ in range(2):
        with pytest.raises(ValueError) as failed:
            d.nodes(query)
        assert str(failed.value) == "refused: git: " + shown.stderr.strip()


# A whole listing that reaches the size cap, in several runs at once or in one, fails the query
# with it and reads the tree no other way.
@pytest.mark.parametrize("wrapper,whole_runs", [
    ('case " $* " in *" --literal-pathspecs "*) head -c 150000000 /dev/zero; exit 0;; esac\n', 0),
    ('case " $* " in *" --literal-pathspecs "*) exit 1;; *" -r -t "*) head -c 280000000 /dev/zero; exit 0;; esac\n', 1),
])
def test_a_tree_listing_past_the_size_cap_fails_once(named, tmp_path, monkeypatch, wrapper, whole_runs):
    log = logging_git(tmp_path, monkeypatch, wrapper)
    d = _tolvo.open("git:" + named.path)
    with pytest.raises(ValueError) as failed:
        d.nodes("/HEAD//*")
    assert str(failed.value) == "refused: git: git ls-tree: output exceeds 268435456 bytes"
    runs = log.read_text().splitlines()
    # Runs stopped at once may end before they are logged.
    assert sum(" -r -t " in line and "--literal-pathspecs" not in line for line in runs) == whole_runs, runs
    assert not any("^{commit}" not in line for line in runs if " ls-tree " in line), runs


def test_ctrl_c_while_folders_are_listed_at_once_leaves_no_git_running(named, tmp_path, monkeypatch):
    pids = tmp_path / "pids"
    logging_git(tmp_path, monkeypatch, f'case " $* " in *" --literal-pathspecs "*) echo $$ >> {pids}; exec sleep 60;; esac\n')
    script = ("import sys, _tolvo\n"
              f"d = _tolvo.open('git:' + {named.path!r})\n"
              "try:\n    d.nodes('/HEAD//*')\n    print('finished', flush=True)\n"
              "except KeyboardInterrupt:\n    print('interrupted', flush=True)\n"
              "sys.stdin.readline()\n")
    child = subprocess.Popen([sys.executable, "-c", script], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        deadline = time.monotonic() + 30
        # One run for each of its three top folders.
        while not (pids.exists() and len(pids.read_text().split()) == 3):
            assert time.monotonic() < deadline and child.poll() is None
            time.sleep(0.05)
        child.send_signal(signal.SIGINT)
        assert child.stdout.readline().strip() == "interrupted"
        # The stopped runs are gone while the process that started them still runs: none is left
        # running, nor unreaped.
        assert child.poll() is None
        assert [pid for pid in pids.read_text().split() if os.path.exists(f"/proc/{pid}")] == []
        child.stdin.write("\n")
        child.stdin.flush()
        assert child.wait(timeout=30) == 0
    finally:
        child.kill()
        child.wait()


@pytest.mark.parametrize("pick,first", [("[1..5]", 5), ("[3]", 3), ("[2..8][2]", 8), ("[1..500]", 500)])
def test_a_leading_pick_of_the_history_reads_only_what_it_keeps(long_history, tmp_path, monkeypatch, pick, first):
    whole = _tolvo.open("git:" + long_history.path)
    whole.nodes("/commits/*")
    expected = whole.values(f"/commits/*{pick}:::name")
    log = logging_git(tmp_path, monkeypatch)
    d = _tolvo.open("git:" + long_history.path)
    assert d.values(f"/commits/*{pick}:::name") == expected
    assert d.values(f"/commits/*{pick}::changed") == [whole.values(f"/commits/{id}::changed")[0] for id in expected]
    listings = [line for line in log.read_text().splitlines() if " rev-list " in line]
    assert len(listings) == 1 and f"--max-count={first}" in listings[0], listings
    # The rest is read once a step asks for it.
    assert d.values("/commits/*:::name") == long_history.ids


@pytest.mark.parametrize("pick", ["[-1]", "[2..-1]", "[::subject = \"Start\"][1]"])
def test_a_pick_that_is_no_leading_range_reads_the_whole_history(long_history, tmp_path, monkeypatch, pick):
    log = logging_git(tmp_path, monkeypatch)
    d = _tolvo.open("git:" + long_history.path)
    assert d.values(f"/commits/*{pick}:::name")
    listings = [line for line in log.read_text().splitlines() if " rev-list " in line]
    assert len(listings) == 1 and "--max-count" not in listings[0], listings


# git that writes without end is stopped at the output cap; one that writes megabytes of errors is
# quoted cut short.
@pytest.mark.parametrize("answer,fragment", [
    ("exec yes", "git rev-parse: output exceeds 268435456 bytes"),
    ("head -c 5000000 /dev/zero | tr '\\000' e >&2; exit 1", "eeee"),
])
def test_a_git_that_writes_without_end_is_stopped(repo, tmp_path, monkeypatch, answer, fragment):
    from test_remote_limits import run_open
    logging_git(tmp_path, monkeypatch, f'case " $* " in *" rev-parse "*) {answer};; esac\n')
    got = run_open("git:" + repo.path, timeout="60")
    assert got["outcome"].startswith("ValueError: ") and fragment in got["outcome"], got
    assert len(got["outcome"]) < 1000 and got["peak_mib"] < 600, got


# After a diff-tree that fails, a walk over many commits fails with git's message, and starts git
# no more; the next query asks again.
@pytest.mark.parametrize("query", ["/commits/*::changed", "/commits/*[1..30]::changed", "/commits/* | ::changed",
                                   "/commits/*[::changed = \"other.txt\"]"])
def test_a_failing_diff_tree_fails_the_query_once(long_history, tmp_path, monkeypatch, query):
    log = logging_git(tmp_path, monkeypatch, f'[ -e {tmp_path}/mended ] || case " $* " in *" diff-tree "*)\n'
                                             '  echo "fatal: unable to read tree" >&2; exit 128;;\nesac\n')
    d = _tolvo.open("git:" + long_history.path)
    with pytest.raises(ValueError) as raised:
        d.values(query)
    assert str(raised.value) == "refused: git: fatal: unable to read tree"
    assert sum(" diff-tree " in line for line in log.read_text().splitlines()) == 1
    (tmp_path / "mended").touch()
    assert d.values(query) == _tolvo.open("git:" + long_history.path).values(query)


# The history is listed without its messages; a walk that reads them reads them in a few runs,
# each as the single commit's record gives it (a message holding the record separator, one that
# is not UTF-8 included).
@pytest.mark.parametrize("fixture,most", [("odd", 2), ("long_history", 7)])
def test_messages_are_read_when_a_query_reads_them(request, tmp_path, monkeypatch, fixture, most):
    r = request.getfixturevalue(fixture)
    ids = r.git("rev-list", "--all").split()
    expected = [_tolvo.open("git:" + r.path).values(f"/commits/{id}::message")[0] for id in ids]
    log = logging_git(tmp_path, monkeypatch)
    d = _tolvo.open("git:" + r.path)
    assert len(d.values("/commits/*::subject")) == len(ids)
    [listing] = [line for line in log.read_text().splitlines() if " rev-list " in line]
    assert "%B" not in listing
    assert d.values("/commits/*[1]::message") == expected[:1]
    assert d.values("/commits/*::message") == expected
    assert d.values("/commits/* | ::message") == expected
    reads = [line for line in log.read_text().splitlines() if " --no-walk" in line]
    assert 1 <= len(reads) <= most, reads


# The messages of a long history may pass what one command's output may hold whole: they are read
# as they come, as the history is. git writes them here followed by 280 MB that are no record.
def test_messages_past_the_output_cap_are_read(long_history, tmp_path, monkeypatch):
    query = "/commits/* | ::message"
    expected = _tolvo.open("git:" + long_history.path).values(query)
    logging_git(tmp_path, monkeypatch, 'case " $* " in *" --no-walk=unsorted "*"%B"*)\n'
                                       f'  {shutil.which("git")} "$@" || exit\n'
                                       "  yes \"$(head -c 4000 /dev/zero | tr '\\000' x)$(printf '\\036')\" |"
                                       " head -c 280000000; exit 0;;\nesac\n")
    assert _tolvo.open("git:" + long_history.path).values(query) == expected


def odd_commit(r, tops, many, many_folders, odd_mode=False):
    """A commit whose tree git's plumbing writes as producers may, `tops` top folders nested three
    deep between files that sort among them; submodules, a symbolic link and an executable; names
    with spaces, a line feed and bytes that are not UTF-8, in top folders too; an empty folder; a
    folder of `many` files and `many_folders` folders, each folder a tree object of its own; with
    `odd_mode`, a file whose tree object holds a mode git writes otherwise in its listings."""
    def blob_of(text):
        return r.git("hash-object", "-w", "--stdin", input=text.encode())

    blob = blob_of("x\n")
    other = blob_of("target.txt")
    module = "1" * 40
    entries = []
    for k in range(tops):
        top = f"t{k:02d}".encode() if k % 4 else f"t{k:02d} caf\xe9".encode()
        entries.append((b"100644", blob, top + b".txt"))
        for m in range(2):
            own = blob_of(f"{k} {m}\n")
            entries.append((b"100644", own, top + f"/m{m}/leaf {m}\nline".encode()))
            entries.append((b"100755", blob, top + f"/m{m}/run.sh".encode()))
            entries.append((b"100644", own, top + f"/m{m}/deep/d\xff.txt".encode()))
        entries.append((b"160000", module, top + b"/vendor"))
    entries.append((b"120000", other, b"link"))
    entries.append((b"160000", module, b"sub"))
    entries += [(b"100644", blob, f"many/f{n:05d} \xe9.txt".encode("latin-1")) for n in range(many)]
    entries += [(b"100644", blob_of(f"s {n}\n"), f"many/s{n:02d}/x".encode()) for n in range(many_folders)]
    r.git("update-index", "-z", "--index-info",
          input=b"".join(mode + b" " + oid.encode() + b"\t" + path + b"\0" for mode, oid, path in entries))
    root = r.git("write-tree")
    empty = r.git("mktree", input=b"")
    listing = subprocess.run(["git", "-C", r.path, "ls-tree", "-z", root], capture_output=True, check=True).stdout
    listing += f"040000 tree {empty}\tempty dir\0".encode()
    if odd_mode:
        # mktree writes every mode as git lists it: this folder's tree object is written as it is.
        odd = subprocess.run(["git", "-C", r.path, "hash-object", "-t", "tree", "--literally", "-w", "--stdin"],
                             input=b"100664 shared.txt\0" + bytes.fromhex(blob), capture_output=True,
                             check=True).stdout.decode().strip()
        listing += f"040000 tree {odd}\todd\0".encode()
    root = r.git("mktree", "-z", input=listing)
    commit = r.git("commit-tree", "-m", "Odd tree", root, date="2024-08-01T00:00:00+00:00")
    r.git("update-ref", "HEAD", commit)
    r.hold_objects()
    return r


@pytest.fixture(scope="module")
def odd_tree(tmp_path_factory):
    """An odd commit of more top folders than are listed at once and a folder whose listing spans
    many pieces of git's output; more folders than are counted before a tree is listed, so that
    the tree is listed in several runs."""
    r = Repo(tmp_path_factory.mktemp("odd_tree"), tmp_path_factory.mktemp("home"))
    return odd_commit(r, 11, 3000, 12)


TREE_WALKS = ["/HEAD//*", "/HEAD//*<blob>", "/HEAD//*<tree>", "/HEAD/*", "/HEAD/*/*", "/HEAD//m1/*",
              '/HEAD//*[::::mode = "100755"]', '/HEAD//*[::::type = "commit"]', "/HEAD/many//*<blob>",
              "/HEAD//deep/*", '/HEAD/"empty dir"//*', "/HEAD//* @| count"]


def tree_answers(path, before=None):
    d = _tolvo.open("git:" + path)
    if before:
        d.values(before)
    answers = {}
    for walk in TREE_WALKS:
        if walk.endswith("count"):
            answers[walk] = d.values(walk)
            continue
        answers[walk] = (d.nodes(walk), d.values(walk + ":::name"), d.values(walk + "::::hash"),
                         d.values(walk + "::::mode"), d.values(walk + "::::type"))
    return answers


@pytest.mark.parametrize("road,wrapper,before,whole_runs,folder_runs", [
    # git lists every whole listing backwards, each folder after what it holds: the six runs at
    # once, then the one run, are of no use, and the walk lists one folder at a time.
    ("a folder at a time", 'case " $* " in *" -r -t "*)\n'
     '  {git} "$@" | tr "\\000\\n" "\\n\\000" | tac | tr "\\000\\n" "\\n\\000"; exit;;\nesac\n', None, 1, None),
    # The runs that list folders at once fail: the whole tree comes in one run.
    ("one run", 'case " $* " in *" --literal-pathspecs "*) exit 1;; esac\n', None, 1, 0),
    # The commit's record is read first: its tree is listed by its id.
    ("by the tree's id", "", "/HEAD::subject", 1, 0),
    # git refuses every listing by the commit's id (the folders at once, then the whole tree):
    # the tree is listed by the tree's id.
    ("refused by the commit's id", 'case " $* " in *"^{commit} "*) exit 1;; esac\n', None, 2, 0),
    # Every run writes its listing a few bytes at a time, records cut anywhere. dd runs without
    # a preloaded sanitizer runtime, which refuses the page-aligned buffer it asks for seven bytes.
    ("in small pieces", 'case " $* " in *" -z "*) {git} "$@" | env -u LD_PRELOAD dd bs=7 obs=7 2>/dev/null; exit;; esac\n',
     None, 0, 0),
])
def test_every_road_through_a_tree_gives_the_same_answers(odd_tree, tmp_path, monkeypatch, road, wrapper, before,
                                                          whole_runs, folder_runs):
    (tmp_path / "first").mkdir()
    log = logging_git(tmp_path / "first", monkeypatch)
    expected = tree_answers(odd_tree.path)
    # The first walk listed its thirteen top folders in six runs at once, names that are not UTF-8
    # among them, and nothing more: the top came with counting the tree.
    runs = [line.split()[4:] for line in log.read_text(errors="replace").splitlines() if " ls-tree " in line]
    assert sorted(run[0] for run in runs) == ["--literal-pathspecs"] * 6
    monkeypatch.undo()
    listed = subprocess.run(["git", "-C", odd_tree.path, "ls-tree", "-r", "-t", "-z", "HEAD"],
                            capture_output=True, check=True).stdout
    paths = [record.split(b"\t", 1)[1].decode(errors="replace") for record in listed.split(b"\0") if record]
    assert expected["/HEAD//*"][0] == ["/HEAD/" + p for p in paths]
    assert len(paths) > 3000 and "/HEAD/empty dir" in expected["/HEAD//*<tree>"][0]
    assert expected["/HEAD//*"][4].count("commit") == 12
    assert expected["/HEAD//* @| count"] == [len(paths)] and expected['/HEAD/"empty dir"//*'][0] == []
    log = logging_git(tmp_path, monkeypatch, wrapper.replace("{git}", shutil.which("git")))
    assert tree_answers(odd_tree.path, before) == expected, road
    runs = [line.split() for line in log.read_text(errors="replace").splitlines() if " ls-tree " in line]
    # At most six runs at once (one that fails stops the rest, which may end before they are
    # logged), then any whole listing in one run.
    assert sum("--literal-pathspecs" in run for run in runs) <= 6, road
    assert sum("-r" in run and "--literal-pathspecs" not in run for run in runs) == whole_runs, road
    # Where no listing is of use: the top for the walk (the runs at once had it from counting the
    # tree), then each folder that is no submodule, once.
    if folder_runs is None:
        folder_runs = 1 + len(expected["/HEAD//*<tree>"][0])
    assert sum("-r" not in run for run in runs) == folder_runs, road


@pytest.mark.parametrize("odd_mode,runs", [
    # Counted whole, the tree is written from the tree objects read: no listing of its own.
    (False, 0),
    # A mode git lists otherwise than its tree object holds it: the tree is listed after all.
    (True, 1),
])
def test_a_tree_counted_whole_answers_as_its_listing(tmp_path, monkeypatch, odd_mode, runs):
    r = odd_commit(Repo(tmp_path / "small_odd", tmp_path), 3, 40, 2, odd_mode)
    (tmp_path / "counted").mkdir()
    log = logging_git(tmp_path / "counted", monkeypatch)
    counted = tree_answers(r.path)
    # Nor any folder listed alone, as a walk would list them where the listing was of no use.
    assert ls_tree_runs(log) == ["ls-tree --full-tree -z -r -t"] * runs
    assert sum("--batch" in line.split(" ") for line in log.read_text().splitlines()) == 1
    monkeypatch.undo()
    listed = subprocess.run(["git", "-C", r.path, "ls-tree", "-r", "-t", "-z", "HEAD"],
                            capture_output=True, check=True).stdout
    paths = [record.split(b"\t", 1)[1].decode(errors="replace") for record in listed.split(b"\0") if record]
    modes = [record.split(b" ", 1)[0].decode() for record in listed.split(b"\0") if record]
    assert counted["/HEAD//*"][0] == ["/HEAD/" + p for p in paths]
    assert counted["/HEAD//*"][3] == modes
    assert "/HEAD/empty dir" in counted["/HEAD//*<tree>"][0] and counted["/HEAD//*"][4].count("commit") == 4
    # With no reader of objects the tree is not counted: git lists it (in a repository of many
    # objects, in several runs at once), and it answers alike.
    log = logging_git(tmp_path, monkeypatch, 'case " $* " in *" cat-file "*) exit 1;; esac\n')
    assert tree_answers(r.path) == counted
    assert any("-r" in run.split(" ") for run in ls_tree_runs(log))


def imported_tree(r, folders, per_folder, content):
    """A commit on main of `folders` x `per_folder` files, two folders deep, each file holding
    `content(folder, file)`, and a file at the top."""
    stream = [b"commit refs/heads/main\ncommitter Cy Kit <cy@example.org> 1700000000 +0000\ndata 4\ntree\n"]
    for d in range(folders):
        for f in range(per_folder):
            data = content(d, f).encode()
            stream.append(f"M 100644 inline top{d // 10:02d}/in{d % 10}/f{f:03d}.txt\ndata {len(data)}\n".encode()
                          + data + b"\n")
    stream.append(b"M 100755 inline run.sh\ndata 3\nrun\n")
    r.git("fast-import", "--quiet", input=b"".join(stream))


def made_tree(r, top):
    """A commit on main of the tree `top` written by mktree: each entry a (mode, name, id) or a
    (name, subtree). A subtree listed under several names is written once."""
    written = {}

    def write(entries):
        if id(entries) in written:
            return written[id(entries)][1]
        lines = []
        for entry in entries:
            if isinstance(entry[1], list):
                lines.append(f"040000 tree {write(entry[1])}\t{entry[0]}")
            else:
                mode, name, oid = entry
                lines.append(f"{mode} {'blob' if mode != '160000' else 'commit'} {oid}\t{name}")
        # The list is kept with its id, so that the id names no other list while the tree is written.
        written[id(entries)] = (entries, r.git("mktree", input="".join(line + "\n" for line in lines).encode()))
        return written[id(entries)][1]

    r.git("update-ref", "HEAD", r.git("commit-tree", "-m", "made", write(top), date="2024-08-01T00:00:00+00:00"))


def held_at_several_depths(r):
    # One folder's tree object under three paths at two depths, and a link beside them.
    blob = r.git("hash-object", "-w", "--stdin", input=b"same\n")
    folder = [("100644", f"f{n:02d}.txt", blob) for n in range(30)]
    made_tree(r, [("a", folder), ("b", [("c", folder), ("x", folder), ("120000", "link", blob)]),
                  ("100644", "z.txt", blob)])


def doubling(r):
    # Each folder holds the one below twice: 2^13 paths below one chain of 14 tree objects.
    blob = r.git("hash-object", "-w", "--stdin", input=b"same\n")
    tree = [("100644", "f", blob)]
    for _ in range(13):
        tree = [("100644", "f", blob), ("l", tree), ("r", tree)]
    made_tree(r, tree)


@pytest.mark.parametrize("shape,held,road", [
    # Few tree objects, whatever the paths they list: read whole from them, with no listing.
    ("one blob, folders alike", False, "whole"),
    ("one blob, folders alike", True, "whole"),
    ("one folder at several depths", False, "whole"),
    ("doubling", False, "whole"),
    # More tree objects than are counted: one listing in a repository of few objects, several
    # at once in one of many.
    ("files of their own", False, "one run"),
    ("files of their own", True, "at once"),
])
def test_a_tree_answers_as_git_lists_it_on_every_road(tmp_path, monkeypatch, shape, held, road):
    r = Repo(tmp_path / "shape", tmp_path)
    if shape == "one blob, folders alike":
        imported_tree(r, 40, 30, lambda d, f: "same\n")
    elif shape == "files of their own":
        imported_tree(r, 80, 10, lambda d, f: f"{d} {f}\n")
    elif shape == "one folder at several depths":
        held_at_several_depths(r)
    else:
        doubling(r)
    if held:
        r.hold_objects()
    (tmp_path / "walk").mkdir()
    log = logging_git(tmp_path / "walk", monkeypatch)
    d = _tolvo.open("git:" + r.path)
    every = (d.nodes("/HEAD//*"), d.values("/HEAD//*::::mode"), d.values("/HEAD//*::::type"),
             d.values("/HEAD//*::::hash"))
    blobs = d.nodes("/HEAD//*<blob>")
    runs = ls_tree_runs(log)
    monkeypatch.undo()

    def listed(*options):
        out = subprocess.run(["git", "-C", r.path, "ls-tree", *options, "-z", "HEAD"], capture_output=True,
                             check=True).stdout.decode()
        return [record.split("\t", 1) for record in out.split("\0") if record]

    whole = listed("-r", "-t")
    assert every == (["/HEAD/" + path for _, path in whole], *map(list, zip(*(head.split() for head, _ in whole))))
    assert blobs == ["/HEAD/" + path for head, path in listed("-r") if head.split()[1] == "blob"]
    assert {"whole": [], "one run": ["ls-tree --full-tree -z -r -t"]}.get(road, runs) == runs
    if road == "at once":
        assert runs and all(run.startswith("--literal-pathspecs ") for run in runs)


def test_a_tree_changed_between_queries(tmp_path):
    # Commits made between queries, in a repository whose trees are listed in several runs at once:
    # a document keeps the tree it listed, a new one lists the new tree, and each answers as a step
    # at a time through the same commit does.
    r = Repo(tmp_path / "changing", tmp_path)
    r.write("run.sh", "#!/bin/sh\n")
    os.chmod(os.path.join(r.path, "run.sh"), 0o755)
    # More folders than are counted before a tree is listed, which lists it in several runs.
    r.commit("One", "2024-07-01T00:00:00+00:00", files={"a/x.txt": "1\n", "a/b/y.txt": "2\n", "z.txt": "3\n",
                                                         "b/q.txt": "4\n",
                                                         **{f"c/{k:02d}/f": "5\n" for k in range(MANY_FOLDERS)}})
    r.hold_objects()

    def stepwise(top):
        # One folder at a time, in a document of its own.
        d = _tolvo.open("git:" + r.path)
        out, folders = [], [top]
        while folders:
            folder = folders.pop(0)
            out += d.nodes(folder + "/*")
            names, types = d.values(folder + "/*:::name"), d.values(folder + "/*::::type")
            folders += [f'{folder}/"{name}"' for name, kind in zip(names, types) if kind == "tree"]
        return sorted(out)

    old = _tolvo.open("git:" + r.path)
    first = old.nodes("/HEAD//*")
    modes = old.values("/HEAD//*::::mode")
    assert sorted(first) == stepwise("/HEAD") and "100755" in modes
    r.commit("Two", "2024-07-03T00:00:00+00:00", files={"a/b/c/new.txt": "5\n", "a b.txt": "6\n"})
    os.remove(os.path.join(r.path, "z.txt"))
    os.symlink("a/x.txt", os.path.join(r.path, "link"))
    r.commit("Three", "2024-07-04T00:00:00+00:00")
    assert old.nodes("/HEAD//*") == first and old.values("/HEAD//*::::mode") == modes
    new = _tolvo.open("git:" + r.path)
    walked = new.nodes("/HEAD//*")
    assert "/HEAD/a/b/c/new.txt" in walked and "/HEAD/z.txt" not in walked and "/HEAD/link" in walked
    assert sorted(walked) == stepwise("/HEAD")
    assert new.values("/HEAD/link::::mode") == ["120000"]
    # The commit before, walked after the new one, by its own listing.
    assert sorted(new.nodes("/HEAD->parent//*")) == stepwise("/HEAD->parent")


def test_a_folder_inside_the_work_tree_lists_the_whole_tree(named):
    # git's listings name paths from the folder git runs in, unless told otherwise.
    whole = _tolvo.open("git:" + named.path)
    inside = _tolvo.open("git:" + os.path.join(named.path, "a", "b"))
    for query in ["/HEAD/*", "/HEAD//*", "/HEAD/a/*", "/tags/same//*<blob>"]:
        assert inside.nodes(query) == whole.nodes(query), query
    assert inside.nodes("/HEAD/*") == [f"/HEAD/{p}" for p in NAMED_PATHS if "/" not in p]


TAG_WALKS = ["/tags/{}/*", "/tags/{}//*"]


@pytest.mark.parametrize("first", TAG_WALKS)
def test_a_tag_naming_a_tree_has_no_entries_on_any_road(tmp_path, first):
    # Only a commit has a tree of entries here: a tag that names a tree (lightweight or annotated)
    # or a blob lists nothing, whichever walk comes first on the document.
    r = Repo(tmp_path / "tree_tags", tmp_path)
    r.commit("one", "2024-01-01T00:00:00+00:00", files={"b.txt": "b\n", "src/a.txt": "a\n"})
    tree = r.git("rev-parse", "HEAD^{tree}")
    blob = r.git("rev-parse", "HEAD:b.txt")
    r.git("tag", "ttree", tree)
    r.git("tag", "-a", "atree", "-m", "a tree", tree)
    r.git("tag", "tblob", blob)
    doc = _tolvo.open("git:" + r.path)
    for tag in ("ttree", "atree", "tblob"):
        second = TAG_WALKS[1 - TAG_WALKS.index(first)]
        assert doc.nodes(first.format(tag)) == [], tag
        assert doc.nodes(second.format(tag)) == [], tag
        assert doc.nodes(first.format(tag)) == [], tag
    assert doc.nodes("/HEAD/*") == ["/HEAD/b.txt", "/HEAD/src"]
