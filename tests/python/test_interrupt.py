# Ctrl-C inside one long step or one long read: each case runs for many seconds without a
# signal, in a child process under an address-space and a processor-time limit. The child is
# sent SIGINT once the call is under way, and KeyboardInterrupt must reach it within LATENCY;
# what the document answers afterwards shows that nothing of the stopped call was kept.
import os
import signal
import subprocess
import threading
import time

import pytest

from conftest import FIXTURES
from memory_limit import SANITIZED
from test_bounded_cost import child, finish

BODY = """
import time
print("started", flush=True)
try:
    {call}
    print("finished")
except KeyboardInterrupt:
    print("interrupted")
    print(time.monotonic())
{after}
"""

# Generous for a loaded machine of two cores, and below the seconds each call runs alone. A stop
# frees what the call built: a grouping of a million records stops in 0.45 to 0.5 s on a machine
# of 15 cores under a load of 12 (its whole call takes 5.4 s), twice that and more on two loaded
# cores. The sanitizer's allocator frees several times slower: 2.5 s for the distinct values of a
# million records on an idle machine, where the plain build takes 0.3 to 0.7 s.
LATENCY = 5.0 if SANITIZED else 2.0

JSON_ARRAYS = """
text = "[" + ",".join(["[1, 2, 3, 4, 5, 6, 7, 8, 9]"] * 3_000_000) + "]"
doc = _tolvo.loads(text, "json")
del text
"""

CORPUS = """
import os
path = os.path.join(folder, "long.md")
with open(path, "w") as out:
    out.write(("# Part\\n\\n" + "One sentence here. Another one there! A third? Yes.\\n\\n" * 20) * 40_000)
doc = _tolvo.open("corpus:" + path)
"""

# A database of 40 MB (a table of padding) whose view computes rows without end: the work a read
# may take grows with the database, so its read runs for many seconds before it is refused.
SQLITE = """
import os, sqlite3
path = os.path.join(folder, "large.db")
connection = sqlite3.connect(path)
connection.executescript(
    "CREATE TABLE pad(b); WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 40) "
    "INSERT INTO pad SELECT zeroblob(1000000) FROM c; "
    "CREATE VIEW v AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x FROM c;")
connection.commit()
connection.close()
doc = _tolvo.open(path)
"""

# A tar.bz2 of one member of 600 MB of zeros, read whole while opening.
ARCHIVE = """
import bz2, os, tarfile
path = os.path.join(folder, "zeros.tar.bz2")
size = 600 << 20
with bz2.open(path, "wb", compresslevel=1) as packed:
    info = tarfile.TarInfo("zeros.txt")
    info.size = size
    packed.write(info.tobuf(format=tarfile.USTAR_FORMAT))
    block = bytes(1 << 20)
    for _ in range(size >> 20):
        packed.write(block)
    packed.write(bytes(1024))
"""

# A zip of one bzip2 member of 300 MB of zeros, decompressed when a query first reads its text.
ZIP = """
import os, zipfile
path = os.path.join(folder, "zeros.zip")
with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_BZIP2, compresslevel=1) as z:
    with z.open("zeros.txt", "w", force_zip64=True) as member:
        block = bytes(1 << 20)
        for _ in range(300):
            member.write(block)
doc = _tolvo.open(path, no_graft=True)
"""

# A million records in an order that sorting must change throughout. Their keys are read in
# about a second; the signal comes later, while the sort or the grouping runs, reading no node.
RECORDS = """
n = 1_000_000
text = "[" + ",".join('{"x": %d}' % ((i * 7919) % n) for i in range(n)) + "]"
doc = _tolvo.loads(text, "json")
del text
"""

# A served program that never answers: `silent` not even the hello, `stall` no request after it.
# What follows the stop shows the child ended (its process gone) and the document failing clearly.
SERVE = """
import os, sys, time
child_pid = os.path.join(folder, "pid")
target = "serve:" + sys.executable + " " + {child!r} + " {mode} pid=" + child_pid

def child_gone():
    # Ended, or a zombie whose reaping is left to the init process (the shell that started it
    # went with it).
    pid = int(open(child_pid).read())
    for _ in range(100):
        try:
            with open(f"/proc/{{pid}}/stat") as stat:
                if stat.read().rpartition(")")[2].split()[0] == "Z":
                    return True
        except FileNotFoundError:
            return True
        time.sleep(0.01)
    return False
"""
SERVED = SERVE.format(child=str(FIXTURES / "serve_child.py"), mode="stall") + "doc = _tolvo.open(target)\n"
AFTER_SERVED = """
print(child_gone())
try:
    doc.values("/*")
except ValueError as e:
    print(e)
"""

# In-memory steps over a document already read: each one's loop over its rows asks the
# interrupt, so that Ctrl-C ends it within the bound however long the step alone would run.
WINDOW_VALUES = """
import json
doc = _tolvo.loads(json.dumps(list(range(7000))), "json")
"""

# Six million rows of a table read whole by load(): a predicate on a text property tests them all.
LOADED_TABLE = """
import os
path = os.path.join(folder, "rows.csv")
with open(path, "w") as out:
    out.write("id,x,name\\n")
    out.writelines(f"{i},{i % 97},n{i}\\n" for i in range(6_000_000))
doc = _tolvo.load(path)
"""

# A chain of 20 objects: from each node '//*' reaches every node below it, so the walks of the
# closure, kept apart by the marks they leave on the way, double with every level.
NESTED_CHAIN = """
import json
tree = 1
for i in range(20):
    tree = {"a": tree, "b": i}
doc = _tolvo.loads(json.dumps(tree), "json")
"""

IN_MEMORY_STEPS = [
    ("windows over a long context", WINDOW_VALUES, 'doc.values("/* @| window(0..)")',
     'print(doc.values("/* @| count"))', ["[7000]"], 1200, 0.5),
    ("a predicate over the rows of a loaded table", LOADED_TABLE, 'doc.values(\'/row[::name = "n5"]::id\')',
     'print(doc.values("/row[1]::id"))', ["['0']"], 1500, 0.3),
    ("a closure whose walks multiply round by round", NESTED_CHAIN, 'doc.values("(//* .m){0;} @| count")',
     'print(doc.values("/a/b::"))', ["[18]"], 1200, 1.0),
    ("the distinct values of a million records", RECORDS, 'doc.values("/*::x @| unique @| count")',
     'print(doc.values("/* @| count"))', ["[1000000]"], 1200, 1.0),
]


# Reads of a file: a FIFO whose writer stays silent, or that has no writer yet (opening it waits);
# a JSON file of 1 GB, read whole before any query.
FIFO = """
import os, subprocess
path = os.path.join(folder, "f.json")
os.mkfifo(path)
writer = None
"""
SILENT_FIFO = FIFO + """
writer = subprocess.Popen(["sh", "-c", 'exec 3>"$0"; printf "[1," >&3; exec sleep 30', path],
                          stdout=subprocess.DEVNULL)
"""
AFTER_FIFO = "writer and writer.kill()"

FILE_READS = [
    (f"{call} of a FIFO {whose}", setup, call, AFTER_FIFO, [], 300, 0.5)
    for call in ("_tolvo.load(path)", "_tolvo.open(path)", '_tolvo.run_file("/*", path)')
    for whose, setup in (("whose writer is silent", SILENT_FIFO), ("with no writer", FIFO))
]


@pytest.mark.parametrize("label, setup, call, after, expected, memory_mib, wait", [
    ("one descendant step over a large JSON", JSON_ARRAYS, 'doc.values("//*.absent @| count")',
     'print(doc.values("/*[1]/* @| count"))', ["[9]"], 300, 0.5),
    ("sentences found while a corpus is walked", CORPUS, 'doc.values("//sentence @| count")',
     'print(doc.values("/section[1]/paragraph[1]/sentence @| count"))', ["[4]"], 1500, 0.5),
    ("an SQLite view read row by row", SQLITE, 'doc.values("/v/* @| count")',
     'print(doc.values("/pad/* @| count"))', ["[40]"], 300, 0.5),
    ("an archive decompressed while it opens", ARCHIVE, "_tolvo.open(path, no_graft=True)", "", [], 1200, 0.5),
    ("a zip member decompressed when it is read", ZIP, 'doc.values("/zeros.txt:: @| count")',
     'print(doc.values("/zeros.txt:: @| count"))', ["[1]"], 1200, 0.5),
    ("a sort of records by a key", RECORDS, 'doc.values("/* @| sort_by(::x) @| count")',
     'print(doc.values("/* @| count"))', ["[1000000]"], 1200, 1.5),
    ("a grouping of records by a key", RECORDS, 'doc.values("/* @| group(::x) @| count")',
     'print(doc.values("/* @| count"))', ["[1000000]"], 1200, 1.5),
    ("a served program that never says hello",
     SERVE.format(child=str(FIXTURES / "serve_child.py"), mode="silent"), "_tolvo.open(target)",
     "print(child_gone())", ["True"], 300, 0.5),
    ("a served program that never answers a request", SERVED, 'doc.values("/*")', AFTER_SERVED,
     ["True", "refused: serve: the served program was stopped by an interrupt; open the source again"], 300, 0.5),
] + IN_MEMORY_STEPS + FILE_READS)
def test_ctrl_c_stops_a_long_call_at_once(tmp_path, label, setup, call, after, expected, memory_mib, wait):
    # The setups write their files into `folder`, the test's own temporary folder.
    setup = f"folder = {str(tmp_path)!r}\n" + setup
    process = child(BODY.format(call=call, after=after), memory_mib=memory_mib, cpu_seconds=120, setup=setup)
    assert process.stdout.readline() == "started\n"
    # The call is under way once the line is out; `wait` takes it into its long part.
    threading.Event().wait(wait)
    sent = time.monotonic()
    process.send_signal(signal.SIGINT)
    lines = finish(process)
    assert lines[0] == "interrupted", label
    assert float(lines[1]) - sent < LATENCY, label
    assert lines[2:] == expected


# A JSON file of 1 GB, read whole before any query. The three calls share one file, written once
# and removed at the end: a copy for each would need gigabytes of disk at once.
def test_ctrl_c_stops_the_read_of_a_large_file_at_once(tmp_path):
    path = tmp_path / "big.json"
    block = ",".join('{"id": %d, "name": "Grüße %d", "tags": [1, 2, 3]}' % (i, i) for i in range(20_000))
    with open(path, "w", encoding="utf-8") as out:
        out.write("[")
        while out.tell() < 1 << 30:
            out.write(block + ",")
        out.write("0]")
    try:
        for call in ("_tolvo.load(path)", "_tolvo.open(path)", '_tolvo.run_file("/* @| count", path)'):
            test_ctrl_c_stops_a_long_call_at_once(tmp_path, f"{call} of a JSON file of 1 GB",
                                                  f"path = {str(path)!r}\n", call, "", [], 3000, 0.5)
    finally:
        path.unlink()


# git: a walk that asks what each commit of a newest-N pick changed, over a history made with
# `git fast-import`, each commit rewriting files in many folders so that `diff-tree` takes seconds
# for the pick. Once stopped, the walk starts git no more for the commits it had still to read;
# the next query asks again.
GIT_COMMITS = 16_000
GIT_FOLDERS = 32


@pytest.fixture(scope="module")
def wide_history(tmp_path_factory):
    path = str(tmp_path_factory.mktemp("history"))
    env = {**os.environ, "GIT_CONFIG_NOSYSTEM": "1", "GIT_CONFIG_GLOBAL": os.devnull}
    subprocess.run(["git", "init", "-q", "-b", "main", path], check=True, env=env)
    stream = [b"blob\nmark :1\ndata 2\na\nblob\nmark :2\ndata 2\nb\n"]
    for n in range(GIT_COMMITS):
        stream.append(f"commit refs/heads/main\nauthor A <a@example.org> {1_600_000_000 + n} +0000\n"
                      f"committer A <a@example.org> {1_600_000_000 + n} +0000\ndata 6\nc{n:05d}\n".encode())
        stream += [f"M 100644 :{1 + n % 2} d{k:02d}/e/f.txt\n".encode() for k in range(GIT_FOLDERS)]
    subprocess.run(["git", "-C", path, "fast-import", "--quiet"], input=b"".join(stream), check=True, env=env)
    return path


GIT_AFTER = 'print(doc.values("/commits/*[1..3]::::n-changed"))'


@pytest.mark.parametrize("label, call", [
    ("::changed of a newest-N pick, commit by commit", f'doc.values("/commits/*[1..{GIT_COMMITS}]::changed @| count")'),
    ("::changed of a newest-N pick, read for a stage", f'doc.values("/commits/*[1..{GIT_COMMITS}] | ::changed @| count")'),
])
def test_ctrl_c_stops_a_git_walk_at_once(tmp_path, wide_history, label, call):
    setup = f'import _tolvo\ndoc = _tolvo.open("git:" + {wide_history!r})\n'
    test_ctrl_c_stops_a_long_call_at_once(tmp_path, label, setup, call, GIT_AFTER,
                                          [f"[{GIT_FOLDERS}, {GIT_FOLDERS}, {GIT_FOLDERS}]"], 600, 0.5)
