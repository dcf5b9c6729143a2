"""The wheel that pip builds installs into a fresh venv and imports there.

Building runs the project's CMake build inside pip, which takes minutes
when the build tree is not already up to date, so the test runs only when
TOLVO_WHEEL_TEST=1 is set (`TOLVO_WHEEL_TEST=1 make pytest`).
"""
import os
import pathlib
import subprocess
import sys

import pytest

from conftest import check_with_mypy

ROOT = pathlib.Path(__file__).resolve().parents[2]

pytestmark = pytest.mark.skipif(os.environ.get("TOLVO_WHEEL_TEST") != "1",
                                reason="builds the wheel; set TOLVO_WHEEL_TEST=1")

PDF = ROOT / "tests" / "fixtures" / "pdf" / "objects.pdf"

# A PDF is read by the library the module opens from beside itself.
USE = f'''
import _tolvo
doc = _tolvo.loads('{{"a": [1, 2]}}', "json")
pdf = _tolvo.open({str(PDF)!r})
print(_tolvo.__version__, doc.values("/a/* @| count"), pdf.values("/trailer @| count"), _tolvo.__file__)
'''


def clean_env():
    """The environment without the PYTHONPATH that points the suite at the build tree."""
    return {k: v for k, v in os.environ.items() if k != "PYTHONPATH"} | {"TOLVO_JOBS": "2"}


def pip(python, *args):
    subprocess.run([str(python), "-m", "pip", *args], check=True, capture_output=True, env=clean_env())


def imports_from(venv, python):
    """Imports the module in the venv, away from the source tree, and checks where it came from."""
    done = subprocess.run([str(python), "-c", USE], check=True, capture_output=True, text=True,
                          cwd=venv, env=clean_env())
    version, count, pdf_count, location = done.stdout.split(" ", 3)
    assert (version, count, pdf_count) == ("0.38.0", "[2]", "[1]")
    site = pathlib.Path(location.strip()).parent
    assert site.is_relative_to(venv)
    assert (site / "_tolvo_pdf.so").is_file() and (site / "_tolvo_zones.so").is_file()
    assert (site / "_tolvo.pyi").read_text(encoding="utf-8") == (
        ROOT / "src" / "python" / "stub" / "_tolvo.pyi").read_text(encoding="utf-8")


def test_wheel_installs_into_a_fresh_venv_and_imports(tmp_path):
    pip(sys.executable, "wheel", "--no-build-isolation", "--no-deps", "--no-index",
        "-w", str(tmp_path / "dist"), str(ROOT))
    wheels = list((tmp_path / "dist").glob("*.whl"))
    assert [w.name for w in wheels] == ["tolvo-0.38.0-cp311-abi3-linux_x86_64.whl"]
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", str(venv)], check=True, capture_output=True)
    pip(venv / "bin" / "python", "install", "--no-index", str(wheels[0]))
    imports_from(venv, venv / "bin" / "python")
    check_with_mypy(tmp_path, ["--python-executable", str(venv / "bin" / "python")], {})


def test_pip_install_of_the_clone_into_a_fresh_venv(tmp_path):
    """The README's command: Debian's setuptools and wheel reach the venv as system packages."""
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                   check=True, capture_output=True)
    pip(venv / "bin" / "python", "install", "--no-build-isolation", "--no-index", str(ROOT))
    imports_from(venv, venv / "bin" / "python")
