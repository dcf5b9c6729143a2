# Ctrl-C in a host that does more with SIGINT and threads than the interpreter alone: a handler
# put in front of the module's that hands each signal on, a program's threads busy in calls, and
# daemon threads inside calls when the program ends.
import os
import signal
import sqlite3
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import pg_server
from conftest import FIXTURES

# A C library that puts its SIGINT handler in front of the one installed and hands each signal on
# to it, as faulthandler.register(chain=True) does.
CHAINING_LIBRARY = r"""
#include <signal.h>
static struct sigaction replaced;
static volatile sig_atomic_t seen;
static void on_signal(int number, siginfo_t* info, void* context) {
    seen++;
    if (replaced.sa_flags & SA_SIGINFO) replaced.sa_sigaction(number, info, context);
    else if (replaced.sa_handler != SIG_DFL && replaced.sa_handler != SIG_IGN) replaced.sa_handler(number);
}
void install(void) {
    struct sigaction mine = {0};
    mine.sa_sigaction = on_signal;
    mine.sa_flags = SA_SIGINFO;
    sigaction(SIGINT, &mine, &replaced);
}
int signals_seen(void) { return seen; }
"""

# Between two calls the program puts a handler in front of the module's; each SIGINT after it
# still reaches the interpreter's handler.
CHAINED = """
import ctypes, faulthandler, os, signal, sys, time
import _tolvo
doc = _tolvo.loads("[1, 2]", "json")
doc.values("/*")
{install}
for _ in range(2):
    doc.values("/*")
    try:
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(5)
        print("not interrupted")
    except KeyboardInterrupt:
        print("interrupted")
{after}
"""


@pytest.mark.parametrize("install, after, expected", [
    ("faulthandler.register(signal.SIGINT, chain=True, file=open(os.devnull, 'w'))", "", []),
    ("library = ctypes.CDLL(sys.argv[1])\nlibrary.install()", "print(library.signals_seen())", ["2"]),
], ids=["faulthandler", "a C library"])
def test_a_handler_put_in_front_of_the_modules_is_left_in_place(tmp_path, install, after, expected):
    source = tmp_path / "chain.c"
    source.write_text(CHAINING_LIBRARY)
    library = tmp_path / "chain.so"
    subprocess.run(["gcc", "-shared", "-fPIC", "-o", str(library), str(source)], check=True)
    done = subprocess.run([sys.executable, "-c", CHAINED.format(install=install, after=after), str(library)],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.splitlines() == ["interrupted", "interrupted"] + expected


# The program takes SIGINT with a handler of its own for a while and then gives it back to the
# interpreter: the module's goes in front of the interpreter's again, and Ctrl-C stops a long call
# on another thread.
HANDED_BACK = """
import json, signal, threading, time
import _tolvo
tree = 1
for i in range(20):
    tree = {"a": tree, "b": i}
text = json.dumps(tree)
_tolvo.loads("[1]", "json").values("/*")
signal.signal(signal.SIGINT, lambda number, frame: None)
_tolvo.loads("[1]", "json").values("/*")
signal.signal(signal.SIGINT, signal.default_int_handler)
outcome = []
def work():
    doc = _tolvo.loads(text, "json")
    try:
        doc.values("(//* .m){0;} @| count")
        outcome.append("finished")
    except KeyboardInterrupt:
        outcome.append("stopped")
worker = threading.Thread(target=work)
# The worker's call holds the interpreter from its start: the line goes out before.
print("started", flush=True)
try:
    worker.start()
    time.sleep(60)
except KeyboardInterrupt:
    pass
worker.join()
print(outcome[0])
"""


def interrupted_once_started(code, *args):
    """Runs the code in a child and sends it SIGINT half a second after it printed "started": its
    exit status, what it printed after, and its standard error."""
    process = subprocess.Popen([sys.executable, "-c", code, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
    try:
        assert process.stdout.readline() == "started\n"
        time.sleep(0.5)
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=60)
    finally:
        process.kill()
        process.wait()
    return process.returncode, out, err


def test_ctrl_c_stops_a_worker_once_the_interpreters_handler_is_back():
    status, out, err = interrupted_once_started(HANDED_BACK)
    assert status == 0, err[-2000:]
    assert out.splitlines() == ["stopped"]


# 64 threads run short calls without pause, each call holding the interpreter; the main thread
# sleeps. Its KeyboardInterrupt must not wait for its turn among them.
BUSY = """
import json, threading, time
import _tolvo
text = json.dumps([{"a": i} for i in range(20000)])
# The threads start their calls together: one started while others run waits its turn.
go = threading.Event()
def work():
    go.wait()
    doc = _tolvo.loads(text, "json")
    while True:
        try:
            doc.values("/*::a @| sum")
        except KeyboardInterrupt:
            pass
for _ in range(64):
    threading.Thread(target=work, daemon=True).start()
go.set()
try:
    print("started", flush=True)
    time.sleep(60)
    print("not interrupted")
except KeyboardInterrupt:
    print(time.monotonic())
"""


def test_the_main_thread_answers_ctrl_c_at_once_among_busy_threads():
    for _ in range(3):
        process = subprocess.Popen([sys.executable, "-c", BUSY], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   text=True)
        try:
            assert process.stdout.readline() == "started\n"
            time.sleep(1)
            sent = time.monotonic()
            process.send_signal(signal.SIGINT)
            answer = process.stdout.readline()
        finally:
            process.kill()
            process.wait()
        assert float(answer) - sent < 0.2


# 64 daemon threads open and read sources of six kinds in a loop (a PostgreSQL server among them);
# the main thread is sent SIGINT and ends, and the interpreter ends the threads that are inside
# calls as it finalizes.
AT_EXIT = """
import sys, threading, time
import _tolvo
folder, database = sys.argv[1], sys.argv[2]
READS = [
    (database, "/t/* @| count"),
    (database, "/t/*[::a > 1500]::b"),
    (folder + "/data.json", "/* @| count"),
    (folder + "/data.csv", "/* @| count"),
    (folder + "/data.db", "/t/* @| count"),
    (folder + "/tree", "//* @| count"),
    ("git:" + folder + "/repo", "/commits/*/tree//* @| count"),
]
go = threading.Event()
def work(target, query):
    go.wait()
    while True:
        try:
            _tolvo.open(target).values(query)
        except KeyboardInterrupt:
            pass
for n in range(64):
    threading.Thread(target=work, args=READS[n % len(READS)], daemon=True).start()
go.set()
try:
    print("started", flush=True)
    time.sleep(60)
except KeyboardInterrupt:
    print("ending", flush=True)
"""


@pytest.fixture(scope="module")
def postgres_table():
    """The URI of a PostgreSQL database whose table t holds the rows of the SQLite one."""
    server = pg_server.started_server()
    try:
        server.create_database("at_exit", "CREATE TABLE t (a integer PRIMARY KEY, b text);\n"
                                          "INSERT INTO t SELECT x, 'v' || x FROM generate_series(1, 3000) AS x;")
        yield server.url("at_exit")
    finally:
        server.stop()


@pytest.fixture(scope="module")
def six_sources(tmp_path_factory, postgres_table):
    """The folder of the files, the tree and the git repository, and the PostgreSQL database's URI."""
    folder = tmp_path_factory.mktemp("sources")
    (folder / "data.json").write_text("[" + ",".join('{"a": %d, "b": [1, 2, 3]}' % i for i in range(3000)) + "]")
    (folder / "data.csv").write_text("a,b\n" + "".join(f"{i},x{i}\n" for i in range(3000)))
    connection = sqlite3.connect(folder / "data.db")
    connection.executescript("CREATE TABLE t(a, b); WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                             "LIMIT 3000) INSERT INTO t SELECT x, 'v' || x FROM c;")
    connection.commit()
    connection.close()
    for k in range(30):
        (folder / "tree" / f"d{k}").mkdir(parents=True)
        (folder / "tree" / f"d{k}" / "f.txt").write_text("x\n" * k)
    env = {**os.environ, "GIT_CONFIG_NOSYSTEM": "1", "GIT_CONFIG_GLOBAL": os.devnull}
    repo = folder / "repo"
    subprocess.run(["git", "init", "-q", "-b", "main", str(repo)], check=True, env=env)
    for n in range(5):
        (repo / f"f{n}.txt").write_text(f"{n}\n")
        subprocess.run(["git", "-C", str(repo), "add", "."], check=True, env=env)
        subprocess.run(["git", "-C", str(repo), "-c", "user.name=A", "-c", "user.email=a@example.org", "commit",
                        "-qm", f"c{n}"], check=True, env=env)
    return str(folder), postgres_table


def test_daemon_threads_inside_calls_end_with_the_program(six_sources):
    for _ in range(8):
        status, out, err = interrupted_once_started(AT_EXIT, *six_sources)
        assert status == 0 and out == "ending\n", (status, err[-3000:])


# The kernel hands a SIGINT sent to the process to any thread that takes it, and a busy one may get
# it while the main thread sleeps: the main thread must still be woken at once. Here the signal is
# sent to the other thread itself, as the kernel may choose. A main thread that blocked SIGINT
# (a host waiting for it elsewhere) keeps it blocked: the signal is handled where it landed, and the
# main thread sees it once its sleep ends. A child forked after the module's first call does the
# same with its own main thread, the one that forked.
HANDED_ELSEWHERE = """
import os, signal, sys, threading, time
import _tolvo
first_call_on_main, main_blocks = sys.argv[1] == "main", sys.argv[2] == "blocks"
if sys.argv[3] == "forked":
    _tolvo.loads("[1, 2, 3]", "json").values("/* @| count")
    child = os.fork()
    if child != 0:
        os._exit(os.waitstatus_to_exitcode(os.waitpid(child, 0)[1]))
if main_blocks:
    signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGINT])
if first_call_on_main:
    _tolvo.loads("[1, 2, 3]", "json").values("/* @| count")
ready, stop = threading.Event(), threading.Event()
def other():
    if main_blocks:
        signal.pthread_sigmask(signal.SIG_UNBLOCK, [signal.SIGINT])
    _tolvo.loads("[1, 2, 3]", "json").values("/* @| count")
    ready.set()
    stop.wait(30)
worker = threading.Thread(target=other)
worker.start()
ready.wait()
def send():
    time.sleep(0.3)
    signal.pthread_kill(worker.ident, signal.SIGINT)
threading.Thread(target=send, daemon=True).start()
start = time.monotonic()
try:
    time.sleep(1.5 if main_blocks else 20)
    for _ in range(2):  # the interpreter looks at the signals noted on a loop's turn
        pass
    print("slept through")
except KeyboardInterrupt:
    print("interrupted after the sleep" if time.monotonic() - start >= 1.5 else "interrupted at once")
finally:
    stop.set()
"""


@pytest.mark.parametrize("process", ["started", "forked"])
@pytest.mark.parametrize("first_call", ["main", "other"])
@pytest.mark.parametrize("main_mask, expected", [("takes", "interrupted at once"),
                                                 ("blocks", "interrupted after the sleep")])
def test_a_sigint_landing_on_another_thread_reaches_the_sleeping_main_thread(process, first_call, main_mask,
                                                                              expected):
    done = subprocess.run([sys.executable, "-c", HANDED_ELSEWHERE, first_call, main_mask, process],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout == expected + "\n"


# However the run was started (`nohup`, a background job: SIGINT ignored), a process a test starts
# takes SIGINT with the interpreter's handler, so that a test's Ctrl-C becomes KeyboardInterrupt.
def test_a_process_a_test_starts_takes_ctrl_c():
    done = subprocess.run([sys.executable, "-c", "import signal\n"
                           "print(signal.getsignal(signal.SIGINT) is signal.default_int_handler)"],
                          capture_output=True, text=True, check=True)
    assert done.stdout == "True\n"
