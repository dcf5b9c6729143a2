"""A git read that fails part-way (memory running out, the repository gone) leaves its document as
it was: every later query answers as on a fresh document, and no git child is left behind."""
import gc
import os
import pathlib
import shutil
import signal

import pytest

import _tolvo
from failure_kit import failing_each_allocation, needs_injection
from git_kit import Repo


@pytest.fixture(scope="module")
def small(tmp_path_factory):
    """Two branches merged, files in folders, a tag: every road of the adapter has something to read."""
    r = Repo(tmp_path_factory.mktemp("small"), tmp_path_factory.mktemp("home"))
    r.commit("Start", "2024-05-01T12:00:00+00:00", files={"a.txt": "one\n", "src/b.txt": "bee\n"})
    r.git("tag", "-a", "v1", "-m", "first", "HEAD", date="2024-05-01T13:00:00+00:00")
    r.git("checkout", "-q", "-b", "side")
    r.commit("Side", "2024-05-02T12:00:00+00:00", files={"src/deep/c.txt": "sea\n"})
    r.git("checkout", "-q", "main")
    r.commit("Main", "2024-05-03T12:00:00+00:00", author=("Bob Stone", "bob@example.org"),
             files={"a.txt": "two\n"})
    r.git("merge", "-q", "--no-ff", "-m", "Merge side", "side", date="2024-05-04T12:00:00+00:00")
    return r


# How a query is asked: each road reads the adapter another way.
ROADS = [
    ("nodes", "/HEAD/*"),                                  # a tree listed one folder at a time
    ("values", "/HEAD//*::::hash"),                        # a whole tree read at once
    ("values", '/HEAD/src/"b.txt"::'),                     # a file's text
    ("values", "/commits/*:::name"),                       # the history, walked
    ("records", "/commits/* | %(hash = ::hash; author = ::author)"),  # the history, handed over
    ("values", "/HEAD::parent"),                           # a commit's parents
    ("values", "/HEAD-->:::name"),
    ("values", "/HEAD->parent{0;5}:::name"),               # a walk of parents
    ("values", "/commits/*::::n-parents @| sum"),
    ("values", "/commits/*<-parent:::name"),               # the children of commits
    ("values", "/commits/*::::n-changed @| sum"),
]

PROBES = ROADS + [
    ("nodes", "/branches/*"),
    ("values", "/tags/*:::name"),
    ("values", "/HEAD/* @| count"),
    ("values", "/commits/*::subject"),
    ("values", "/HEAD::::n-parents"),
    ("values", '/HEAD/"a.txt"::'),
]


def ask(document, how, query):
    try:
        return ("ok", getattr(document, how)(query))
    except ValueError as error:
        return ("error", str(error))


def answers(document):
    return [ask(document, how, query) for how, query in PROBES]


def children():
    """This process's children, as each of its threads knows them: pid, state and command line."""
    found = []
    for task in pathlib.Path("/proc/self/task").iterdir():
        try:
            pids = (task / "children").read_text().split()
        except OSError:
            continue
        for pid in pids:
            try:
                stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
                cmdline = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
            except OSError:
                continue
            found.append((int(pid), stat.rsplit(")", 1)[1].split()[0], cmdline))
    return found


def no_child_left_but_readers(before, where):
    """No child is a zombie, and the only ones running are the object readers a live document keeps."""
    for pid, state, cmdline in children():
        if pid in before:
            continue
        assert state != "Z", f"{where}: child {pid} {cmdline} left unreaped"
        assert b"cat-file" in cmdline, f"{where}: child {pid} {cmdline} left running"


@pytest.fixture(scope="module")
def fresh(small):
    """Each probe's answer, each on a document of its own."""
    return [ask(_tolvo.open("git:" + small.path), how, query) for how, query in PROBES]


@needs_injection
@pytest.mark.parametrize("before", [None, "/HEAD::subject"], ids=["cold", "one-record-held"])
@pytest.mark.parametrize("how,query", ROADS, ids=[q for _, q in ROADS])
def test_a_read_that_runs_out_of_memory_leaves_the_document_as_it_was(small, fresh, how, query, before):
    already = {pid for pid, _, _ in children()}
    documents = []

    def open_one():
        # One document at a time: the one dropped ends its object readers.
        documents.clear()
        document = _tolvo.open("git:" + small.path)
        if before:
            document.values(before)
        documents.append(document)

    def call():
        return getattr(documents[-1], how)(query)

    def after(n, error):
        where = f"{query}, allocation {n}"
        assert error is None or isinstance(error, MemoryError), f"{where}: {error!r}"
        no_child_left_but_readers(already, where)
        assert answers(documents[-1]) == fresh, where
        open_one()

    open_one()
    failed = failing_each_allocation(call, after)
    assert failed > 0
    assert ask(documents[-1], how, query) == fresh[PROBES.index((how, query))]
    documents.clear()
    gc.collect()
    left = [(pid, state, cmdline) for pid, state, cmdline in children() if pid not in already]
    assert left == []


class Raised(Exception):
    pass


@pytest.mark.parametrize("how,query", [ROADS[1], ROADS[2], ROADS[3], ROADS[4], ROADS[7]],
                         ids=[q for _, q in [ROADS[1], ROADS[2], ROADS[3], ROADS[4], ROADS[7]]])
def test_a_signal_handler_that_raises_mid_read_leaves_the_document_as_it_was(small, fresh, tmp_path, how, query):
    """The interpreter's signal handlers run while git is waited for; one that raises at its nth
    call ends the read there, for n = 1, 2, ... until the read ends before the nth call."""
    # Each git run waits a little, so that the handler's calls land all through the read.
    wrapper = tmp_path / "bin" / "git"
    wrapper.parent.mkdir()
    wrapper.write_text(f'#!/bin/sh\nsleep 0.02\nexec {shutil.which("git")} "$@"\n')
    wrapper.chmod(0o755)
    plain_path = os.environ["PATH"]
    already = {pid for pid, _, _ in children()}
    calls = [0, 0]  # the handler's calls, and the one that raises

    def handler(signum, frame):
        calls[0] += 1
        if calls[0] == calls[1]:
            raise Raised()

    before = signal.signal(signal.SIGALRM, handler)
    try:
        for n in range(1, 200):
            document = _tolvo.open("git:" + small.path)
            calls[:] = [0, n]
            os.environ["PATH"] = f"{wrapper.parent}:{plain_path}"
            try:
                try:
                    signal.setitimer(signal.ITIMER_REAL, 0.005, 0.005)
                    getattr(document, how)(query)
                finally:
                    signal.setitimer(signal.ITIMER_REAL, 0)
                    os.environ["PATH"] = plain_path
            except Raised:
                pass
            # A signal that came as the call ended may have raised before the path was put back.
            os.environ["PATH"] = plain_path
            if calls[0] < n:
                break
            no_child_left_but_readers(already, f"{query}, call {n}")
            assert answers(document) == fresh, f"{query}, call {n}"
        else:
            raise AssertionError("the read outlasted 200 calls of the handler")
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, before)
        os.environ["PATH"] = plain_path
    assert n > 1
    assert ask(document, how, query) == fresh[PROBES.index((how, query))]


def strip_objects(path):
    objects = pathlib.Path(path) / ".git" / "objects"
    objects.rename(objects.with_name("objects-away"))
    objects.mkdir()
    return lambda: (shutil.rmtree(objects), objects.with_name("objects-away").rename(objects))


def move_away(target):
    away = target.with_name(target.name + "-away")
    target.rename(away)
    return lambda: away.rename(target)


GONE_READS = [("values", "/HEAD/* @| count"), ("values", '/HEAD/"a.txt"::'), ("values", "/HEAD//*::::hash"),
              ("values", "/HEAD::subject")]


# The root lists HEAD from its reference alone: only a repository git cannot find fails it.
@pytest.mark.parametrize("going,how,query", [
    (going, how, query) for going in ("git folder renamed", "folder renamed", "objects removed")
    for how, query in GONE_READS + ([("nodes", "/*")] if going != "objects removed" else [])])
def test_a_repository_gone_after_open_fails_its_reads_and_is_asked_again(small, tmp_path, going, how, query):
    copy = tmp_path / "copy"
    shutil.copytree(small.path, copy, symlinks=True)
    document = _tolvo.open(f"git:{copy}")
    restore = {"git folder renamed": lambda: move_away(copy / ".git"), "folder renamed": lambda: move_away(copy),
               "objects removed": lambda: strip_objects(copy)}[going]()
    try:
        with pytest.raises(ValueError, match="^refused: git: "):
            getattr(document, how)(query)
        # Nothing of the failed read is kept: asked again, it fails again.
        with pytest.raises(ValueError, match="^refused: git: "):
            getattr(document, how)(query)
    finally:
        restore()
    assert ask(document, how, query) == ask(_tolvo.open(f"git:{copy}"), how, query)
    assert ask(document, how, query)[0] == "ok"
