# The PDF reader library beside the module is built with it and passes the module's own
# structures: a module beside a library of another build refuses to open it, naming both
# interfaces, instead of calling it through entry points whose arguments it reads otherwise. The
# stand-in library here ends the process if one of its readers is called.
import os
import re
import shutil
import subprocess
import sys

import pytest

import _tolvo

from conftest import FIXTURES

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
    except ImportError as refused:
        print(refused)
"""


@pytest.mark.parametrize("source, interface", [
    (READERS + ATTACH, 999),
    # A library of a build from before the check has no attach entry.
    (READERS, 0),
], ids=["another interface", "no interface"])
def test_a_library_of_another_build_is_refused(tmp_path, source, interface):
    shutil.copy(_tolvo.__file__, tmp_path)
    (tmp_path / "stand_in.c").write_text(source)
    subprocess.run(["gcc", "-shared", "-fPIC", "-o", str(tmp_path / "_tolvo_pdf.so"), str(tmp_path / "stand_in.c")],
                   check=True)
    done = subprocess.run([sys.executable, "-c", CALLS, str(FIXTURES / "pdf" / "objects.pdf")], capture_output=True,
                          text=True, env=dict(os.environ, PYTHONPATH=str(tmp_path)), timeout=60)
    assert done.returncode == 0, done.stderr[-2000:]
    lines = done.stdout.splitlines()
    assert len(lines) == 3 and len(set(lines)) == 1, lines
    assert re.fullmatch(rf"the shared library _tolvo_pdf\.so beside the module is of another build \(interface "
                        rf"{interface}, the module's \d+\): install the module and the libraries beside it from one "
                        rf"build", lines[0]), lines
