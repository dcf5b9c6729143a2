# Hostile inputs through the Python interface: each must end as a Python
# exception with a message that says what went wrong, never as a crash.
import pytest

import _tolvo
from conftest import FIXTURES

DEEP = 200_000
PARENS = 1_000_000
BILLION_LAUGHS = "a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n" + "".join(
    f"{c}: &{c} [" + ", ".join([f"*{p}"] * 10) + "]\n" for p, c in zip("abcdefgh", "bcdefghi"))


def doc():
    return _tolvo.loads('{"a": [1]}', "json")


@pytest.mark.parametrize("label, call, exc, fragment", [
    # nesting past the readers' limit
    ("json arrays", lambda: _tolvo.loads("[" * DEEP + "]" * DEEP, "json"), ValueError,
     "parsing JSON: recursion limit exceeded at line 1 column 128"),
    ("json objects", lambda: _tolvo.loads('{"a":' * DEEP + "1" + "}" * DEEP, "json"), ValueError,
     "parsing JSON: recursion limit exceeded"),
    ("json2 unclosed", lambda: _tolvo.loads("[" * DEEP, "json2"), ValueError,
     "parsing JSON: recursion limit exceeded"),
    ("jsonl", lambda: _tolvo.loads("[" * DEEP + "\n", "jsonl"), ValueError,
     "parsing JSONL: recursion limit exceeded"),
    ("run json", lambda: _tolvo.run("^", "[" * DEEP + "]" * DEEP, "json"), ValueError,
     "parsing JSON: recursion limit exceeded"),
    ("yaml flow", lambda: _tolvo.loads("[" * DEEP + "]" * DEEP, "yaml"), ValueError,
     "parsing YAML: recursion limit exceeded"),
    ("yaml block", lambda: _tolvo.loads("".join(" " * i + "- \n" for i in range(3000)), "yaml"), ValueError,
     "parsing YAML: recursion limit exceeded"),
    # aliases of aliases, each ten times the last
    ("yaml billion laughs", lambda: _tolvo.loads(BILLION_LAUGHS, "yaml"), ValueError,
     "parsing YAML: aliases expand to more than 1000000 nodes"),
    ("toml arrays", lambda: _tolvo.loads("a = " + "[" * DEEP + "]" * DEEP, "toml"), ValueError,
     "parsing TOML: recursion limit exceeded"),
    ("toml inline tables", lambda: _tolvo.loads("a = " + "{b=" * DEEP + "1" + "}" * DEEP, "toml"), ValueError,
     "parsing TOML: recursion limit exceeded"),
    # deeply nested queries
    ("a million parentheses", lambda: _tolvo.run("(" * PARENS + "^" + ")" * PARENS, "{}", "json"), ValueError,
     "parse error: query nested more than 64 levels deep (at character 32)"),
    ("unclosed parentheses", lambda: _tolvo.run("(" * PARENS, "{}", "json"), ValueError,
     "query nested more than 64 levels deep"),
    ("nodes parentheses", lambda: doc().nodes("(" * PARENS + "^" + ")" * PARENS), ValueError,
     "query nested more than 64 levels deep"),
    ("plan parentheses", lambda: doc().plan("(" * PARENS + "^" + ")" * PARENS), ValueError,
     "query nested more than 64 levels deep"),
    ("long || chain in a predicate", lambda: _tolvo.run("/*[" + " || ".join(["::a == 1"] * DEEP) + "]", "{}", "json"),
     ValueError, "query nested more than 64 levels deep"),
    ("open brackets", lambda: _tolvo.run("/a" + "[" * 100_000, "{}", "json"), ValueError,
     "parse error: expected a value or path in a predicate"),
    # huge numbers
    ("json 1e999999", lambda: _tolvo.run("^::a", '{"a": 1e999999}', "json"), ValueError,
     "parsing JSON: number out of range at line 1 column 14"),
    ("json -1e999999", lambda: _tolvo.loads('{"a": -1e999999}', "json"), ValueError,
     "parsing JSON: number out of range"),
    ("json 400 digits", lambda: _tolvo.loads('{"a": ' + "9" * 400 + "}", "json"), ValueError,
     "parsing JSON: number out of range at line 1 column 406"),
    ("toml 1e999999", lambda: _tolvo.loads("a = 1e999999", "toml"), ValueError,
     "parsing TOML: invalid value at line 1 column 5"),
    ("toml 400 digits", lambda: _tolvo.loads("a = " + "9" * 400, "toml"), ValueError,
     "parsing TOML: invalid value"),
    # lone surrogates in str arguments cannot become UTF-8
    ("surrogate in a query", lambda: _tolvo.run("/\ud800", "{}", "json"), UnicodeEncodeError,
     "surrogates not allowed"),
    ("surrogate in an input", lambda: _tolvo.run("^", '{"a": "\udfff"}', "json"), UnicodeEncodeError,
     "surrogates not allowed"),
    ("surrogate in loads", lambda: _tolvo.loads('"\ud800"', "json"), UnicodeEncodeError,
     "surrogates not allowed"),
    ("surrogate in a format", lambda: _tolvo.run("^", "{}", "js\ud800"), UnicodeEncodeError,
     "surrogates not allowed"),
    ("surrogate in a run_file path", lambda: _tolvo.run_file("^", "/tmp/\ud800.json"), UnicodeEncodeError,
     "surrogates not allowed"),
    ("surrogate in a load path", lambda: _tolvo.load("/tmp/\ud800.json"), UnicodeEncodeError,
     "surrogates not allowed"),
    ("surrogate in nodes", lambda: doc().nodes("/\ud800"), UnicodeEncodeError, "surrogates not allowed"),
    ("surrogate in a budget", lambda: doc().nodes("^", "nodes=\ud800"), UnicodeEncodeError,
     "surrogates not allowed"),
    # NUL bytes
    ("NUL in a query", lambda: _tolvo.run("/a\0b", "{}", "json"), ValueError, "'\0'"),
    ("NUL in a json key", lambda: _tolvo.run("^", '{"a\0": 1}', "json"), ValueError,
     "parsing JSON: control character (\\u0000-\\u001F) found while parsing a string"),
    ("NUL after json", lambda: _tolvo.loads('{"a": 1}\0', "json"), ValueError,
     "parsing JSON: trailing characters at line 1 column 9"),
    ("NUL in yaml", lambda: _tolvo.loads("a: b\0c", "yaml"), ValueError,
     "parsing YAML: control characters are not allowed"),
    ("NUL in toml", lambda: _tolvo.loads('a = "b\0c"', "toml"), ValueError,
     "parsing TOML: control character in a string"),
    ("NUL in a format", lambda: _tolvo.run("^", "{}", "json\0"), ValueError, "unknown format: json\0"),
    ("NUL in a budget", lambda: doc().nodes("^", "nodes=1\0"), ValueError, "budget nodes: a count with"),
    # truncated escapes
    ('json "\\u12', lambda: _tolvo.loads('"\\u12', "json"), ValueError, "parsing JSON: EOF while parsing a string"),
    ('json "\\', lambda: _tolvo.loads('"\\', "json"), ValueError,
     "parsing JSON: EOF while parsing a string at line 1 column 2"),
    ('json "\\ud800"', lambda: _tolvo.loads('"\\ud800"', "json"), ValueError,
     "parsing JSON: unexpected end of hex escape"),
    ('yaml "\\u12', lambda: _tolvo.loads('a: "\\u12', "yaml"), ValueError,
     "parsing YAML: double-quoted scalar has invalid hex escape at line 1 column 5"),
    ('yaml "\\', lambda: _tolvo.loads('a: "\\', "yaml"), ValueError, "parsing YAML: invalid escape"),
    ('toml "\\u12', lambda: _tolvo.loads('a = "\\u12', "toml"), ValueError, "parsing TOML: invalid escape"),
    ('toml "\\', lambda: _tolvo.loads('a = "\\', "toml"), ValueError, "parsing TOML: invalid escape"),
    ('query "\\u12', lambda: _tolvo.run('/"\\u12', "{}", "json"), ValueError,
     'lex error: unterminated quoted name ("'),
    ('query "\\', lambda: _tolvo.run('/"\\', "{}", "json"), ValueError, "lex error: unterminated quoted name"),
    # empty inputs
    ("empty json", lambda: _tolvo.loads("", "json"), ValueError, "parsing JSON: EOF while parsing a value"),
    ("empty query", lambda: _tolvo.run("", "{}", "json"), ValueError, "parse error: empty query"),
    ("empty format", lambda: _tolvo.run("^", "{}", ""), ValueError, "unknown format: "),
    ("empty path", lambda: _tolvo.run_file("^", ""), ValueError, "cannot infer format from extension: "),
    # bad budget texts
    ("budget word", lambda: doc().nodes("^", "nodes=lots"), ValueError,
     "budget nodes: a count with an optional k/M/G/T or Ki/Mi/Gi/Ti unit; got 'lots'"),
    ("budget 400 digits", lambda: doc().nodes("^", "bytes=" + "9" * 400), ValueError,
     "budget bytes: a count is needed"),
    ("budget unit", lambda: doc().nodes("^", "bytes=16EiB"), ValueError, "got '16EiB'"),
    ("budget past u32", lambda: doc().nodes("^", "requests=4294967296"), ValueError,
     "budget requests: '4294967296' is beyond u32"),
    ("budget piece", lambda: doc().nodes("^", "strict=true"), ValueError,
     "budget takes nodes=N, bytes=N, requests=N and strict, comma-separated; got 'strict=true'"),
    ("budget of a million commas", lambda: doc().nodes("^", "," * PARENS + "x"), ValueError, "got 'x'"),
    ("budget in plan", lambda: doc().plan("^", "nodes=x"), ValueError, "budget nodes: "),
    ("budget not a str", lambda: doc().nodes("^", 5), TypeError,
     "argument 'budget': 'int' object is not an instance of 'str'"),
])
def test_hostile_inputs_raise(label, call, exc, fragment):
    with pytest.raises(exc) as raised:
        call()
    assert isinstance(raised.value, (ValueError, TypeError))
    assert fragment in str(raised.value)


@pytest.mark.parametrize("name, data", [
    ("bad.json", b'{"a": "\xff\xfe\x80"}'),
    ("cut.json", b'{"a": "\xc3"}'),
    ("surrogate.yaml", b"a: \xed\xa0\x80"),
    ("overlong.toml", b'a = "\xc0\xaf"'),
    # Files in other encodings: with no byte-order mark they are read as
    # strict UTF-8; their encodings need a label, which only an opened
    # target's ?encoding= carries.
    ("cafe.yaml", (FIXTURES / "encoding" / "cafe-windows-1252.txt").read_bytes()),
    ("nihongo.yaml", (FIXTURES / "encoding" / "nihongo-shift_jis.txt").read_bytes()),
])
def test_invalid_utf8_files(tmp_path, name, data):
    path = tmp_path / name
    path.write_bytes(data)
    for call in (lambda: _tolvo.load(path), lambda: _tolvo.run_file("^", path)):
        with pytest.raises(OSError) as raised:
            call()
        assert type(raised.value) is OSError
        assert str(raised.value) == "stream did not contain valid UTF-8"


def test_empty_file(tmp_path):
    path = tmp_path / "empty.json"
    path.write_bytes(b"")
    with pytest.raises(ValueError) as raised:
        _tolvo.load(path)
    assert str(raised.value) == "parsing JSON: EOF while parsing a value at line 1 column 0"


def test_nul_in_a_path_names_no_other_file(tmp_path):
    # The text before the NUL names a real file; it must not be the one read.
    (tmp_path / "a").write_text('{"x": 1}')
    named = str(tmp_path / "a") + "\0.json"
    for call in (lambda: _tolvo.load(named), lambda: _tolvo.run_file("^::x", named)):
        with pytest.raises(ValueError) as raised:
            call()
        assert str(raised.value) == "embedded null byte"
