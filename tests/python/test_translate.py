"""translate: jq filters, XPath expressions and SQL SELECTs as query text,
checked against the case tables, against the query engine, against Debian's
jq on the same file, against lxml on the same XML and against sqlite3 on the
same rows."""

import json
import pathlib
import shutil
import sqlite3
import subprocess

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
        assert _tolvo.translate(case["source"], lang) == case["text"]


@pytest.mark.parametrize("fixture", [PEOPLE, STORE, SHOP, LIBRARY], ids=["array", "object", "tables", "xml"])
def test_every_translation_runs(fixture):
    doc = _tolvo.load(str(fixture))
    for _, case in ALL_CASES:
        if "text" in case:
            doc.values(case["text"])  # raises when the text does not parse or run


# (filter, file, whether jq boxes into one array what the query streams)
AGAINST_JQ = [
    (".[] | .name", PEOPLE, False),
    (".[2].name", PEOPLE, False),
    (".[-1].name", PEOPLE, False),
    (".[1:3] | map(.name)", PEOPLE, True),
    (".[-2:] | map(.age)", PEOPLE, True),
    (".[:2] | map(.age)", PEOPLE, True),
    (".[2:4][] | .name", PEOPLE, False),
    (".[] | select(.age > 30) | .name", PEOPLE, False),
    (".[] | select(.a == 1 and .b != 2 or .c == 0) | .name", PEOPLE, False),
    (".[] | select(.price <= 7) | .name", PEOPLE, False),
    (".[] | select(.name == \"Cy\") | .age", PEOPLE, False),
    (".[] | select(has(\"tags\")) | .name", PEOPLE, False),
    ("map(.price) | add", PEOPLE, False),
    ("map(.age) | max", PEOPLE, False),
    ("map(.age) | min", PEOPLE, False),
    ("[.[] | .a] | unique", PEOPLE, True),
    ("[.[] | .a] | length", PEOPLE, False),
    (".[0].tags | length", PEOPLE, False),
    (".[0].name | length", PEOPLE, False),
    (".[0].tags[]", PEOPLE, False),
    (".a.b", STORE, False),
    (".a.n[1:]", STORE, True),
    (".a.n | sort", STORE, True),
    (".items[] | .name", STORE, False),
    ("keys", STORE, True),
    (".title", STORE, False),
]


def jq_values(source, path):
    lines = subprocess.run(["jq", "-c", source, str(path)], check=True, capture_output=True,
                           text=True).stdout.splitlines()
    return [json.loads(line) for line in lines]


@pytest.mark.skipif(shutil.which("jq") is None, reason="Debian's jq is not installed")
@pytest.mark.parametrize("source,path,boxed", AGAINST_JQ, ids=[c[0] for c in AGAINST_JQ])
def test_same_answer_as_jq(source, path, boxed):
    expected = jq_values(source, path)
    if boxed:
        assert len(expected) == 1 and isinstance(expected[0], list)
        expected = expected[0]
    query = _tolvo.translate(source, "jq")
    assert _tolvo.load(str(path)).values(query) == expected


@pytest.mark.parametrize("source", [
    "(" * 100_000,
    ".[] | select(" + "(" * 100_000,
])
def test_deep_nesting_is_refused(source):
    with pytest.raises(ValueError):
        _tolvo.translate(source, "jq")


# What a jq truth test of the node under test reads as.
TRUE = '::::type != "null" && :: != false'
# (language, a source nested n levels deep, its translation at 64 levels)
NESTED = [
    ("jq", lambda n: ".[] | select(" + "(" * n + ".a" + ")" * n + ")",
     "/*[" + "(" * 64 + "/a[" + TRUE + "]" + ")" * 64 + "]::"),
    ("jq", lambda n: ".[] | select(.a" + " | .b" * n + ")", "/*[/a" + "/b" * 64 + "[" + TRUE + "]]::"),
    ("xpath", lambda n: "//a[" + "(" * n + "b" + ")" * n + "]", "//a[" + "(" * 64 + "/b" + ")" * 64 + "]"),
    ("xpath", lambda n: "//a[" + "not(" * n + "b" + ")" * n + "]", "//a[" + "!(" * 64 + "/b" + ")" * 64 + "]"),
    ("sql", lambda n: "SELECT a FROM t WHERE " + "(" * n + "a = 1" + ")" * n, "/t/*[::a = 1] | %(::a)"),
    ("sql", lambda n: "SELECT a FROM t WHERE " + "NOT " * n + "a = 1",
     "/t/*[" + "!(" * 64 + "::a = 1" + ")" * 64 + "] | %(::a)"),
    ("sql", lambda n: "SELECT a FROM t WHERE " + " AND ".join(["a = 1"] * (n + 1)),
     "/t/*[" + " && ".join(["::a = 1"] * 65) + "] | %(::a)"),
]
SHOWN = {"jq": "jq", "xpath": "XPath", "sql": "SQL"}


@pytest.mark.parametrize("lang,nested,text", NESTED, ids=[f"{c[0]}:{c[1](1)}" for c in NESTED])
def test_one_nesting_bound_for_every_language(lang, nested, text):
    assert _tolvo.translate(nested(64), lang) == text
    with pytest.raises(ValueError, match=f"^unsupported {SHOWN[lang]} construct: nested more than 64 levels deep$"):
        _tolvo.translate(nested(65), lang)


def test_ten_megabyte_literal():
    text = "x" * 10_000_000
    assert _tolvo.translate('.[] | select(.a == "' + text + '")', "jq") == '/*[/a:: = "' + text + '"]::'
    with pytest.raises(ValueError, match="unterminated string"):
        _tolvo.translate('"' + text, "jq")


def test_unknown_language():
    with pytest.raises(ValueError, match="unknown source language"):
        _tolvo.translate(".", "awk")


def shop_database():
    data = json.loads(SHOP.read_text(encoding="utf-8"))
    db = sqlite3.connect(":memory:")
    for name, rows in data.items():
        columns = list(rows[0])
        db.execute(f"CREATE TABLE {name} ({', '.join(columns)})")
        db.executemany(f"INSERT INTO {name} VALUES ({', '.join('?' * len(columns))})",
                       [tuple(row[c] for c in columns) for row in rows])
    return db


# (statement, whether its order is defined)
AGAINST_SQLITE = [
    ("SELECT name, age FROM people", False),
    ("SELECT name AS n FROM people WHERE age >= 30", False),
    ("SELECT name FROM people WHERE city IN ('Oslo', 'Lima')", False),
    ("SELECT name FROM people WHERE city IN ('Oslo') OR age < 20", False),
    ("SELECT name FROM people WHERE name LIKE 'jo%'", False),
    ("SELECT name FROM people WHERE name LIKE '%E'", False),
    ("SELECT name FROM people WHERE email IS NULL", False),
    ("SELECT name FROM people WHERE email IS NOT NULL AND NOT dept = 'eng'", False),
    ("SELECT name FROM people ORDER BY age", True),
    ("SELECT name FROM people ORDER BY age DESC", True),
    ("SELECT name, age FROM people WHERE age > 18 ORDER BY name DESC LIMIT 3", True),
    ("SELECT name FROM people ORDER BY age LIMIT 2", True),
    ("SELECT DISTINCT city FROM people", False),
    ("SELECT COUNT(*) FROM people", False),
    ("SELECT COUNT(email) FROM people", False),
    ("SELECT SUM(age) FROM people WHERE dept = 'eng'", False),
    ("SELECT MAX(age) FROM people", False),
    ("SELECT AVG(total) FROM orders", False),
    ("SELECT dept, COUNT(*) AS n FROM people GROUP BY dept", False),
    ("SELECT dept, COUNT(*) AS n FROM people GROUP BY dept HAVING n > 1", False),
    ("SELECT dept, SUM(age) AS s FROM people GROUP BY dept HAVING SUM(age) >= 50", False),
    ("SELECT dept, COUNT(*) AS n FROM people GROUP BY dept ORDER BY n DESC LIMIT 1", True),
    ("SELECT dept, SUM(age) AS sum FROM people GROUP BY dept ORDER BY dept", True),
    ("SELECT o.oid AS oid, p.name AS name FROM orders o JOIN people p ON o.person = p.id", False),
    ("SELECT o.oid AS oid FROM orders o JOIN people p ON p.id = o.person WHERE p.city = 'Oslo'", False),
]


def sql_rows(cursor):
    names = [d[0] for d in cursor.description]
    return [dict(zip(names, row)) for row in cursor.fetchall()]


@pytest.mark.parametrize("statement,ordered", AGAINST_SQLITE, ids=[c[0] for c in AGAINST_SQLITE])
def test_same_rows_as_sqlite(statement, ordered):
    expected = sql_rows(shop_database().execute(statement))
    got = _tolvo.load(str(SHOP)).values(_tolvo.translate(statement, "sql"))
    # A single column or an aggregate streams bare values, not records.
    if got and not isinstance(got[0], dict):
        expected = [next(iter(row.values())) for row in expected]
    if ordered:
        assert got == expected
    else:
        key = lambda item: json.dumps(item, sort_keys=True)
        assert sorted(got, key=key) == sorted(expected, key=key)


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
        '/t/*[::b = "' + text + '"] | %(::a)'


AGAINST_LXML = [
    "/library/shelf/book",
    "//book/@lang",
    "//book[@lang='en']/title",
    "//book[@id='b2']/@year",
    "//title/text()",
    "/library/shelf/book/title/text()",
    "count(//book)",
    "count(//book[price > 6])",
    "count(//book | //magazine)",
    "sum(//price)",
    "sum(//book/@year)",
    "/library/shelf/book[1]",
    "/library/shelf/book[2]/title",
    "/library/shelf/book[last()]",
    "/library/shelf/book[last() - 1]",
    "/library/shelf[1]/book[position() <= 2]",
    "/library/shelf[1]/book[position() > 1]/@id",
    "/library/shelf[1]/book[position() < 3]/@id",
    "/library/shelf[1]/book[position() >= 3]/@id",
    "/library/shelf[1]/book[position() = 2]/@id",
    "/library/shelf[1]/book[position() < 1]",
    "/library/shelf[1]/book[1]/following-sibling::book",
    "/library/shelf[2]/book[1]/following-sibling::*",
    "/library/shelf[1]/book[3]/preceding-sibling::book",
    "/library/shelf[2]/magazine/preceding-sibling::*/@id",
    "//book[contains(title, 'o')]/title",
    "//book[contains(@id, '4')]/@id",
    "//book[starts-with(@id, 'b')]/@id",
    "//book[starts-with(title, 'Les M')]/@id",
    "//book[not(@lang = 'en')]/title",
    "//*[@lang]/@id",
    "//*[not(@lang)]/@id",
    "//*[@note]/@id",
    "//book[price > 6 and @lang = 'en']/title",
    "//book[@lang = 'pl' or price < 6]/@id",
    "//book[title = 'Emma']/price",
    "//title/parent::book/@id",
    "//price/ancestor::shelf/@room",
    "//book/../@room",
    "/library/shelf/book/self::book/@id",
    "//@room",
    "//*/@lang",
    "count(//*/@lang)",
    "count(/library/shelf/*/title/text())",
    "/library/shelf[2]//book[2]/@id",
    "/library/shelf[1]/book | /library/shelf[2]/magazine",
]


def lxml_answer(expression):
    from lxml import etree
    tree = etree.parse(str(LIBRARY))
    result = tree.xpath(expression)
    if isinstance(result, float):
        return [result]
    return [tree.getpath(item) if isinstance(item, etree._Element) else str(item) for item in result]


@pytest.mark.parametrize("expression", AGAINST_LXML)
def test_same_answer_as_lxml(expression):
    pytest.importorskip("lxml")
    expected = lxml_answer(expression)
    got = _tolvo.load(str(LIBRARY)).values(_tolvo.translate(expression, "xpath"))
    if expression.startswith("sum("):
        got = [float(v) for v in got]
    assert got == expected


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
    assert _tolvo.translate("//a[@b = '" + text + "']", "xpath") == '//a[::b = "' + text + '"]'
    with pytest.raises(ValueError, match="^XPath syntax error at offset 4: unterminated string literal$"):
        _tolvo.translate("//a['" + text, "xpath")
