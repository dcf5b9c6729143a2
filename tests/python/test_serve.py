import datetime
import gc
import os
import sys
import time

import pytest

import _tolvo
from conftest import FIXTURES

CHILD = FIXTURES / "serve_child.py"


def serve(mode, *options):
    return _tolvo.open(" ".join(["serve:" + sys.executable, str(CHILD), mode, *options]))


def reaped(pid):
    """True when the process is no child of ours any more (waited for, so no zombie)."""
    try:
        os.waitpid(pid, os.WNOHANG)
    except ChildProcessError:
        return True
    return False


@pytest.mark.parametrize("mode", ["serve", "musp", "musp-nok"])
def test_json_and_frames_answer_alike(mode):
    doc = serve(mode)
    assert doc.format == "serve"
    assert doc.nodes("/hosts/*") == ["/hosts/web", "/hosts/db"]
    assert doc.values("/hosts/*::port") == [80, 5432]
    assert doc.values("/hosts/web::tags") == [["a", "b\nc", [True]]]
    assert doc.values("/hosts/web::big") == [18446744073709551615.0]
    assert doc.values("/hosts/*<host> @| count") == [2]
    assert doc.nodes("/hosts/web->peer") == ["/hosts/db"]


def test_typed_values_reach_python():
    doc = serve("serve")
    [seen] = doc.values("/hosts/web::seen")
    [uptime] = doc.values("/hosts/web::uptime")
    [load] = doc.values("/hosts/web::load")
    assert seen == datetime.datetime(2023, 11, 14, 23, 13, 20, 250000,
                                     tzinfo=datetime.timezone(datetime.timedelta(minutes=60)))
    assert uptime == datetime.timedelta(seconds=90, microseconds=500000)
    assert (load.magnitude, load.unit, load.written) == (1500.0, "m", "1.5 km")


def test_ids_of_the_wrong_kind_are_no_nodes():
    # The child answers the children of /mixed with [3, -1, 2.0, "4", 5].
    assert serve("serve").nodes("/mixed/*") == ["/hosts/web", "/mixed/extra"]


def test_a_repeated_request_reaches_the_child_once(tmp_path):
    log = tmp_path / "requests"
    doc = serve("serve", f"log={log}")
    for _ in range(3):
        assert doc.values("/meta::version") == [3]
    lines = log.read_text().splitlines()
    assert lines[0] == '{"op":"hello","typed":true}'
    assert len(lines) == len(set(lines))


@pytest.mark.parametrize("mode, message", [
    ("float1", 'spawning served adapter: serve: handshake failed (no {"serve":1})'),
    ("string1", 'spawning served adapter: serve: handshake failed (no {"serve":1})'),
    ("noserve", 'spawning served adapter: serve: handshake failed (no {"serve":1})'),
    ("error", "spawning served adapter: serve: nope"),
    ("quiet", "spawning served adapter: serve: server closed the stream"),
    ("musp-error", "spawning served adapter: serve: no frames today"),
])
def test_failed_openings(tmp_path, mode, message):
    pid_file = tmp_path / "pid"
    with pytest.raises(ValueError) as raised:
        serve(mode, f"pid={pid_file}")
    assert str(raised.value) == message
    assert reaped(int(pid_file.read_text()))


@pytest.mark.parametrize("target", ["serve:", "serve:   "])
def test_a_blank_command_starts_nothing(target):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    assert str(raised.value) == \
        "spawning served adapter: serve: no program to run: write serve: and the program with its arguments"


# The shell ends at once: the hello finds either its input closed or its output ended.
@pytest.mark.parametrize("command", ["/no/such/program", "prog 'a", "exit 3"])
def test_a_shell_that_runs_no_server(command):
    with pytest.raises(ValueError) as raised:
        _tolvo.open("serve:" + command)
    assert str(raised.value) in ("spawning served adapter: serve: server closed the stream",
                                 "spawning served adapter: serve: Broken pipe (os error 32)")


def running(pid):
    """True while the process runs (a zombie left to another parent has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def ends(pid):
    """True once the process has ended, within a few seconds."""
    for _ in range(100):
        if not running(pid):
            return True
        time.sleep(0.05)
    return False


@pytest.mark.parametrize("line", [
    "{py} {child} serve | cat",
    "cd {folder} && {py} ./serve_child.py serve",
    "mode=serve; {py} {child} \"$mode\" 2>/dev/null",
    "{py} {child} 'ser'\"ve\" </dev/stdin",
])
def test_the_command_is_a_shell_line(monkeypatch, line):
    # The shell is sh, whatever the user's login shell is.
    monkeypatch.setenv("SHELL", "/no/such/shell")
    doc = _tolvo.open("serve:" + line.format(py=sys.executable, child=CHILD, folder=CHILD.parent))
    assert doc.nodes("/hosts/*") == ["/hosts/web", "/hosts/db"]
    pid = doc.values("/meta::pid")[0]
    assert running(pid)
    del doc
    gc.collect()
    assert ends(pid)


@pytest.mark.parametrize("mode, query, message", [
    ("die", "/*", "refused: serve: server closed the stream"),
    ("garbage", "/*", "refused: serve: bad message: "),
])
def test_a_broken_child_fails_the_run(mode, query, message):
    doc = serve(mode)
    with pytest.raises(ValueError) as raised:
        doc.nodes(query)
    assert str(raised.value).startswith(message)
    # The adapter has ended: a request never answered before fails at once, one answered still reads.
    with pytest.raises(ValueError, match="refused: serve: "):
        doc.values("/meta::version")


def test_a_dropped_document_leaves_no_child():
    # The program runs under the shell, the one child of ours, which is waited for.
    doc = serve("serve")
    pid, shell = doc.values("/meta::pid")[0], doc.values("/meta::ppid")[0]
    assert running(pid) and not reaped(shell)
    del doc
    gc.collect()
    assert reaped(shell) and ends(pid)


def test_a_forked_copy_leaves_the_child_alone():
    doc = serve("serve")
    forked = os.fork()
    if forked == 0:
        del doc
        gc.collect()
        os._exit(0)
    os.waitpid(forked, 0)
    assert doc.values("/meta::version") == [3]


def test_no_descriptor_reaches_a_child():
    # The second child would hold the first one's pipes if they were inherited.
    first = serve("serve")
    second = serve("serve")
    assert first.values("/meta::pipes") == [[]]
    assert second.values("/meta::pipes") == [[]]


def test_hostile_times_take_their_fallbacks():
    seen = serve("hostile").values("/hosts/web::seen")[0]
    assert seen == datetime.datetime(1970, 1, 1, 0, 0, 5, tzinfo=datetime.timezone.utc)


def test_a_source_id_past_56_bits_fails_a_mount(tmp_path):
    (tmp_path / "a.json").write_text('{"x": 1}')
    doc = _tolvo.mount([f"serve:{sys.executable} {CHILD} big", str(tmp_path / "a.json")])
    with pytest.raises(ValueError) as raised:
        doc.nodes("/serve_child/*")
    assert str(raised.value) == ("refused: mount: source 'serve_child' gave the node id 72057594037927936, "
                                 "which does not fit in the 56 bits a mounted source's ids must fit in")
    assert doc.nodes("/a/x") == ["/a/x"]
