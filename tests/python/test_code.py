import ast
import os
import subprocess
import sys

import pytest

import _tolvo

PY = sys.executable

SCALE = (
    "def scale(x):\n"
    '    """Return x."""\n'
    "    return x\n"
    "\n"
    "class Foo:\n"
    "    def run(self):\n"
    "        return scale(1)\n"
)


def answer(doc, query):
    """Values for a query that reads a property or closes in a command, else the nodes."""
    return doc.values(query) if "::" in query or "@|" in query else doc.nodes(query)


@pytest.fixture
def scale():
    return _tolvo.loads(SCALE, "code-python")


@pytest.mark.parametrize("query, values", [
    ("/*", ["/scale", "/Foo"]),
    ("//*", ["/scale", "/Foo", "/Foo/run", "/Foo/run/call"]),
    ("/scale::doc", ["Return x."]),
    ("/scale::signature", ["def scale(x)"]),
    ("/Foo::signature", ["class Foo"]),
    ("/scale::n-params", [1]),
    ("/scale::::lang", ["python"]),
    ("/scale::::kind", ["function_definition"]),
    ("/scale::::construct", ["function"]),
    ("/scale::::n-children", [0]),
    ("/Foo/run::n-params", [1]),
    ("/Foo/run/call::callee", ["scale"]),
    ("/Foo/run/call::doc", [None]),
    ("/scale::callee", [None]),
    ("//call->definition", ["/scale"]),
    ("/scale<-definition", ["/Foo/run/call"]),
    ("/Foo<-definition", []),
    ("//*<function> @| count", [2]),
    ("//*<call>", ["/Foo/run/call"]),
])
def test_seven_line_file(scale, query, values):
    assert answer(scale, query) == values


def test_seven_line_root(scale):
    assert scale.values("^::::end-line") == [7]
    assert scale.values("^::::kind") == [None]
    assert scale.values("^::::start-line") == [1]
    assert scale.values("^::") == [SCALE]


CALLS = SCALE + (
    "f = Foo()\n"
    "Foo.run(f)\n"
    "self.run()\n"
    "run()\n"
    "class A:\n"
    "    def init(self): pass\n"
    "class B:\n"
    "    def init(self): pass\n"
    "init()\n"
    "A.init()\n"
    "Z.init()\n"
    "get()()\n"
    "table[0]()\n"
    "nowhere()\n"
)


@pytest.mark.parametrize("callee, definitions", [
    ("Foo.run", ["/Foo/run"]),
    ("self.run", ["/Foo/run"]),
    ("run", ["/Foo/run"]),
    ("init", ["/A/init", "/B/init"]),
    ("A.init", ["/A/init"]),
    ("Z.init", ["/A/init", "/B/init"]),
    ("get()", []),
    ("table[0]", []),
    ("nowhere", []),
    ("Foo", ["/Foo"]),
])
def test_calls_link_to_the_definitions_they_name(callee, definitions):
    doc = _tolvo.loads(CALLS, "code-python")
    assert doc.nodes(f'//call[::callee = "{callee}"]->definition') == definitions


def test_backlinks_ignore_the_receiver():
    doc = _tolvo.loads(CALLS, "code-python")
    assert doc.values("/A/init<-definition::callee") == ["init", "A.init", "Z.init"]


# query, text, values: one table per language of the lowering's cases.
PYTHON = [
    ("//*[::::construct = \"function\"]::n-params", "f = lambda x, y: x + y\n", [2]),
    ("/*::::construct", "f = lambda x, y: x + y\n", ["function"]),
    ("//*::::construct", "obj.f = lambda: 0\n", ["lambda"]),
    ("//lambda::n-params", "obj.f = lambda: 0\n", [None]),
    ("/*::signature", "@dec\ndef f(a,\n      b) -> int:\n    pass\n", ["def f(a, b) -> int"]),
    ("//*::::construct", "if a:\n    pass\nelif b:\n    pass\nelse:\n    pass\n", ["if", "if", "else"]),
    ("/if/*::::construct", "if a:\n    pass\nelif b:\n    pass\nelse:\n    pass\n", ["if", "else"]),
    ("/*::doc", "def f():\n    r'''Docs\n\n    more\n    '''\n", ["Docs\n\nmore"]),
    ("/*::doc", "def f():\n    f'one'\n", ["one"]),
    ("/*::doc", "class C:\n    x = 1\n    'no'\n", [None]),
    # The grammar hangs a comment at the head of a body on the definition, not on the body,
    # so the string is still the body's first statement.
    ("/*::doc", "def f():\n    # c\n    'yes'\n", ["yes"]),
    ("/*::doc", "def f():\n    'a' 'b'\n", [None]),
    # Escapes Python refuses stay as written.
    ("/*::doc", "def f():\n    '\\d \\N{NO SUCH NAME} \\N{X \\x4 \\U00110000'\n",
     ["\\d \\N{NO SUCH NAME} \\N{X \\x4 \\U00110000"]),
    ("//*::::construct", "import os\nfrom a import b\n", ["import", "import"]),
    ("/*::callee", "print(x)\nobj.run()\n", ["print", "obj.run"]),
    ("//*::::construct", "for x in y:\n    while z:\n        match v:\n            case 1: pass\n",
     ["for", "while", "switch"]),
    ("/call/call::callee", "f(g(1))\n", ["g"]),
    ("/*/for/if::::construct", "def f():\n    for x in y:\n        if x:\n            pass\n", ["if"]),
]

# Docstrings as written; what Python itself makes of each is the expected doc.
DOCSTRINGS = [
    '"""Return x."""',
    '"""\n    Summary.\n\n        Indented more.\n    Back.  \n    """',
    "'''\tTabbed\n\tbody\t x\n  \t'''",
    r'"Caf\xe9 \u2192 \N{BULLET} \N{latin small letter a with grave} \U0001F600 \101\0end"',
    r"r'raw \n \'quoted\''",
    "R'''\\\nraw continued'''",
    '"""\'quoted\' from the start to "the end\\""""',
    '"line \\\n  continued"',
    '"""  \n  \n  only body  \n\n"""',
    r'"\ud83d\ude00 surrogates"',
    r'"a\tb\x0b\x1c c\f"',
    "U'''\n\n'''",
    "'doc', 1",
]


@pytest.mark.parametrize("line_end", ["\n", "\r\n"], ids=["lf", "crlf"])
@pytest.mark.parametrize("literal", DOCSTRINGS)
def test_a_docstring_is_its_value_cleaned(literal, line_end):
    source = f"def f():\n    {literal}\n    return 1\n".replace("\n", line_end)
    expected = ast.get_docstring(ast.parse(source).body[0])
    if expected is not None:
        expected = "".join("\ufffd" if 0xD800 <= ord(c) <= 0xDFFF else c for c in expected) or None
    assert _tolvo.loads(source, "code-python").values("/f::doc") == [expected]


C = [
    ("/point/*", "struct point { int x; int y; };\n", ["/point/x", "/point/y"]),
    ("//*", "void f(void) { struct point *p; struct { int a; } s; }\n", ["/f", "/f/a"]),
    ("//*", "typedef struct { int x; } point_t;\n", ["/point_t", "/point_t/x"]),
    ("/color/*::doc", "/* c */\nenum color { RED, GREEN };\n", [None, None]),
    ("/color/*", "enum color { RED, GREEN };\n", ["/color/RED", "/color/GREEN"]),
    ("/MAX::doc", "// the most\n#define MAX 10\n", ["the most"]),
    ("/*::::construct", "#define SQ(x) ((x)*(x))\n#include <stdio.h>\n", ["constant", "import"]),
    ("/*", "#define SQ(x) ((x)*(x))\n#include <stdio.h>\n", ["/SQ", "/import"]),
    ("/add::signature", "/* Adds. */\nstatic int\nadd(int a, int b) { return a + b; }\n",
     ["static int add(int a, int b)"]),
    ("/add::doc", "/* Adds. */\nstatic int\nadd(int a, int b) { return a + b; }\n", ["Adds."]),
    ("/add::n-params", "/* Adds. */\nstatic int\nadd(int a, int b) { return a + b; }\n", [2]),
    ("/*::n-params", "int f(void) { return 0; }\nint g() { return 0; }\n", [0, 0]),
    ("/*", "int *make(void) { return 0; }\nint (*handler(int))(int) { return 0; }\n", ["/make", "/handler"]),
    ("/f/*::::construct", "void f() { do { } while (x); if (a) { } else { } }\n", ["while", "if"]),
    ("/f/if/*::::construct", "void f() { if (a) { } else { } }\n", ["else"]),
    ("//call::callee", "void f() { (*fp)(1); }\n", ["(*fp)"]),
    ("//call->definition", "void f() { (*fp)(1); }\n", []),
    ("/f::doc", "/* one */ int f() { return 0; }\n", ["one"]),
    ("/g::doc", "// far\n\nint g() { return 0; }\n", [None]),
]

JAVASCRIPT = [
    ("/add::signature", "const add = (a, b) => a + b;\n", ["(a, b) =>"]),
    ("/add::n-params", "const add = (a, b) => a + b;\n", [2]),
    ("//lambda::n-params", "const f = [1, 2].map(x => x * 2);\n", [None]),
    ("//call/lambda", "[1, 2].map(x => x);\n", ["/call/lambda"]),
    ("/call::callee", "[1, 2].map(x => x);\n", ["[1, 2].map"]),
    ("//*::::construct", "module.exports.run = function () {};\n", ["lambda"]),
    ("/*", "run = function () {};\n", ["/run"]),
    ("/*::::construct", "const Foo = class {};\n", ["type"]),
    ("/Bar::signature", "class Bar extends Foo {}\n", ["class Bar extends Foo"]),
    ("//*", "class A { count = 0; go() {} }\n", ["/A", "/A/count", "/A/go"]),
    ("/A/count::::construct", "class A { count = 0; go() {} }\n", ["field"]),
    ("/f::doc", "/** Does f. */\nfunction f() {}\n", ["Does f."]),
    ("/f::doc", "/* not */\nfunction f() {}\n", [None]),
    ("/f::doc", "// not\nfunction f() {}\n", [None]),
    ("/f::doc", "/** lost */\nexport function f() {}\n", [None]),
    ("//call->definition", "class Foo {}\nnew Foo(1);\n", ["/Foo"]),
    ("//call::callee", "foo?.();\nobj.run();\n", ["foo", "obj.run"]),
    ("//*::::construct", "for (const k in o) {}\ndo { } while (x);\n", ["for", "while"]),
    ("//*::::construct", "import x from 'y';\nswitch (a) { }\nif (b) {} else {}\n",
     ["import", "switch", "if", "else"]),
]

RUST = [
    ("/Point::doc", "/// A point.\n#[derive(Debug)]\nstruct Point { x: i32 }\n", ["A point."]),
    ("/Point::signature", "/// A point.\n#[derive(Debug)]\nstruct Point { x: i32 }\n", ["struct Point"]),
    ("/Point/*", "/// A point.\n#[derive(Debug)]\nstruct Point { x: i32 }\n", ["/Point/x"]),
    ("/P::doc", "/// lost\n// plain\nstruct P;\n", [None]),
    ("/P::doc", "//! inner\nstruct P;\n", [None]),
    ("/add::n-params", "fn f() { let add = |a, b| a + b; }\n", []),
    ("/f/add::n-params", "fn f() { let add = |a, b| a + b; }\n", [2]),
    ("//lambda::n-params", "fn f() { v.iter().map(|x| x + 1); }\n", [1]),
    ("//lambda/..::callee", "fn f() { v.iter().map(|x| x + 1); }\n", ["v.iter().map"]),
    ("//call::callee", "fn f() { println!(\"a\"); vec![1, 2]; }\n", ["println", "vec"]),
    ("//call->definition", "fn f() { println!(\"a\"); }\n", []),
    ("/f/*::::construct", "fn f() { if let Some(x) = y { } else { } match a { _ => {} } loop { } }\n",
     ["if", "switch", "loop"]),
    ("/f/if/*::::construct", "fn f() { if let Some(x) = y { } else { } }\n", ["else"]),
    ("/f/loop<loop>", "fn f() { loop { } }\n", ["/f/loop"]),
    ("/*::::construct", "use std::fmt;\nmod tests { }\n", ["import", "module"]),
    ("/tests::signature", "mod tests { }\n", ["mod tests"]),
    ("/MAX::signature", "const MAX: u32 = 10;\n", [None]),
    ("/*::::construct", "const MAX: u32 = 10;\n", ["constant"]),
    ("/E/*", "enum E { A, B }\n", ["/E/A", "/E/B"]),
    ("/Point::signature", "impl Point { fn new() -> Self { Point { x: 0 } } }\n", ["impl Point"]),
    ("/Point/new::signature", "impl Point { fn new() -> Self { Point { x: 0 } } }\n", ["fn new() -> Self"]),
    ("/*", "impl<T> Display for Wrapper<T> {}\nimpl Trait for &Foo {}\n", ["/Wrapper", "/&Foo"]),
    ("//call->definition",
     "impl Foo { fn new() {} }\nimpl Bar { fn new() {} }\nfn main() { Foo::new(); }\n", ["/Foo/new"]),
]


@pytest.mark.parametrize("fmt, query, text, values",
                         [("code-python",) + c for c in PYTHON] + [("code-c",) + c for c in C]
                         + [("code-javascript",) + c for c in JAVASCRIPT] + [("code-rust",) + c for c in RUST])
def test_readings(fmt, query, text, values):
    assert answer(_tolvo.loads(text, fmt), query) == values


@pytest.fixture
def sources(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "f.py").write_text("def f(x):\n    return g(x, 2)\n")
    (tmp_path / "APP.JS").write_text("function go() {}\n")
    (tmp_path / "u16.py").write_bytes(b"\xff\xfe" + "# caf\u00e9\n".encode("utf-16-le"))
    (tmp_path / "bad.py").write_bytes(b"x =\xff\n")
    (tmp_path / "l.py").write_bytes(b"# caf\xe9\n")
    (tmp_path / "notes.txt").write_text("plain\n")
    (tmp_path / "Makefile").write_text("all:\n")
    return tmp_path


@pytest.mark.parametrize("target, query, values", [
    ("f.py", "/function_definition::name", ["f"]),
    ("f.py", "/function_definition::body", ["return g(x, 2)"]),
    ("f.py", "/function_definition::returns", [None]),
    ("f.py", "/function_definition/identifier::::field", ["name"]),
    ("f.py", "/function_definition::::start-line", [1]),
    ("f.py", "/function_definition::::end-line", [2]),
    ("f.py", "//call/argument_list::::n-children", [2]),
    ("f.py", "^::::kind", ["module"]),
    ("f.py", "^::", ["def f(x):\n    return g(x, 2)\n"]),
    ("APP.JS", "/*", ["function_declaration"]),
    ("u16.py", "/comment::", ["# caf\u00e9"]),
    ("l.py?encoding=windows-1252", "/comment::", ["# caf\u00e9"]),
    ("code:f.py", "/f::n-params", [1]),
    ("code:l.py?encoding=windows-1252", "^::", ["# caf\u00e9\n"]),
])
def test_open_source_files(sources, target, query, values):
    doc = _tolvo.open(target)
    if query.endswith("/*"):
        assert doc.values(query.replace("/*", "/*::::kind")) == values
    else:
        assert doc.values(query) == values


def test_open_formats_and_locators(sources):
    tree = _tolvo.open("f.py")
    assert tree.format == "tree-sitter"
    assert tree.nodes("/function_definition/block") == ["/function_definition/block"]
    model = _tolvo.open("code:f.py")
    assert model.format == "code"
    assert model.nodes("//call") == ["/f/call"]


@pytest.mark.parametrize("target, message", [
    ("bad.py", "parsing source file: tree-sitter: bad.py: not valid UTF-8 at byte 3 (no byte-order mark, no "
               "declaration); say its encoding with ?encoding=LABEL"),
    ("code:notes.txt", 'parsing notes.txt through the code model: code: the code model has no reading for '
                       'extension "txt" (rs, py, js, mjs, cjs, jsx, c, h)'),
    ("code:Makefile", 'parsing Makefile through the code model: code: the code model has no reading for '
                      'extension "" (rs, py, js, mjs, cjs, jsx, c, h)'),
    ("code:bad.py", "parsing bad.py through the code model: code: bad.py: not valid UTF-8 at byte 3 (no "
                    "byte-order mark, no declaration); say its encoding with ?encoding=LABEL"),
    ("missing.rs", "parsing source file: tree-sitter: No such file or directory (os error 2)"),
    ("code:missing.rs", "parsing missing.rs through the code model: code: No such file or directory (os error 2)"),
])
def test_open_refusals(sources, target, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    assert str(raised.value) == message


def test_broken_code_keeps_error_nodes():
    assert _tolvo.run("//ERROR @| count", "def (:\n", "code-python") == ["0"]
    assert _tolvo.loads("x = (\n", "code-python").values("^::") == ["x = (\n"]


CACHE_CHILD = r'''
import os, sys, _tolvo
root = sys.argv[1]
def files():
    return sorted(os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs)
first = _tolvo.open(sys.argv[2]).nodes("//*")
written = files()
mode = oct(os.stat(written[0]).st_mode & 0o777)
mtime = os.stat(written[0]).st_mtime_ns
second = _tolvo.open(sys.argv[2]).nodes("//*")
print(len(written), mode, written[0][len(root):], first == second,
      os.stat(written[0]).st_mtime_ns == mtime, files() == written)
'''


def test_cache_child_process_writes_once_and_reads_back(tmp_path):
    (tmp_path / "m.py").write_text("class A:\n    def f(self):\n        return 1\n")
    root = tmp_path / "cache"
    env = dict(os.environ, TOLVO_AST_CACHE=str(root))
    done = subprocess.run([PY, "-c", CACHE_CHILD, str(root), str(tmp_path / "m.py")], env=env,
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    count, mode, path, same, untouched, only = done.stdout.split()
    assert (count, mode, same, untouched, only) == ("1", "0o600", "True", "True", "True")
    parts = path.strip("/").split("/")
    assert parts[:2] == ["ast", "v1"] and parts[2].startswith("python-") and len(parts[2]) == len("python-") + 8
    assert len(parts[4]) == 64 + len(".ormel") and parts[3] == parts[4][:2]
    assert oct(os.stat(root).st_mode & 0o777) == "0o700"


def test_cache_in_a_directory_others_may_write_stays_inert(tmp_path):
    (tmp_path / "m.py").write_text("x = 1\n")
    root = tmp_path / "shared"
    root.mkdir()
    os.chmod(root, 0o777)
    env = dict(os.environ, TOLVO_AST_CACHE=str(root))
    done = subprocess.run([PY, "-c", "import sys, _tolvo; _tolvo.open(sys.argv[1]).nodes('//*')",
                           str(tmp_path / "m.py")], env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert list(root.iterdir()) == []


@pytest.mark.parametrize("fmt, text", [
    ("code-c", "int f() { return " + "(" * 200_000 + "1" + ")" * 200_000 + "; }\n"),
    ("code-python", "def f():\n    return " + "[" * 200_000 + "]" * 200_000 + "\n"),
    ("code-rust", "fn f() " + "{" * 200_000 + "}" * 200_000 + "\n"),
], ids=["c", "python", "rust"])
def test_deep_nesting_costs_no_stack(fmt, text):
    assert _tolvo.run("//* @| count", text, fmt) == ["1"]


def test_deep_syntax_tree_costs_no_stack(tmp_path):
    path = tmp_path / "deep.c"
    path.write_text("int x = " + "(" * 200_000 + "1" + ")" * 200_000 + ";\n")
    # The declaration, its declarator, its value, every parenthesised expression and the number.
    assert _tolvo.open(str(path)).values("//* @| count") == [200_000 + 5]
