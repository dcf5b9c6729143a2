import pathlib
import subprocess
import sys

FIXTURES = pathlib.Path(__file__).resolve().parent.parent / "fixtures"


def run_refusal(query, text, fmt):
    """The message of the ValueError that `run` raises for the query over the text."""
    import pytest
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
    lines and catch the one bad assignment. Skips when mypy is not installed."""
    import pytest
    if subprocess.run([sys.executable, "-c", "import mypy"], capture_output=True).returncode != 0:
        pytest.skip("mypy is not installed")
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
