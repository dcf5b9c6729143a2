"""Builds `_tolvo` with the project's CMake build for pip and `pip wheel`.

The extension is declared with no sources: `build_ext` below configures the
CMake tree of `make build` (./build, so a tree already built is reused),
builds the module target alone (with the libraries it opens from beside
itself, _tolvo_*.so) and copies them and the module's type stub into the
wheel. The wheel is tagged for the
stable ABI of Python 3.11, as the module is compiled against it.
"""
import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent
STUB = ROOT / "src" / "python" / "stub"


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        tree = ROOT / "build"
        # The interpreter behind a venv, not the venv's own: the tree is shared
        # with `make build`, and a venv that pip builds in may be gone tomorrow.
        python = getattr(sys, "_base_executable", sys.executable)
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(tree), "-G", "Ninja",
                        f"-DPython3_EXECUTABLE={python}"],
                       check=True)
        jobs = os.environ.get("TOLVO_JOBS", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(tree), "--target", "_tolvo", "-j", jobs], check=True)
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(tree / "python" / "_tolvo.abi3.so", target)
        # The module opens them from its own folder when a source first needs one.
        for library in (tree / "python").glob("_tolvo_*.so"):
            shutil.copyfile(library, target.parent / library.name)
        # Beside the module for editors that look there; as the stub-only
        # package `_tolvo-stubs` for mypy, which reads installed stubs of a
        # single-module distribution only in that form.
        shutil.copyfile(STUB / "_tolvo.pyi", target.parent / "_tolvo.pyi")
        (target.parent / "_tolvo-stubs").mkdir(exist_ok=True)
        shutil.copyfile(STUB / "_tolvo.pyi", target.parent / "_tolvo-stubs" / "__init__.pyi")


setup(
    ext_modules=[Extension("_tolvo", sources=[], py_limited_api=True)],
    cmdclass={"build_ext": CMakeBuild},
    options={"bdist_wheel": {"py_limited_api": "cp311"},
             "build": {"build_base": "build/setuptools"}},
)
