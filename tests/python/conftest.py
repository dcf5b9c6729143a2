import pathlib
import shutil
import signal
import subprocess
import sys

import pytest

FIXTURES = pathlib.Path(__file__).resolve().parent.parent / "fixtures"

# A run started with SIGINT ignored (a background job, `nohup`, a runner that starts its jobs so)
# hands that on to every process it starts, and the interpreter of each keeps it ignored instead
# of installing its own handler: a SIGINT a test sends would never become KeyboardInterrupt. The
# session takes the interpreter's handler back, and the processes it starts from then on, whose
# handled signals go back to their default action when they start, install their own.
if signal.getsignal(signal.SIGINT) == signal.SIG_IGN:
    signal.signal(signal.SIGINT, signal.default_int_handler)


def build_sqlite(path, sql):
    """An SQLite file made by the sqlite3 program from `sql`; its path, as a text."""
    sqlite3 = shutil.which("sqlite3")
    # The fixtures need the program: without it the tests fail rather than pass unseen.
    assert sqlite3, "the sqlite3 program builds the fixtures (apt-get install sqlite3)"
    subprocess.run([sqlite3, str(path)], input=sql, text=True, check=True)
    return str(path)


# A passed test's own temporary folder goes once the test ends: several tests write files of
# hundreds of megabytes, and pytest keeps every folder of its last three runs, which on a machine
# short of disk fills it partway through the run (or fills it for the next run). A failed test's
# folder stays, to be looked at.
@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    if outcome.get_result().failed:
        item.tolvo_failed = True


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_teardown(item, nextitem):
    yield
    path = getattr(item, "funcargs", {}).get("tmp_path")
    if path is None:
        return
    if getattr(item, "tolvo_failed", False):
        KEPT_FOLDERS.add(pathlib.Path(path))
    else:
        shutil.rmtree(path, ignore_errors=True)


# Folders a module's or the session's fixtures made (servers' data, large generated files) go
# when the session ends, after those fixtures are torn down; a failed test's own folder stays.
KEPT_FOLDERS = set()


def pytest_sessionfinish(session):
    factory = getattr(session.config, "_tmp_path_factory", None)
    base = getattr(factory, "_basetemp", None)
    if base is None or not base.is_dir():
        return
    for child in base.iterdir():
        # Under pytest-xdist each worker's folder is its own, cleared by that worker.
        if child in KEPT_FOLDERS or child.is_symlink() or child.name.startswith("popen-gw"):
            continue
        shutil.rmtree(child, ignore_errors=True)


def run_refusal(query, text, fmt):
    """The message of the ValueError that `run` raises for the query over the text."""
    import _tolvo
    with pytest.raises(ValueError) as raised:
        _tolvo.run(query, text, fmt)
    return str(raised.value)


MYPY_SCRIPT = '''
import _tolvo
doc = _tolvo.loads("{}", "json")
lines: list[str] = _tolvo.run("/", "{}", "json")
rows, text, html = doc.table("/ @| table")
q = _tolvo.Quantity(1.0, "m")
reveal_type(q.written)
bad: int = doc.format
'''


def check_with_mypy(tmp_path, args, env):
    """Type-checks a script that uses the module: mypy must find the stub, pass the good
    lines and catch the one bad assignment. Fails when mypy is not installed."""
    assert subprocess.run([sys.executable, "-c", "import mypy"], capture_output=True).returncode == 0, \
        "mypy is needed (scripts/install-deps.sh installs python3-mypy)"
    script = tmp_path / "use.py"
    script.write_text(MYPY_SCRIPT, encoding="utf-8")
    done = subprocess.run(
        [sys.executable, "-m", "mypy", "--no-incremental", "--cache-dir", str(tmp_path / "cache"),
         *args, str(script)],
        capture_output=True, text=True, cwd=tmp_path, env={"PATH": "/usr/bin"} | env)
    out = done.stdout
    assert 'Revealed type is "Union[builtins.str, None]"' in out, out
    assert 'Incompatible types in assignment (expression has type "str", variable has type "int")' in out, out
    assert out.count("error:") == 1, out
