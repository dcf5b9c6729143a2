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

# Each log: its file name, its line, how it is opened, and the query of its last record's text.
LOGS = {
    "lines": ("app.log", 'GET /index.html 200\n', lambda path: _tolvo.open("lines:" + path), "/*[-1]::"),
    "JSON Lines opened": ("app.jsonl", '{"status": 200, "path": "/index.html"}\n', _tolvo.open, "/*[-1]/path::"),
    "JSON Lines loaded": ("app.jsonl", '{"status": 200, "path": "/index.html"}\n', _tolvo.load, "/*[-1]/path::"),
    "CSV": ("app.csv", "200,/index.html\n", _tolvo.open, "/*[-1]::path"),
    "CSV loaded": ("app.csv", "200,/index.html\n", _tolvo.load, "/*[-1]::path"),
}


def count_of(opening, path):
    return opening(path).values("/* @| count")[0]


def write_log(path, kind, lines):
    with open(path, "w") as out:
        if kind.startswith("CSV"):
            out.write("status,path\n")
        out.write(LOGS[kind][1] * lines)


@pytest.mark.parametrize("kind", list(LOGS))
def test_a_log_appended_to_is_read_whole_up_to_its_size_at_the_start(tmp_path, kind):
    name, line, opening, _ = LOGS[kind]
    path = str(tmp_path / name)
    first = 20_000
    write_log(path, kind, first)
    writer = subprocess.Popen([sys.executable, "-c", APPENDER, path, line], stdout=subprocess.PIPE, text=True)
    try:
        assert writer.stdout.readline() == "ready\n"
        counts = [count_of(opening, path) for _ in range(150)]
    finally:
        writer.kill()
        writer.wait()
    # Every read whole (no error), each seeing at least what the one before it saw.
    assert counts[0] >= first and counts == sorted(counts), counts
    assert counts[-1] > counts[0], counts


# A writer that appends a line now and then, 30 to 100 ms apart, each line in one write, as a
# service writes its log: between two lines a log of a megabyte or more lies still long enough to
# be mapped, and a line comes while it is parsed.
NOW_AND_THEN = """
import os, random, sys, time
path, line = sys.argv[1], sys.argv[2].encode()
fd = os.open(path, os.O_WRONLY | os.O_APPEND)
print("ready", flush=True)
while True:
    time.sleep(random.uniform(0.03, 0.1))
    os.write(fd, line)
"""


# Such a log is read as it stood at some moment, every time: no read fails, each sees at least the
# lines written before the writer began and what the read before it saw, and its last record is a
# whole line.
@pytest.mark.parametrize("kind", list(LOGS))
def test_a_large_log_written_now_and_then_is_read_as_it_stood(tmp_path, kind):
    name, line, opening, last = LOGS[kind]
    path = str(tmp_path / name)
    first = (8 << 20) // len(line)
    write_log(path, kind, first)
    whole = opening(path).values(last)
    writer = subprocess.Popen([sys.executable, "-c", NOW_AND_THEN, path, line], stdout=subprocess.PIPE, text=True)
    counts = []
    try:
        assert writer.stdout.readline() == "ready\n"
        for _ in range(60):
            doc = opening(path)
            counts.append(doc.values("/* @| count")[0])
            assert doc.values(last) == whole, counts
    finally:
        writer.kill()
        writer.wait()
    assert counts[0] >= first and counts == sorted(counts), counts
    assert counts[-1] > counts[0], counts


# A writer that appends its lines in blocks of 4096 bytes, as a buffered logger does, so that the
# file's end falls inside a line nearly every time it is read. It stops at a line's end once it
# has written 32 MiB (8 s or so of writing): where the reads are slow (a sanitizer build, a busy
# machine) a writer without end would fill the disk, as each read of the grown file takes longer.
BLOCK_WRITER = """
import os, sys, time
path, line = sys.argv[1], sys.argv[2].encode()
fd = os.open(path, os.O_WRONLY | os.O_APPEND)
pending = b""
written = 0
print("ready", flush=True)
while written < 32 << 20:
    while len(pending) < 4096:
        pending += line
    os.write(fd, pending[:4096])
    pending = pending[4096:]
    written += 4096
    time.sleep(0.001)
os.write(fd, pending)
time.sleep(3600)
"""


def count_while_written(opening, path):
    """The count of a log that a writer of blocks appends to. A writer held up mid-line for the
    whole of a read (a machine busy enough) leaves a file that stood still, whose cut line is its
    end like any file's: a JSON Lines reading of it then fails, and is made again. A read that
    fails while the file grew is the reader's fault; since the writer may come back just as a read
    begins or ends, three such failures are needed to fail the test."""
    grown_failures = 0
    give_up = time.monotonic() + 60
    while True:
        before = os.path.getsize(path)
        try:
            return count_of(opening, path)
        except ValueError:
            if os.path.getsize(path) != before:
                grown_failures += 1
            if grown_failures == 3 or time.monotonic() > give_up:
                raise
            # The writer ends its last block at a line's end, so a file that stands still for good
            # is read whole: this waits only for the writer to come back.
            time.sleep(0.01)


# The line still being written at the end of a growing log is left out; the lines before it are
# read whole, each read seeing at least what the one before it saw. A file that is not growing
# keeps its last line, newline or none.
@pytest.mark.parametrize("kind", ["lines", "JSON Lines opened", "JSON Lines loaded"])
def test_the_line_still_being_written_at_a_growing_logs_end_is_left_out(tmp_path, kind):
    name, line, opening, _ = LOGS[kind]
    path = str(tmp_path / name)
    first = 20_000
    write_log(path, kind, first)
    writer = subprocess.Popen([sys.executable, "-c", BLOCK_WRITER, path, line], stdout=subprocess.PIPE, text=True)
    try:
        assert writer.stdout.readline() == "ready\n"
        counts = [count_while_written(opening, path) for _ in range(100)]
    finally:
        writer.kill()
        writer.wait()
    assert counts[0] >= first and counts == sorted(counts), counts
    assert counts[-1] > counts[0], counts
    with open(path, "rb") as log:
        written = log.read()
    written = written[:written.rfind(b"\n") + 1]
    with open(path, "wb") as out:
        out.write(written + line.rstrip("\n").encode())
    assert count_of(opening, path) == written.count(b"\n") + 1


# A file changed between two reads of one call, at the same moment every run: a preloaded shim
# lets the first read of the file take half of it, then appends to it or rewrites it longer. An
# append leaves the rows the read began with; a rewrite is never answered from the half read
# before it (the rows of both versions), only from the file as the rewrite left it. A large file
# is mapped instead, and the shim changes it when the mapping's first pages are advised (with
# SHIM_ADVICE): as the text's check brings them in, or as the reader hands back what it passed.
SHIM = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static int done;
static void *mapped_at;

static int names_target(int fd) {
    const char *target = getenv("SHIM_TARGET");
    char link[64], named[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = done || !target || fd < 0 ? -1 : readlink(link, named, sizeof named - 1);
    if (length < 0) return 0;
    named[length] = 0;
    return strcmp(named, target) == 0;
}

static void change_target(void) {
    done = 1;
    FILE *change = fopen(getenv("SHIM_CHANGE"), "rb");
    int out = open(getenv("SHIM_TARGET"), O_WRONLY | (getenv("SHIM_APPEND") ? O_APPEND : O_TRUNC));
    char block[1 << 16];
    for (size_t n; (n = fread(block, 1, sizeof block, change)) > 0;) write(out, block, n);
    fclose(change);
    close(out);
}

ssize_t read(int fd, void *buffer, size_t count) {
    static ssize_t (*real)(int, void *, size_t);
    if (!real) real = (ssize_t (*)(int, void *, size_t))dlsym(RTLD_NEXT, "read");
    struct stat info;
    if (!names_target(fd) || fstat(fd, &info) != 0 || count < (size_t)info.st_size) return real(fd, buffer, count);
    ssize_t got = real(fd, buffer, (size_t)info.st_size / 2);
    change_target();
    return got;
}

static void *mapping(const char *name, void *addr, size_t length, int prot, int flags, int fd, off_t offset) {
    void *(*real)(void *, size_t, int, int, int, off_t) =
        (void *(*)(void *, size_t, int, int, int, off_t))dlsym(RTLD_NEXT, name);
    void *at = real(addr, length, prot, flags, fd, offset);
    if (at != MAP_FAILED && !mapped_at && names_target(fd)) mapped_at = at;
    return at;
}

void *mmap(void *addr, size_t length, int prot, int flags, int fd, off_t offset) {
    return mapping("mmap", addr, length, prot, flags, fd, offset);
}

void *mmap64(void *addr, size_t length, int prot, int flags, int fd, off_t offset) {
    return mapping("mmap64", addr, length, prot, flags, fd, offset);
}

int madvise(void *addr, size_t length, int advice) {
    static int (*real)(void *, size_t, int);
    if (!real) real = (int (*)(void *, size_t, int))dlsym(RTLD_NEXT, "madvise");
    const char *on = getenv("SHIM_ADVICE");
    if (!done && on && addr == mapped_at &&
        advice == (strcmp(on, "populate") == 0 ? MADV_POPULATE_READ : MADV_DONTNEED))
        change_target();
    return real(addr, length, advice);
}
"""

CHANGED_BETWEEN = """
import os, _tolvo
try:
    doc = getattr(_tolvo, OPENING)(os.environ["SHIM_TARGET"])
    print(sorted(doc.values("/*::v @| unique")), doc.values("/* @| count")[0])
except (OSError, ValueError) as e:
    print(type(e).__name__, e)
"""


@pytest.fixture(scope="module")
def shim(tmp_path_factory):
    folder = tmp_path_factory.mktemp("shim")
    (folder / "shim.c").write_text(SHIM)
    subprocess.run(["gcc", "-shared", "-fPIC", "-O1", "-o", str(folder / "shim.so"), str(folder / "shim.c"), "-ldl"],
                   check=True)
    return str(folder / "shim.so")


# Read, a file's append is left to the next read; mapped (large, and at rest), it is found once the
# file is parsed, and the file is read again with it.
@pytest.mark.parametrize("opening", ["open", "load"])
@pytest.mark.parametrize("rows, advice, change, expected", [
    (100_000, None, "append", "['a'] 100000"),
    (100_000, None, "rewrite", "['b'] 120000"),
    (3_000_000, "populate", "append", "['a', 'b'] 3020000"),
    (3_000_000, "populate", "rewrite", "['b'] 3020000"),
    (3_000_000, "dontneed", "append", "['a', 'b'] 3020000"),
    (3_000_000, "dontneed", "rewrite", "['b'] 3020000"),
])
def test_a_file_changed_between_two_reads_of_a_call(tmp_path, shim, opening, rows, advice, change, expected):
    path = tmp_path / "rows.csv"
    path.write_text("v\n" + "a\n" * rows)
    changing = tmp_path / "change.csv"
    changing.write_text("b\n" * 20_000 if change == "append" else "v\n" + "b\n" * (rows + 20_000))
    env = dict(os.environ, SHIM_TARGET=str(path), SHIM_CHANGE=str(changing),
               LD_PRELOAD=":".join(filter(None, [os.environ.get("LD_PRELOAD"), shim])))
    if change == "append":
        env["SHIM_APPEND"] = "1"
    if advice:
        env["SHIM_ADVICE"] = advice
        os.utime(path, (LONG_AGO, LONG_AGO))
    done = subprocess.run([sys.executable, "-c", f"OPENING = {opening!r}\n" + CHANGED_BETWEEN], env=env,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == expected, done.stdout


def extra_median_seconds(call, baseline, times=21):
    """How much longer `call` takes than `baseline` at the median, the two run in turn so that
    the machine's load weighs on both alike."""
    spans, baselines = [], []
    for _ in range(times):
        for out, run in ((spans, call), (baselines, baseline)):
            began = time.monotonic()
            run()
            out.append(time.monotonic() - began)
    return sorted(spans)[times // 2] - sorted(baselines)[times // 2]


# A file written just before its read (a small one), and a large file stamped on the current whole
# second (as tar, unzip or `touch -d @N` stamp it, on a file system that keeps nanoseconds): the
# read needs no wait for a write that could still be under way, which took 20 ms for the first and
# up to two seconds for the second. Each is measured beside the same file stamped long ago, which
# no read waits for: the difference of medians stays well below the wait.
LONG_AGO = 1_500_000_000


def test_a_small_file_just_written_is_read_without_waiting(tmp_path):
    path = tmp_path / "small.json"

    def write_then_read(stamp=None):
        path.write_text('{"a": [1, 2, 3]}')
        if stamp:
            os.utime(path, (stamp, stamp))
        assert _tolvo.load(str(path)).values("/a/*::") == [1, 2, 3]

    assert extra_median_seconds(write_then_read, lambda: write_then_read(LONG_AGO)) < 0.01


@pytest.mark.parametrize("size", [200_000, 2_000_000])
def test_a_file_stamped_on_a_whole_second_is_read_without_waiting_a_second(tmp_path, size):
    path = tmp_path / "rows.json"
    path.write_text("[" + ",".join(["1"] * (size // 2)) + "]")

    def stamp_then_read(stamp=None):
        subprocess.run(["touch", "-d", f"@{stamp or int(time.time())}", str(path)], check=True)
        assert _tolvo.load(str(path)).values("/* @| count") == [size // 2]

    assert extra_median_seconds(stamp_then_read, lambda: stamp_then_read(LONG_AGO), 7) < 0.4


# A log whose size, when its read began, fell inside a line being appended (a write over a page
# boundary moves the size page by page): the read ends at that line's end, so a JSON Lines log
# reads every record begun before the read, the last one whole.
@pytest.mark.parametrize("opening", ["open", "load"])
def test_a_line_cut_by_the_size_at_the_start_is_read_to_its_end(tmp_path, shim, opening):
    path = tmp_path / "app.jsonl"
    path.write_text('{"v": "a"}\n' * 50_000 + '{"v": "a"')
    changing = tmp_path / "rest.jsonl"
    changing.write_text('}\n' + '{"v": "b"}\n' * 1_000)
    env = dict(os.environ, SHIM_TARGET=str(path), SHIM_CHANGE=str(changing), SHIM_APPEND="1",
               LD_PRELOAD=":".join(filter(None, [os.environ.get("LD_PRELOAD"), shim])))
    done = subprocess.run([sys.executable, "-c", f"OPENING = {opening!r}\n" + CHANGED_BETWEEN], env=env,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "['a'] 50001", done.stdout
