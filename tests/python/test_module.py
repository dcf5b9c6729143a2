import os
import subprocess
import sys

import _tolvo


def test_version():
    assert _tolvo.__version__ == "0.38.0"


def test_import_has_no_side_effects():
    # Importing must not start threads or write anything.
    code = "import threading, _tolvo; print(threading.active_count())"
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         check=True, env=env)
    assert out.stdout.strip() == "1"
    assert out.stderr == ""


def test_built_for_the_stable_abi():
    assert _tolvo.__file__.endswith(".abi3.so")
    assert _tolvo.__doc__ == ""

