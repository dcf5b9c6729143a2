import re

import pytest

import _tolvo


def test_items_in_their_order():
    names = [n for n in vars(_tolvo) if not n.startswith("__") or n == "__version__"]
    expected = ["__version__", "TABLE_CSS", "closes_with_table", "Document", "Quantity", "loads", "load",
                "open", "mount", "translate", "parse_defs", "highlight"]
    assert [n for n in names if n in expected] == expected


def test_table_css():
    css = _tolvo.TABLE_CSS
    assert css.startswith("/* The Tolvo table: the grid a result closing in `@| table` renders\n")
    assert css.count("\n", 0, css.index("*/")) == 5
    assert css.endswith("}\n") and "\n\n" not in css
    rules = css[css.index("*/") + 2:].strip()
    assert rules.startswith(".tolvo-table {\n  border-collapse: collapse;\n")
    assert ".tolvo-table th,\n.tolvo-table td {\n  padding: 0.3em 0.75em;\n" in rules
    assert '.tolvo-table td.null::after {\n  content: "null";\n  opacity: 0.45;\n}\n' in rules
    assert "--tolvo-fg" in css and "--tolvo-bg" in css
    selectors = [line[:-2] for line in rules.splitlines() if line.endswith(" {")]
    assert selectors == [
        ".tolvo-table", ".tolvo-table td", ".tolvo-table thead th", ".tolvo-table td.num",
        ".tolvo-table tbody tr:nth-child(even)", ".tolvo-table tbody tr:hover",
        ".tolvo-table td.null::after", ".tolvo-table td.time", ".tolvo-table caption",
    ]


@pytest.mark.parametrize("query, expected", [
    ("/a @| table", True),
    ("/a @| pretty", True),
    ("/a @| count", False),
    ("/a", False),
    ("/a @| table | ", False),
    ("/a[", False),
    ("'unterminated", False),
])
def test_closes_with_table(query, expected):
    assert _tolvo.closes_with_table(query) is expected
    assert _tolvo.closes_with_table(query=query) is expected


def test_closes_with_table_arguments():
    with pytest.raises(TypeError) as raised:
        _tolvo.closes_with_table(3)
    assert str(raised.value) == "argument 'query': 'int' object is not an instance of 'str'"
    with pytest.raises(TypeError):
        _tolvo.closes_with_table()
    assert _tolvo.closes_with_table.__text_signature__ == "(query)"


def test_parse_defs():
    assert _tolvo.parse_defs("# comment\ndef &a: /x ;\n  # another\ndef &b: /y ;\n") is None
    assert _tolvo.parse_defs("") is None
    with pytest.raises(ValueError) as raised:
        _tolvo.parse_defs("def &a: /x; def &a: /y;")
    assert str(raised.value) == "parse error: fragment '&a' is already defined (at character 18)"
    with pytest.raises(TypeError) as raised:
        _tolvo.parse_defs(None)
    assert str(raised.value) == "argument 'text': 'None' is not an instance of 'str'"
    assert _tolvo.parse_defs.__text_signature__ == "(text)"
    assert "malformed statement." in _tolvo.parse_defs.__doc__


@pytest.mark.parametrize("query, expected", [
    ("", ""),
    ("/items[price >= 10kg]",
     "\x1b[34m/\x1b[0mitems\x1b[33m[\x1b[0mprice \x1b[33m>=\x1b[0m \x1b[35m10kg\x1b[0m\x1b[33m]\x1b[0m"),
    ("upper Upper", "\x1b[1;36mupper\x1b[0m Upper"),
    ("'it\\'s' .name", "\x1b[32m'it\\'s'\x1b[0m \x1b[36m.name\x1b[0m"),
    # Broken queries are coloured as far as they go, never refused.
    ("/a[ \"open", "\x1b[34m/\x1b[0ma\x1b[33m[\x1b[0m \x1b[32m\"open\x1b[0m"),
])
def test_highlight(query, expected):
    assert _tolvo.highlight(query) == expected
    assert _tolvo.highlight(query=query) == expected


def test_highlight_keeps_every_character():
    query = "/Zürich/* | %(a = ::b) @| table(\"x\") # ✓"
    coloured = _tolvo.highlight(query)
    assert re.sub("\x1b\\[[0-9;]*m", "", coloured) == query


def test_highlight_arguments():
    with pytest.raises(TypeError) as raised:
        _tolvo.highlight(None)
    assert str(raised.value) == "argument 'query': 'None' is not an instance of 'str'"
    with pytest.raises(TypeError) as raised:
        _tolvo.highlight()
    assert str(raised.value) == "highlight() missing 1 required positional argument: 'query'"
    assert _tolvo.highlight.__text_signature__ == "(query)"
    assert _tolvo.highlight.__doc__.splitlines()[0] == "Colorize a Tolvo query with ANSI escapes \u2014 the terminal"
    assert "NO_COLOR checks); the caller decides whether to emit it." in _tolvo.highlight.__doc__
