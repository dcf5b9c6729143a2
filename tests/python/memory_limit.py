"""Memory limits for the children of the memory-bound tests, with and without the sanitizer.

A child limits its own address space to what it holds once the module is loaded, plus the room
its case may take. Under the address sanitizer (its runtime preloaded) the shadow memory makes an
address-space limit meaningless, so the sanitizer's allocator holds the limit instead, set in the
child's environment: an allocation larger than the room fails, and a resident size past the
child's usual size plus the room ends it with a report. Either way a case that takes more memory
than its bounds allow fails its test.
"""
import functools
import os
import subprocess
import sys

SANITIZED = "asan" in os.environ.get("LD_PRELOAD", "")

# Freed memory the sanitizer holds back to catch late uses; it counts in the resident size.
QUARANTINE_MIB = 64

# `limit_memory(room_mib)` for a child's code, called once the module has been used.
LIMIT_SOURCE = """
def limit_memory(room_mib):
    import os, resource
    if "asan" in os.environ.get("LD_PRELOAD", ""):
        return  # the sanitizer's allocator holds the limit, from the environment
    with open("/proc/self/status") as status:
        size_kib = next(int(line.split()[1]) for line in status if line.startswith("VmSize:"))
    room = size_kib * 1024 + room_mib * 2**20
    resource.setrlimit(resource.RLIMIT_AS, (room, room))
"""


@functools.cache
def usual_resident_mib():
    """A child's resident size once the module has run a query, under the sanitizer."""
    probe = ("import _tolvo\n_tolvo.loads('x', 'text')\n"
             "print(next(int(l.split()[1]) for l in open('/proc/self/status') if l.startswith('VmRSS:')))")
    done = subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True, check=True)
    return int(done.stdout) // 1024


def child_env(room_mib, env=None):
    """The environment of a child that may take `room_mib` more: `env` (the caller's own when
    none), and under the sanitizer its runtime and its allocator's limits. The sanitizer's
    bookkeeping (redzones, shadow) makes a case's resident size up to about twice what it holds."""
    env = dict(os.environ if env is None else env)
    if SANITIZED:
        limits = ["allocator_may_return_null=1", f"max_allocation_size_mb={room_mib}",
                  f"quarantine_size_mb={QUARANTINE_MIB}",
                  f"hard_rss_limit_mb={usual_resident_mib() + 2 * room_mib + QUARANTINE_MIB}"]
        options = [o for o in [os.environ.get("ASAN_OPTIONS", "")] if o]
        env.update(LD_PRELOAD=os.environ["LD_PRELOAD"], ASAN_OPTIONS=":".join(options + limits))
    return env


OPEN_SOURCE = LIMIT_SOURCE + """
import sys
import _tolvo
_tolvo.loads("x", "text")
limit_memory(int(sys.argv[1]))
for path in sys.argv[3:]:
    try:
        doc = _tolvo.open("text:" + path)
        print("opened", len(doc.nodes("//*")) if sys.argv[2] == "count" else "")
    except ValueError as error:
        print(str(error).replace("\\n", " "))
"""


def open_limited(tmp_path, cases, room_mib=400, count=False):
    """Each case (file name to bytes) opened through `text:` in one child under a memory limit:
    a line per case, its error or "opened" (with the number of its nodes when `count`)."""
    for name, data in cases.items():
        (tmp_path / name).write_bytes(data)
    run = subprocess.run([sys.executable, "-c", OPEN_SOURCE, str(room_mib), "count" if count else "-"] +
                         [str(tmp_path / n) for n in cases],
                         capture_output=True, text=True, timeout=120, env=child_env(room_mib))
    assert run.returncode == 0, run.stderr[-2000:]
    lines = run.stdout.splitlines()
    assert len(lines) == len(cases)
    return lines
