# Files that another program is writing while they are read: a log appended to is read up to the
# size it had when its read began, every time; a file just written or stamped on a whole second is
# read without a wait that only a file system of whole seconds would need. (Files cut short or
# rewritten while they are read: test_file_changes.py.)
import os
import subprocess
import sys
import time

import pytest

import _tolvo

# A writer that appends a line to the file every 5 ms, each line in one write, until killed.
APPENDER = """
import sys, time
path, line = sys.argv[1], sys.argv[2]
with open(path, "a") as out:
    print("ready", flush=True)
    while True:
        out.write(line)
        out.flush()
        time.sleep(0.005)
"""

LOGS = {
    "lines": ("app.log", 'GET /index.html 200\n', lambda path: _tolvo.open("lines:" + path).values("/* @| count")),
    "JSON Lines opened": ("app.jsonl", '{"status": 200, "path": "/index.html"}\n',
                          lambda path: _tolvo.open(path).values("/* @| count")),
    "JSON Lines loaded": ("app.jsonl", '{"status": 200, "path": "/index.html"}\n',
                          lambda path: _tolvo.load(path).values("/* @| count")),
    "CSV": ("app.csv", "200,/index.html\n", lambda path: _tolvo.open(path).values("/* @| count")),
}


@pytest.mark.parametrize("kind", list(LOGS))
def test_a_log_appended_to_is_read_whole_up_to_its_size_at_the_start(tmp_path, kind):
    name, line, count = LOGS[kind]
    path = str(tmp_path / name)
    first = 20_000
    with open(path, "w") as out:
        if kind == "CSV":
            out.write("status,path\n")
        out.write(line * first)
    writer = subprocess.Popen([sys.executable, "-c", APPENDER, path, line], stdout=subprocess.PIPE, text=True)
    try:
        assert writer.stdout.readline() == "ready\n"
        counts = [count(path)[0] for _ in range(150)]
    finally:
        writer.kill()
        writer.wait()
    # Every read whole (no error), each seeing at least what the one before it saw.
    assert counts[0] >= first and counts == sorted(counts), counts
    assert counts[-1] > counts[0], counts


def median_seconds(call, times=21):
    spans = []
    for _ in range(times):
        began = time.monotonic()
        call()
        spans.append(time.monotonic() - began)
    return sorted(spans)[times // 2]


# A file written just before its read (a small one), and a large file stamped on the current whole
# second (as tar, unzip or `touch -d @N` stamp it, on a file system that keeps nanoseconds): the
# read needs no wait for a write that could still be under way, which took 20 ms for the first and
# up to two seconds for the second. Medians, well above what the read itself takes.
def test_a_small_file_just_written_is_read_without_waiting(tmp_path):
    path = tmp_path / "small.json"

    def write_then_read():
        path.write_text('{"a": [1, 2, 3]}')
        assert _tolvo.load(str(path)).values("/a/*::") == [1, 2, 3]

    assert median_seconds(write_then_read) < 0.01


@pytest.mark.parametrize("size", [200_000, 2_000_000])
def test_a_file_stamped_on_a_whole_second_is_read_without_waiting_a_second(tmp_path, size):
    path = tmp_path / "rows.json"
    path.write_text("[" + ",".join(["1"] * (size // 2)) + "]")

    def stamp_then_read():
        subprocess.run(["touch", "-d", f"@{int(time.time())}", str(path)], check=True)
        assert _tolvo.load(str(path)).values("/* @| count") == [size // 2]

    assert median_seconds(stamp_then_read, 7) < 0.4
