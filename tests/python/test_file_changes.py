# A file that another program shortens or rewrites while it is read: the read fails with a clear
# error naming the file, or answers from one whole state of the file, and the process goes on.
# Each row runs in a child Python (the fault it guards against stopped the process with SIGBUS):
# the child reads the file over and over while a process of its own changes it once.
import json
import os
import signal
import subprocess
import sys

import pytest

from hostile_kit import SANITIZED, child, finish

# Ten megabytes of records, a few non-ASCII letters in every one; `count` of them is the answer.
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
n = 1
while True:
    content = ({make}).encode()
    if len(content) >= 10 << 20:
        break
    n *= 2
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


@pytest.mark.parametrize("change", list(CHANGES))
@pytest.mark.parametrize("call", list(CALLS))
@pytest.mark.parametrize("kind", list(MAKERS))
def test_a_file_changed_while_it_is_read(tmp_path, kind, call, change):
    name, query, make = MAKERS[kind]
    path = str(tmp_path / name)
    setup = f"path = {path!r}\nQUERY = {query!r}\nCALL = {CALLS[call]!r}\n"
    lines = finish(child(BODY.format(make=make, change=CHANGES[change]), 1500, 60, setup), wall_seconds=120)
    empty, first, last, seen = json.loads(lines[-1])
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
