import pytest

import _tolvo


def test_items_in_their_order():
    names = [n for n in vars(_tolvo) if not n.startswith("__") or n == "__version__"]
    expected = ["__version__", "TABLE_CSS", "closes_with_table", "Document", "Quantity", "loads", "load",
                "open", "mount", "translate", "parse_defs"]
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
