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
from memory_limit import SANITIZED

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
