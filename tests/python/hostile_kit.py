"""Runs a call in a child process under an address-space and a processor-time limit, so a case that
would take gigabytes or minutes fails its test instead of stalling the run.

A table row is a `Row`: a generator that writes the hostile input under a scratch folder and returns
the target text, the call made on it in the child, the text its outcome must hold, and the limits.
`check(row, folder)` runs one row; `child`, `finish` and `run_limited` run any body of code."""
import json
import subprocess
import sys
import textwrap
from typing import Callable, NamedTuple

from memory_limit import LIMIT_SOURCE, SANITIZED, child_env

PRELUDE = LIMIT_SOURCE + """
import json, os, resource, signal, sys
import _tolvo

def limit(memory_mib, cpu_seconds):
    # The loader gives a module its thread-local data on first use, and gives up the process when
    # it finds no memory for it: a few first queries take it before the limit.
    _tolvo.run('/*[::t == (/a/)] @| window(0..) @| sort', '[{"t": "a"}]', "json")
    limit_memory(memory_mib)
    resource.setrlimit(resource.RLIMIT_CPU, (cpu_seconds, cpu_seconds))
"""


def child(body, memory_mib, cpu_seconds, setup=""):
    """Starts the body after the setup, under the limits; stdout and stderr are pipes of text."""
    code = PRELUDE + textwrap.dedent(setup) + f"limit({memory_mib}, {cpu_seconds})\n" + textwrap.dedent(body)
    return subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, env=child_env(memory_mib))


def finish(process, wall_seconds=None):
    """The lines the child printed; fails when it ends otherwise than normally or outlives the wall
    time (a child asleep uses no processor time)."""
    try:
        out, err = process.communicate(timeout=wall_seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise AssertionError(f"child still running after {wall_seconds} s")
    assert process.returncode == 0, f"child ended with {process.returncode}: {err[-2000:]}"
    return out.splitlines()


def run_limited(body, memory_mib=200, cpu_seconds=20, setup=""):
    return finish(child(body, memory_mib, cpu_seconds, setup), wall_seconds=cpu_seconds * 4 + 30)


class Row(NamedTuple):
    label: str
    make: Callable  # (folder: pathlib.Path) -> the target text the call reads
    call: str  # an expression over `target` and `_tolvo`, evaluated in the child
    expected: str  # text the outcome holds: the answer's repr, or "ValueError: " and the message;
    # "{target}" in it stands for the target text
    seconds: int = 5  # processor-time limit
    mebibytes: int = 300  # address-space room above the child's own


OUTCOME = """
try:
    answer = repr(eval(CALL))
except Exception as e:
    answer = type(e).__name__ + ": " + str(e)
print(json.dumps(answer))
"""


def outcome(row, target):
    """The row's outcome as one text: the repr of the call's value, or the exception's type and message."""
    setup = f"target = {target!r}\nCALL = {row.call!r}\n"
    lines = finish(child(OUTCOME, row.mebibytes, row.seconds, setup), wall_seconds=row.seconds * 4 + 30)
    return json.loads(lines[-1])


def check(row, folder):
    """Makes the row's input under the folder, runs its call and checks the outcome."""
    target = row.make(folder)
    got = outcome(row, target)
    assert row.expected.replace("{target}", target) in got, f"{row.label}: {got[:2000]}"
