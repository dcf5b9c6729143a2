# A library of the host's with a mapping of its own, which recovers from the SIGBUS of a page its
# file lost: by siglongjmp out of its handler, or by mapping a zeroed page over the lost one and
# returning. Its recoveries go on working however its handler and the module's come to stand,
# with module calls that map large files between its faults; the module's own reads answer all
# the while. Each row runs in a child process (a recovery that went wrong ends it with SIGBUS).
import subprocess
import sys
import textwrap

import pytest

from hostile_kit import finish

LIBRARY = r"""
#define _GNU_SOURCE
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

static struct sigaction before;
static sigjmp_buf recovery;
static volatile sig_atomic_t armed;
static char *region;
static size_t region_size;
static int by_jump;

static void pass_on(int signal, siginfo_t *info, void *context) {
    if (before.sa_flags & SA_SIGINFO) {
        before.sa_sigaction(signal, info, context);
    } else if (before.sa_handler == SIG_DFL || before.sa_handler == SIG_IGN) {
        sigaction(signal, &before, 0);
    } else {
        before.sa_handler(signal);
    }
}

static void on_bus_error(int signal, siginfo_t *info, void *context) {
    char *at = info->si_addr;
    if (region && at >= region && at < region + region_size) {
        if (by_jump && armed) siglongjmp(recovery, 1);
        if (!by_jump) {
            uintptr_t page = (uintptr_t)at & ~(uintptr_t)(getpagesize() - 1);
            if (mmap((void *)page, getpagesize(), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
                MAP_FAILED)
                return;
        }
    }
    pass_on(signal, info, context);
}

int install(int jump) {
    by_jump = jump;
    struct sigaction action = {0};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, &before);
}

/* Maps two pages of the file, at the same address every time, cuts the file to nothing and reads
   the second page: 1 when the fault was recovered from. */
int lose_a_page(const char *path) {
    long page = getpagesize();
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, 2 * page) != 0) return -1;
    char *mapped = mmap(region, 2 * page, PROT_READ, MAP_SHARED | (region ? MAP_FIXED : 0), fd, 0);
    if (mapped == MAP_FAILED) return -2;
    region = mapped;
    region_size = 2 * page;
    if (ftruncate(fd, 0) != 0) return -3;
    close(fd);
    volatile char seen = 1;
    if (by_jump) {
        if (sigsetjmp(recovery, 1) == 0) {
            armed = 1;
            seen = mapped[page];
            armed = 0;
            return -4;
        }
        armed = 0;
        return 1;
    }
    seen = mapped[page];
    return seen == 0 ? 1 : -5;
}
"""

BODY = """
import ctypes, os, _tolvo
big = os.path.join(folder, "rows.json")
with open(big, "w") as out:
    out.write("[" + ",".join(["1"] * 1_000_000) + "]")
lib = ctypes.CDLL(library)
lib.lose_a_page.argtypes = [ctypes.c_char_p]
own = os.path.join(folder, "own.bin").encode()
if library_first:
    assert lib.install(by_jump) == 0
assert _tolvo.load(big).values("/* @| count") == [1000000]
if not library_first:
    assert lib.install(by_jump) == 0
for _ in range(5):
    print(lib.lose_a_page(own), _tolvo.load(big).values("/* @| count"), flush=True)
"""


@pytest.fixture(scope="module")
def library(tmp_path_factory):
    folder = tmp_path_factory.mktemp("library")
    (folder / "recovers.c").write_text(LIBRARY)
    subprocess.run(["gcc", "-shared", "-fPIC", "-O1", "-o", str(folder / "recovers.so"), str(folder / "recovers.c")],
                   check=True)
    return str(folder / "recovers.so")


@pytest.mark.parametrize("library_first", [True, False], ids=["library first", "module first"])
@pytest.mark.parametrize("by_jump", [1, 0], ids=["siglongjmp", "page mapped over"])
def test_a_library_recovering_from_its_own_bus_errors_goes_on(tmp_path, library, by_jump, library_first):
    setup = f"folder = {str(tmp_path)!r}\nlibrary = {library!r}\nby_jump = {by_jump}\nlibrary_first = {library_first}\n"
    process = subprocess.Popen([sys.executable, "-c", setup + textwrap.dedent(BODY)], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    assert finish(process, wall_seconds=120) == ["1 [1000000]"] * 5
