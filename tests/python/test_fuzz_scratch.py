# The fuzz targets that hand their readers a path write each input to a scratch file: a target's
# process leaves none behind when it ends.
import pathlib
import subprocess

import pytest

FUZZ = pathlib.Path(__file__).resolve().parent.parent.parent / "fuzz"

PROGRAM = """
#include <cstdio>
#include "fuzz_file.h"
int main() {
    const std::string& path = tolvo_fuzz::scratch_path(".tar");
    const std::uint8_t bytes[] = {1, 2, 3};
    if (!tolvo_fuzz::write_scratch(path, bytes, sizeof bytes)) return 1;
    std::puts(path.c_str());
    return 0;
}
"""


def test_the_scratch_file_is_removed_when_the_process_ends(tmp_path):
    source = tmp_path / "scratch.cpp"
    source.write_text(PROGRAM)
    subprocess.run(["g++", "-std=c++2b", "-I", str(FUZZ), str(source), "-o", str(tmp_path / "scratch")], check=True)
    done = subprocess.run([str(tmp_path / "scratch")], capture_output=True, text=True, check=True)
    path = pathlib.Path(done.stdout.strip())
    assert path.name.startswith("tolvo_fuzz_")
    assert not path.exists()
