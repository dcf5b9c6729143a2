# The PDF reader library beside the module is built with it and passes the module's own
# structures: a module beside a library of another build refuses to open it, naming both
# interfaces, instead of calling it through entry points whose arguments it reads otherwise; one
# of the same build is handed the module's allocation functions. Stand-ins take the library's
# place beside a copy of the module.
import os
import re
import shutil
import subprocess
import sys

import pytest

import _tolvo

from conftest import FIXTURES
from memory_limit import LIMIT_SOURCE, SANITIZED

READERS = """
#include <stdint.h>
#include <stdlib.h>
int tolvo_pdf_read_objects(void) { abort(); }
int tolvo_pdf_read_text(void) { abort(); }
"""
ATTACH = "uint32_t tolvo_plugin_attach(const void* host) { (void)host; return 999; }\n"

CALLS = """
import sys, _tolvo
for target in (sys.argv[1], "text:" + sys.argv[1], sys.argv[1]):
    try:
        _tolvo.open(target)
        print("opened")
    except (ImportError, MemoryError) as refused:
        print(type(refused).__name__, refused)
"""


def beside_a_copy_of_the_module(folder, source, compiler):
    shutil.copy(_tolvo.__file__, folder)
    (folder / "stand_in.c").write_text(source)
    subprocess.run([*compiler, "-shared", "-fPIC", "-o", str(folder / "_tolvo_pdf.so"), str(folder / "stand_in.c")],
                   check=True)


def reading_beside(folder):
    done = subprocess.run([sys.executable, "-c", CALLS, str(FIXTURES / "pdf" / "objects.pdf")], capture_output=True,
                          text=True, env=dict(os.environ, PYTHONPATH=str(folder)), timeout=60)
    assert done.returncode == 0, done.stderr[-2000:]
    return done.stdout.splitlines()


@pytest.mark.parametrize("source, interface", [
    (READERS + ATTACH, 999),
    # A library of a build from before the check has no attach entry.
    (READERS, 0),
], ids=["another interface", "no interface"])
def test_a_library_of_another_build_is_refused(tmp_path, source, interface):
    beside_a_copy_of_the_module(tmp_path, source, ["gcc"])
    lines = reading_beside(tmp_path)
    assert len(lines) == 3 and len(set(lines)) == 1, lines
    assert re.fullmatch(rf"ImportError the shared library _tolvo_pdf\.so beside the module is of another build \(interface "
                        rf"{interface}, the module's \d+\): install the module and the libraries beside it from one "
                        rf"build", lines[0]), lines


# A library of the module's build whose reader runs out of memory through the functions it was
# handed: the failure is the module's MemoryError, with the size the library asked.
SAME_BUILD = """
#include "core/loader/plugin.h"
#include <string>
static const tolvo::AllocationFunctions* handed = nullptr;
extern "C" std::uint32_t tolvo_plugin_attach(const tolvo::PluginHost* host) {
    handed = host->allocation;
    return tolvo::kPluginInterface;
}
extern "C" bool tolvo_pdf_read_objects(const char*, std::size_t, void*, std::string*) {
    handed->single(std::size_t{1} << 62);
    return false;
}
extern "C" bool tolvo_pdf_read_text(const char*, std::size_t, void*, std::string*, bool (*)()) {
    handed->array(std::size_t{1} << 61);
    return false;
}
"""


@pytest.mark.skipif(SANITIZED, reason="the sanitizer's allocator ends the process at a size past its maximum")
def test_a_library_of_the_same_build_allocates_through_the_modules_functions(tmp_path):
    source = FIXTURES.parent.parent / "src"
    beside_a_copy_of_the_module(tmp_path, SAME_BUILD, ["g++", "-std=c++2b", "-x", "c++", "-I", str(source)])
    assert reading_beside(tmp_path) == [
        "MemoryError out of memory in the reader of pdf: an allocation of 4,611,686,018,427,387,904 bytes "
        "(4294967296.0 GiB) failed",
        "MemoryError out of memory: an allocation of 2,305,843,009,213,693,952 bytes (2147483648.0 GiB) failed",
        "MemoryError out of memory in the reader of pdf: an allocation of 4,611,686,018,427,387,904 bytes "
        "(4294967296.0 GiB) failed",
    ]


# The real library: a page whose text runs out of memory while it is read fails the read with the
# module's MemoryError, the size the library asked in it, rather than leaving the page without
# lines. One page of 200,000 lines, read under an address-space room where its text does not fit.
LARGE_PAGE = LIMIT_SOURCE + """
import sys, _tolvo
lines = b"".join(b"BT /F1 12 Tf 72 %d Td (line %d of many words here) Tj ET\\n" % (700 - (i % 40) * 16, i)
                 for i in range(200_000))
objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
           b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           b"/Resources << /Font << /F1 5 0 R >> >> >>",
           b"<< /Length %d >>\\nstream\\n" % len(lines) + lines + b"\\nendstream",
           b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
data, offsets = b"%PDF-1.4\\n", []
for number, body in enumerate(objects, 1):
    offsets.append(len(data))
    data += b"%d 0 obj\\n" % number + body + b"\\nendobj\\n"
table = len(data)
data += b"xref\\n0 %d\\n0000000000 65535 f \\n" % (len(objects) + 1) + b"".join(b"%010d 00000 n \\n" % o for o in offsets)
data += b"trailer\\n<< /Size %d /Root 1 0 R >>\\nstartxref\\n%d\\n%%%%EOF\\n" % (len(objects) + 1, table)
with open(sys.argv[1], "wb") as out:
    out.write(data)
del lines, data
print(_tolvo.open("text:" + sys.argv[1]).values("/* @| count"))
limit_memory(28)
try:
    print(_tolvo.open("text:" + sys.argv[1]).values("/* @| count"))
except MemoryError as failure:
    print(failure)
"""


@pytest.mark.skipif(SANITIZED, reason="the sanitizer's allocator, not an address-space limit, bounds its memory")
def test_a_page_that_runs_out_of_memory_fails_the_read(tmp_path):
    done = subprocess.run([sys.executable, "-c", LARGE_PAGE, str(tmp_path / "large.pdf")], capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stderr[-2000:]
    whole, limited = done.stdout.splitlines()
    assert whole != "[0]"
    assert re.fullmatch(r"out of memory( in [^:]+)?: an allocation of [\d,]+ bytes \([\d.]+ MiB\) failed", limited), \
        limited
