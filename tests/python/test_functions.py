import pytest

import _tolvo


@pytest.mark.parametrize("call, exc, message", [
    (lambda: _tolvo.open("no-such.json"), ValueError,
     "reading no-such.json: No such file or directory (os error 2)"),
    (lambda: _tolvo.open("no-such.json", graft=True, no_graft=False, descend=False), ValueError,
     "reading no-such.json: No such file or directory (os error 2)"),
    (lambda: _tolvo.open(3), TypeError, "argument 'path': 'int' object is not an instance of 'str'"),
    (lambda: _tolvo.open("a", graft=1), TypeError, "argument 'graft': 'int' object is not an instance of 'bool'"),
    (lambda: _tolvo.open("a", descend="yes"), TypeError,
     "argument 'descend': 'str' object is not an instance of 'bool'"),
    (lambda: _tolvo.open("a", True, True, True, True), TypeError,
     "open() takes from 1 to 4 positional arguments but 5 were given"),
    (lambda: _tolvo.mount([]), ValueError, "mount needs at least one path"),
    (lambda: _tolvo.mount(["a.json", "b.yaml"]), ValueError,
     "reading a.json: No such file or directory (os error 2)"),
    (lambda: _tolvo.mount(("a.json",), no_graft=True), ValueError,
     "reading a.json: No such file or directory (os error 2)"),
    (lambda: _tolvo.mount("a.json"), TypeError,
     "argument 'paths': a str cannot be taken apart into a list of texts"),
    (lambda: _tolvo.mount(["a", 2]), TypeError, "argument 'paths': 'int' object is not an instance of 'str'"),
    (lambda: _tolvo.mount([], no_graft=0), TypeError,
     "argument 'no_graft': 'int' object is not an instance of 'bool'"),
    (lambda: _tolvo.translate("/a", "XPath"), ValueError, "unknown source language: XPath (jq | xpath | sql)"),
    (lambda: _tolvo.translate("SELECT 1", "SQL"), ValueError, "unknown source language: SQL (jq | xpath | sql)"),
    (lambda: _tolvo.translate(".a"), TypeError, "translate() missing 1 required positional argument: 'lang'"),
    (lambda: _tolvo.translate(None, "jq"), TypeError, "argument 'source': 'None' is not an instance of 'str'"),
])
def test_argument_checks_before_the_work(call, exc, message):
    with pytest.raises(exc) as raised:
        call()
    assert type(raised.value) is exc
    assert str(raised.value) == message


@pytest.mark.parametrize("function, signature", [
    ("loads", "(text, format)"),
    ("load", "(path, format=None)"),
    ("open", "(path, graft=False, no_graft=False, descend=False)"),
    ("mount", "(paths, graft=False, no_graft=False, descend=False)"),
    ("translate", "(source, lang, doc=None)"),
    ("parse_defs", "(text)"),
    ("closes_with_table", "(query)"),
])
def test_signatures(function, signature):
    assert getattr(_tolvo, function).__text_signature__ == signature


def test_docstrings():
    assert "`descend=True` is the pre-0.24 spelling, kept as an alias);" in _tolvo.open.__doc__
    assert 'stem: `mount(["fleet.yaml", "cmdb.db"])` answers `/fleet/...`' in _tolvo.mount.__doc__
    assert '(`lang` = "jq" | "xpath" | "sql")' in _tolvo.translate.__doc__
    assert "raises\n`ValueError` naming it" in _tolvo.translate.__doc__
    # No command-line tool is built here: no docstring may send a Python user to one.
    for function in (_tolvo.run, _tolvo.run_file, _tolvo.open, _tolvo.translate, _tolvo.Document.table):
        assert "CLI" not in function.__doc__ and "tolv " not in function.__doc__ and "`tolv`" not in function.__doc__


def test_loads_docstring_names_the_formats_that_read():
    doc = _tolvo.loads.__doc__
    assert "This build reads json, json2, jsonl, ndjson, yaml, toml, csv, tsv,\nxml, html, markdown" in doc
    assert "text-html (an HTML page as prose" in doc
    # Only the html format reads a text as a page.
    assert "Every text is an html page" not in doc
    assert "An html text is read as its page" in doc
    assert "commit graph" not in _tolvo.open.__doc__
    assert "corpus (plain text with\nsentences and tokens), corpus-markdown, corpus-html, conllu and\ncorpus-conllu" in doc
    assert _tolvo.loads("<p>a</p>", "html").values("//p::") == ["a"]
    assert _tolvo.loads("*a*", "markdown").values("//em::") == ["a"]
