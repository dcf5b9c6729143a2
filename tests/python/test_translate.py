"""translate: jq filters, XPath expressions and SQL SELECTs as query text,
checked against the case tables, against the query engine, against lxml on
the same XML and against sqlite3 on the same rows (jq's answers are in
test_translate_jq.py)."""

import json
import pathlib
import sqlite3

import pytest

import _tolvo
from conftest import FIXTURES

CASES = pathlib.Path(__file__).resolve().parent.parent / "cases"
PEOPLE = FIXTURES / "translate" / "people.json"
STORE = FIXTURES / "translate" / "store.json"
SHOP = FIXTURES / "translate" / "shop.json"
LIBRARY = FIXTURES / "translate" / "library.xml"


def table(name):
    return json.loads((CASES / name).read_text(encoding="utf-8"))


# An XPath query that names an element first stands on the root and stops
# the run where the document declares a default namespace; the table writes
# that test as {guard}.
NAMESPACE_GUARD = (
    '( /*){0}[( //*[::xmlns != null && ::xmlns != ""] ? "${null:?an element name in a document that declares a '
    'default namespace (an xmlns attribute): XPath matches no element in it by a name without a prefix, and the '
    'translation does not know the bindings}" : true)]')


def expected_text(case):
    return case["text"].replace("{guard}", NAMESPACE_GUARD, 1)


JQ_CASES = table("translate_jq.json")
SQL_CASES = table("translate_sql.json")
XPATH_CASES = table("translate_xpath.json")
ALL_CASES = ([("jq", c) for c in JQ_CASES] + [("sql", c) for c in SQL_CASES] +
             [("xpath", c) for c in XPATH_CASES])


@pytest.mark.parametrize("lang,case", ALL_CASES, ids=[f"{lang}:{c['source']}" for lang, c in ALL_CASES])
def test_case(lang, case):
    if "error" in case:
        with pytest.raises(ValueError) as raised:
            _tolvo.translate(case["source"], lang)
        assert str(raised.value) == case["error"]
    else:
        assert _tolvo.translate(case["source"], lang) == expected_text(case)


@pytest.mark.parametrize("fixture", [PEOPLE, STORE, SHOP, LIBRARY], ids=["array", "object", "tables", "xml"])
def test_every_translation_runs(fixture):
    doc = _tolvo.load(str(fixture))
    for _, case in ALL_CASES:
        if "text" in case:
            try:
                doc.values(expected_text(case))  # raises when the text does not parse or run
            except ValueError as refused:
                # XPath's text() stops, by name, at an element with child elements.
                if not str(refused).startswith("refused: text() of an element with child elements"):
                    raise


# Programs translated and run over a small document, answered the same as jq,
# sqlite3 or lxml on the same data, or refused by name.
PEERS = table("translate_peers.json")


def sqlite_answer(case, path):
    db = sqlite3.connect(":memory:")
    for name, rows in json.loads(path.read_text(encoding="utf-8")).items():
        columns = list(rows[0])
        db.execute(f"CREATE TABLE {name} ({', '.join(columns)})")
        db.executemany(f"INSERT INTO {name} VALUES ({', '.join('?' * len(columns))})",
                       [tuple(row[c] for c in columns) for row in rows])
    cursor = db.execute(case["source"])
    names = [d[0] for d in cursor.description]
    return [dict(zip(names, row)) for row in cursor.fetchall()]


def lxml_answer(case, path):
    import lxml.etree as etree
    tree = etree.parse(str(path))
    result = tree.xpath(case["source"])
    if isinstance(result, float):
        return [result]
    return [tree.getpath(item) if isinstance(item, etree._Element) else str(item) for item in result]


@pytest.mark.parametrize("case", PEERS, ids=[f"{c['lang']}:{c['source']}" for c in PEERS])
def test_same_answer_as_the_peer(case):
    if "refused" in case:
        with pytest.raises(ValueError) as raised:
            _tolvo.translate(case["source"], case["lang"])
        assert str(raised.value) == case["refused"]
        return
    path = FIXTURES / "translate" / case["document"]
    query = _tolvo.translate(case["source"], case["lang"])
    if case.get("rows") == "nodes":
        # SELECT * names the row nodes; their JSON holds the columns.
        got = [json.loads(text) for text in _tolvo.load(str(path)).values(query + " | json")]
    else:
        got = _tolvo.load(str(path)).values(query)
    # A joined table's column keeps its qualifier where sqlite3 drops it.
    renamed = case.get("renamed", {})
    got = [{renamed.get(k, k): v for k, v in item.items()} if renamed else item for item in got]
    if case["lang"] == "xpath":
        expected = lxml_answer(case, path)
        if case["source"].startswith("sum("):
            got = [float(v) for v in got]
        assert got == expected
    else:
        expected = sqlite_answer(case, path)
        # A single column or an aggregate streams bare values, not records.
        if got and not isinstance(got[0], dict):
            expected = [next(iter(row.values())) for row in expected]
        if not case.get("ordered"):
            key = lambda item: json.dumps(item, sort_keys=True)
            got, expected = sorted(got, key=key), sorted(expected, key=key)
        assert got == expected


@pytest.mark.parametrize("source", [
    "(" * 100_000,
    ".[] | select(" + "(" * 100_000,
])
def test_deep_nesting_is_refused(source):
    with pytest.raises(ValueError):
        _tolvo.translate(source, "jq")


# SQL names match in either ASCII case; a NULL cell is no node, so it equals nothing.
SQL_ROWS = "/(/^[Tt]\\z/)/*"
# A cell that holds a text compares with a number by the column's declared type, which only the
# database tells: without it that comparison fails when it is met.
SQL_A_NOT_NULL = "/(/^[Aa]\\z/):: != null"
SQL_A_EQ_1 = ("( ( /(/^[Aa]\\z/):: | json) == (/^\"/) ? \"${null:?SQLite compares a text with a number in column a by "
              "its declared type, which translate reads only from the database given as doc}\" : ( /(/^[Aa]\\z/):: = 1))")
SQL_A_IS_1 = SQL_A_NOT_NULL + " && " + SQL_A_EQ_1
# At the top of a WHERE each condition filters on its own.
SQL_A_IS_1_ALONE = SQL_A_NOT_NULL + "][" + SQL_A_EQ_1
SQL_A = ' | %(a = /(/^[Aa]\\z/)::)'
# (language, a source nested n levels deep, its translation at 64 levels)
NESTED = [
    # Groups and pipes in a condition translate as the flat condition does.
    ("jq", lambda n: ".[] | select(" + "(" * n + ".a" + ")" * n + ")", _tolvo.translate(".[] | select(.a)", "jq")),
    ("jq", lambda n: ".[] | select(.a" + " | .b" * n + ")", _tolvo.translate(".[] | select(.a" + ".b" * 64 + ")", "jq")),
    ("sql", lambda n: "SELECT a FROM t WHERE " + "(" * n + "a = 1" + ")" * n, SQL_ROWS + "[" + SQL_A_IS_1_ALONE + "]" + SQL_A),
    # NOT of NOT is the condition itself: each NOT swaps where it holds and where it fails.
    ("sql", lambda n: "SELECT a FROM t WHERE " + "NOT " * n + "a = 1", SQL_ROWS + "[" + SQL_A_IS_1 + "]" + SQL_A),
    # Each condition of a top-level AND filters on its own, so a long chain nests no deeper.
    ("sql", lambda n: "SELECT a FROM t WHERE " + " AND ".join(["a = 1"] * (n + 1)),
     SQL_ROWS + "[" + "][".join([SQL_A_IS_1_ALONE] * 65) + "]" + SQL_A),
]
SHOWN = {"jq": "jq", "xpath": "XPath", "sql": "SQL"}


@pytest.mark.parametrize("lang,nested,text", NESTED, ids=[f"{c[0]}:{c[1](1)}" for c in NESTED])
def test_one_nesting_bound_for_every_language(lang, nested, text):
    assert _tolvo.translate(nested(64), lang) == text
    # XPath and SQL name the offset of what goes a level too deep; jq's bound has none.
    offset = r" at offset \d+" if lang in ("xpath", "sql") else ""
    with pytest.raises(ValueError, match=f"^unsupported {SHOWN[lang]} construct{offset}: nested more than 64 levels deep$"):
        _tolvo.translate(nested(65), lang)


# A group of an XPath predicate is a node of the query's tree, so it takes no
# level of its own there, and a predicate grouped 64 levels deep answers; a
# negation is one level of the query's, which reads fewer levels than the
# source: a translation that would not read back is refused by name.
@pytest.mark.parametrize("nested,deepest", [(lambda n: "//a[" + "(" * n + "b" + ")" * n + "]", 64),
                                            (lambda n: "//a[" + "not(" * n + "b" + ")" * n + "]", 58)])
def test_xpath_groups_nest_as_deep_as_the_query_reads(nested, deepest):
    doc = _tolvo.loads("<r><a><b/></a><a/></r>", "xml")
    for levels in (10, 11, deepest - 1, deepest):
        # An even number of not() keeps the <a> that holds a <b>, an odd one the other.
        assert doc.values(_tolvo.translate("count(" + nested(levels)[:-1] + "])", "xpath")) in ([1], [1.0])
    if deepest < 64:
        with pytest.raises(ValueError, match="^unsupported XPath construct: nested deeper than its translation may be$"):
            _tolvo.translate(nested(deepest + 1), "xpath")
    with pytest.raises(ValueError, match=r"^unsupported XPath construct at offset \d+: nested more than 64 levels deep$"):
        _tolvo.translate(nested(65), "xpath")


def test_ten_megabyte_literal():
    text = "x" * 10_000_000
    short = _tolvo.translate('.[] | select(.a == "x")', "jq")
    assert '"sx"' in short
    assert _tolvo.translate('.[] | select(.a == "' + text + '")', "jq") == short.replace('"sx"', '"s' + text + '"')
    with pytest.raises(ValueError, match="unterminated string"):
        _tolvo.translate('"' + text, "jq")


def test_unknown_language():
    with pytest.raises(ValueError, match="unknown source language"):
        _tolvo.translate(".", "awk")


@pytest.mark.parametrize("source", [
    "SELECT a FROM t WHERE " + "(" * 100_000,
    "SELECT a FROM t WHERE " + "NOT " * 100_000 + "a = 1",
    "SELECT a FROM t WHERE " + " AND ".join(["a = 1"] * 300_000),
])
def test_sql_deep_nesting_is_refused(source):
    with pytest.raises(ValueError, match="nested more than 64 levels deep"):
        _tolvo.translate(source, "sql")


def test_sql_ten_megabyte_literal():
    text = "x" * 10_000_000
    assert _tolvo.translate("SELECT a FROM t WHERE b = '" + text + "'", "sql") == \
        SQL_ROWS + '[/(/^[Bb]\\z/):: != null][/(/^[Bb]\\z/):: = "' + text + '"]' + SQL_A


@pytest.mark.parametrize("source", [
    "(" * 100_000,
    "//a[" + "(" * 100_000,
    "//a[" + "not(" * 100_000,
    "//a[" + "contains(" * 100_000,
])
def test_xpath_deep_nesting_is_refused(source):
    with pytest.raises(ValueError):
        _tolvo.translate(source, "xpath")


def test_xpath_ten_megabyte_literal():
    text = "x" * 10_000_000
    assert _tolvo.translate("//*[@b = '" + text + "']", "xpath") == '//*[::b == "' + text + '"]'
    with pytest.raises(ValueError, match="^XPath syntax error at offset 4: unterminated string literal$"):
        _tolvo.translate("//a['" + text, "xpath")
