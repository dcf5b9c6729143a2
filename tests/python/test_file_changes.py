# A file that another program shortens or rewrites while it is read: the read fails with a clear
# error naming the file, or answers from one whole state of the file, and the process goes on.
# Each row runs in a child Python (the fault it guards against stopped the process with SIGBUS):
# the child reads the file over and over while a process of its own changes it once.
import json
import os
import signal
import subprocess
import sys
import time

import pytest

import _tolvo
from hostile_kit import SANITIZED, child, finish

# Ten megabytes of records, a few non-ASCII letters in every one; `count` of them is the answer.
# YAML reads several times slower a byte than the others: three megabytes take as long to read.
LEAST_SIZE = {"yaml": 3 << 20}
MAKERS = {
    "json": ("rows.json", "/* @| count",
             "'[' + ','.join('{\"id\": %d, \"name\": \"Grüße %d\"}' % (i, i) for i in range(n)) + ']'"),
    "csv": ("rows.csv", "/* @| count", "'id,name\\n' + ''.join('%d,Grüße %d\\n' % (i, i) for i in range(n))"),
    "xml": ("rows.xml", "/rows/row @| count",
            "'<rows>' + ''.join('<row id=\"%d\">Grüße %d</row>' % (i, i) for i in range(n)) + '</rows>'"),
    "yaml": ("rows.yaml", "/* @| count", "''.join('- id: %d\\n  name: Grüße %d\\n' % (i, i) for i in range(n))"),
    "text": ("rows.txt", "/* @| count", "''.join('Grüße, paragraph %d.\\n\\n' % i for i in range(n))"),
}

CALLS = {
    "load": "_tolvo.load(path).values(QUERY)",
    "run_file": "_tolvo.run_file(QUERY, path)",
    "open": "_tolvo.open(path).values(QUERY)",
}

# What the changing process does, after a moment, to the file of `size` bytes.
CHANGES = {
    "to zero": "os.truncate(path, 0)",
    "to half": "os.truncate(path, size // 2)",
    "to a page": "os.truncate(path, 4096)",
    "rewritten in place": "open(path, 'wb').write(content)",
}

BODY = """
import subprocess, sys, time
content = open({source!r}, "rb").read()
size = len(content)

def outcome():
    try:
        return repr(eval(CALL))
    except Exception as e:
        return type(e).__name__ + ": " + str(e)

# A rewrite passes through an empty file.
open(path, "wb").close()
empty = outcome()
with open(path, "wb") as out:
    out.write(content)
first = outcome()
{after_first}
changer = subprocess.Popen([sys.executable, "-c", "import os, sys, time\\n"
                            "path, size, content = sys.argv[1], int(sys.argv[2]), open(sys.argv[1], 'rb').read()\\n"
                            "time.sleep(0.1)\\n" + {change!r}, path, str(size)])
seen = set()
while changer.poll() is None:
    seen.add(outcome())
changer.wait()
seen.add(outcome())
# The last outcome is the changed file's own, read when nothing changes it.
print(json.dumps([empty, first, outcome(), sorted(seen)]))
"""


def made(kind):
    """The records of `kind`, doubled in number until they take the least size."""
    n = 1
    while True:
        content = eval(MAKERS[kind][2], {"n": n}).encode()
        if len(content) >= LEAST_SIZE.get(kind, 10 << 20):
            return content
        n *= 2


@pytest.fixture(scope="module")
def contents(tmp_path_factory):
    """Where the content of each kind is kept, made once for the tests that each write a copy."""
    folder = tmp_path_factory.mktemp("contents")

    def content(kind):
        path = folder / MAKERS[kind][0]
        if not path.exists():
            path.write_bytes(made(kind))
        return str(path)
    return content


@pytest.mark.parametrize("change", list(CHANGES))
@pytest.mark.parametrize("call", list(CALLS))
@pytest.mark.parametrize("kind", list(MAKERS))
def test_a_file_changed_while_it_is_read(tmp_path, contents, kind, call, change):
    path = str(tmp_path / MAKERS[kind][0])
    empty, first, last, seen = changed_while_read(contents(kind), kind, call, CHANGES[change], tmp_path)
    assert not first.startswith(("OSError", "ValueError")), first
    changed = f"the file changed while it was read: {path}"
    expected = {"load": f"OSError: {changed}", "run_file": f"OSError: {changed}",
                "open": f"ValueError: reading {path}: {changed}"}[call]
    # Whole states only: the file before the change, the file after it, or the error.
    states = {first, last, expected}
    if change == "rewritten in place":
        # The rewrite passes through every prefix of the text, each a state of its own: empty, a
        # text cut short (a parse error), fewer records.
        states.add(empty)
        states |= {s for s in seen if s.startswith("ValueError: parsing") or count(s) < count(first)}
    assert set(seen) <= states, (first, last, seen)


def changed_while_read(source, kind, call, change, folder, after_first=""):
    """The outcomes of reading the file of `kind` (the content at `source`) empty, whole, as
    `change` leaves it, and all those seen while a process of its own changes it."""
    name, query, _ = MAKERS[kind]
    path = str(folder / name)
    setup = f"path = {path!r}\nQUERY = {query!r}\nCALL = {CALLS[call]!r}\n"
    body = BODY.format(source=source, change=change, after_first=after_first)
    return json.loads(finish(child(body, 1500, 60, setup), wall_seconds=120)[-1])


# What a writer does to a file that leaves the bytes an open descriptor reads as they were: it
# replaces the file by renaming another over its name (as editors, package managers and log
# rotation do), links it under another name, or gives it another mode, over and over while the
# file is read. The read answers from the file as it was opened, or from the one renamed in, and
# never fails.
KEEPING = {
    "replaced by rename": "for _ in range(12):\n"
                          "    open(path + '.new', 'wb').write(content)\n"
                          "    os.replace(path + '.new', path)\n"
                          "    time.sleep(0.03)",
    "linked": "for _ in range(150):\n"
              "    os.link(path, path + '.link')\n"
              "    os.unlink(path + '.link')\n"
              "    time.sleep(0.005)",
    "given another mode": "for i in range(300):\n"
                          "    os.chmod(path, 0o600 if i % 2 else 0o644)\n"
                          "    time.sleep(0.005)",
}


@pytest.mark.parametrize("change", list(KEEPING))
@pytest.mark.parametrize("call", ["load", "open"])
def test_a_file_renamed_over_linked_or_chmodded_while_it_is_read_reads_whole(tmp_path, contents, call, change):
    empty, first, last, seen = changed_while_read(contents("json"), "json", call, KEEPING[change], tmp_path)
    assert set(seen) <= {first, last}, (first, last, seen)


# A library that installs its own SIGBUS handler after the module's first mapped read (the
# interpreter's fault handler, which pytest and notebooks turn on at any time, or a handler of the
# signal module) takes no guard away: a file cut short during a later read fails cleanly, and the
# process goes on instead of ending with "Fatal Python error: Bus error", or spinning on the fault.
LATE_HANDLERS = {
    "fault handler": "import faulthandler\nfaulthandler.enable()",
    "signal module": "signal.signal(signal.SIGBUS, lambda *_: None)",
}


@pytest.mark.parametrize("handler", list(LATE_HANDLERS))
@pytest.mark.parametrize("kind", ["json", "text"])
def test_a_handler_installed_after_the_first_read_keeps_the_guard(tmp_path, contents, kind, handler):
    empty, first, last, seen = changed_while_read(contents(kind), kind, "load", CHANGES["to half"], tmp_path,
                                                  LATE_HANDLERS[handler])
    changed = f"OSError: the file changed while it was read: {tmp_path / MAKERS[kind][0]}"
    assert set(seen) <= {first, last, changed}, (first, last, seen)


def count(outcome):
    """The count an answer shows ("[3]" or "['3']"), or none for an error."""
    try:
        return int(str(eval(outcome)[0]))
    except Exception:
        return float("inf")


# A bus error that is not a guarded read's goes on to the handler that was there before (here the
# interpreter's fault handler), and ends the process as it would have: by the signal, or under the
# sanitizer by the report of its runtime, whose handler the fault handler hands the signal on to
# (written into this test's folder, so that it is no report of the run's).
def test_other_bus_errors_reach_the_handler_before(tmp_path):
    path = tmp_path / "rows.json"
    path.write_text("[" + ",".join(["1"] * 1_000_000) + "]")
    code = f"""
import os, signal, _tolvo
assert _tolvo.load({str(path)!r}).values("/* @| count") == [1000000]
os.kill(os.getpid(), signal.SIGBUS)
"""
    env = dict(os.environ)
    if SANITIZED:
        # Both runtimes read the common flags, the undefined-behaviour one last: each must name
        # this folder, or the report lands among the run's own.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            env[name] = env.get(name, "") + ":log_path=" + str(tmp_path / "asan")
    done = subprocess.run([sys.executable, "-X", "faulthandler", "-c", code], capture_output=True, text=True, env=env)
    assert "Fatal Python error: Bus error" in done.stderr
    if SANITIZED:
        [report] = tmp_path.glob("asan.*")
        assert "AddressSanitizer: BUS" in report.read_text()
    else:
        assert done.returncode == -signal.SIGBUS


# A writer that rewrites a file in place, at the same size, with one version and then the other,
# each in two writes a few milliseconds apart, as a write of many pages goes on for a while: the
# system stamps a write as it begins, so a read that begins between the two finds the same size
# and times at both ends. Each answer is one version's whole, or the error. A reader can tell a
# write under way only while it lasts less than the system's stamp step (20 ms here): the writer
# names each version a busy machine held longer, by its times on the clock every process shares,
# and a read that overlapped one of those proves nothing either way.
REWRITER = """
import json, os, sys, time
path, seconds = sys.argv[1], float(sys.argv[2])
a = open(path, 'rb').read()
b = a.replace(b'a', b'b')
half = len(a) // 2
fd = os.open(path, os.O_WRONLY)
print("ready", flush=True)
held = []
end = time.monotonic() + seconds
while time.monotonic() < end:
    for version in (b, a):
        began = time.monotonic()
        os.pwrite(fd, version[:half], 0)
        time.sleep(0.003)
        os.pwrite(fd, version[half:], half)
        if time.monotonic() - began >= 0.015:
            held.append((began, time.monotonic()))
        time.sleep(0.002)
print(json.dumps(held), flush=True)
"""

ROWS = 180_000
REWRITTEN = {
    # A file of a megabyte or more, which a still file would come mapped.
    "opened": ("rows.json", lambda path: _tolvo.open(path), "/*",
               lambda: "[" + ",".join(['{"v": "a"}'] * ROWS) + "]"),
    # A file a directory grafts, read by the query that first enters it.
    "grafted": ("rows.csv", lambda path: _tolvo.open(os.path.dirname(path), graft=True), '/"rows.csv"/*',
                lambda: "v\n" + "a\n" * ROWS),
}


@pytest.mark.parametrize("how", list(REWRITTEN))
def test_a_file_rewritten_in_place_at_its_size_is_never_read_torn(tmp_path, how):
    name, opening, rows, make = REWRITTEN[how]
    path = str(tmp_path / name)
    with open(path, "w") as out:
        out.write(make())
    writer = subprocess.Popen([sys.executable, "-c", REWRITER, path, "3"], stdout=subprocess.PIPE, text=True)
    assert writer.stdout.readline() == "ready\n"
    reads = []  # (began, ended, answer)
    while writer.poll() is None:
        began = time.monotonic()
        try:
            doc = opening(path)
            answer = (doc.values(rows + '[::v == "a"] @| count')[0], doc.values(rows + '[::v == "b"] @| count')[0])
        except ValueError as e:
            assert "the file changed while it was read" in str(e) and path in str(e)
            answer = "changed"
        reads.append((began, time.monotonic(), answer))
    held = json.loads(writer.communicate()[0])
    sound = [answer for began, ended, answer in reads
             if not any(began < held_end and held_began < ended for held_began, held_end in held)]
    assert len(sound) >= len(reads) // 2, (len(sound), len(reads), held)
    assert set(sound) <= {(ROWS, 0), (0, ROWS), "changed"}, set(sound)
