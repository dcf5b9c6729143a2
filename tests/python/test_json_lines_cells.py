"""JSON Lines of database rows and of JSON documents: each line is the row's record as JSON, the
escapes, numbers and texts written as the record's own `json` writes them, byte for byte, over
PostgreSQL (a throwaway server the tests start), SQLite and a JSON document."""

import json

import pytest

import _tolvo
import pg_server
from conftest import build_sqlite

# The cells of table e: controls, quotes and backslashes, U+2028 and U+2029, non-ASCII, the
# largest and least integers, zero of either sign, non-finite floats and a null row.
PG_ROWS = ("INSERT INTO e VALUES (1, 'a' || chr(1) || 'b' || chr(31) || chr(127), '-0', 9223372036854775807),"
           "(2, chr(8232) || 'x' || chr(8233), 'Infinity', -9223372036854775808),"
           "(3, 'é€😀\"\\' || chr(10) || chr(13) || chr(9), 'NaN', 0),"
           "(4, NULL, 0.1, NULL), (5, 'plain text longer than a word', 1e16, 123456789012),"
           "(6, chr(8) || chr(12), 1e-5, -1);")
SQLITE_ROWS = ("INSERT INTO e VALUES (1, 'a' || char(1) || 'b' || char(31) || char(127), 0.0, 9223372036854775807),"
               "(2, char(8232) || 'x' || char(8233), 1e999, -9223372036854775808),"
               "(3, 'é€😀\"\\' || char(10) || char(13) || char(9), -1e999, 0),"
               "(4, NULL, 0.1, NULL), (5, 'plain text longer than a word', 1e16, 123456789012),"
               "(6, char(8) || char(12), 1e-5, -1),"
               # A surrogate's bytes and a stray byte, not UTF-8: read as replacement characters.
               "(7, CAST(x'eda080' AS TEXT), 2.5, 7), (8, CAST(x'ff41' AS TEXT), -2.5, 8);")

EXPECTED = [
    '{"id": 1, "t": "a\\u0001b\\u001f\x7f", "r": %s, "n": 9223372036854775807}',
    '{"id": 2, "t": "\u2028x\u2029", "r": null, "n": -9223372036854775808}',
    '{"id": 3, "t": "é€😀\\"\\\\\\n\\r\\t", "r": null, "n": 0}',
    '{"id": 4, "t": null, "r": 0.1, "n": null}',
    '{"id": 5, "t": "plain text longer than a word", "r": 1e+16, "n": 123456789012}',
    '{"id": 6, "t": "\\u0008\\u000c", "r": 1e-05, "n": -1}',
]
SQLITE_EXPECTED = [line % "0" if i == 0 else line for i, line in enumerate(EXPECTED)] + [
    '{"id": 7, "t": "\ufffd\ufffd\ufffd", "r": 2.5, "n": 7}',
    '{"id": 8, "t": "\ufffdA", "r": -2.5, "n": 8}',
]
PG_EXPECTED = [line % "-0" if i == 0 else line for i, line in enumerate(EXPECTED)]
RECORD = "%(id = ::id; t = ::t; r = ::r; n = ::n)"


@pytest.fixture(scope="module")
def postgres():
    s = pg_server.started_server()
    try:
        s.create_database("edge", "CREATE TABLE e (id int PRIMARY KEY, t text, r double precision, n bigint);"
                          + PG_ROWS)
        yield lambda: _tolvo.open(s.url("edge"), no_graft=True)
    finally:
        s.stop()


@pytest.fixture(scope="module")
def sqlite(tmp_path_factory):
    path = build_sqlite(tmp_path_factory.mktemp("edge") / "edge.db",
                        "CREATE TABLE e (id INTEGER PRIMARY KEY, t TEXT, r REAL, n INTEGER);" + SQLITE_ROWS)
    return lambda: _tolvo.open(path, no_graft=True)


@pytest.fixture(params=["postgres", "sqlite"])
def source(request):
    return request.getfixturevalue(request.param), PG_EXPECTED if request.param == "postgres" else SQLITE_EXPECTED


def test_json_lines_of_rows_are_written_byte_for_byte(source):
    open_doc, expected = source
    doc = open_doc()
    assert doc.values(f"/e/* | {RECORD} @| jsonl") == ["\n".join(expected)]
    # The same records, each through its own json, and through another document that first
    # answered a query of one column.
    assert doc.values(f"/e/* | {RECORD} | json") == expected
    other = open_doc()
    assert len(other.values("/e/*::t @| jsonl")[0].split("\n")) == len(expected)
    assert other.values(f"/e/* | {RECORD} @| jsonl") == ["\n".join(expected)]


def test_json_lines_of_one_column_are_its_cells_json(source):
    open_doc, expected = source
    # Each line's text cell as the record's line writes it.
    cells = [line.split(', "t": ')[1].split(', "r": ')[0] for line in expected]
    assert open_doc().values("/e/*::t @| jsonl") == ["\n".join(cells)]


# Numbers of a JSON document through the record stage and alone: shortest digits, the exponent
# form outside 1e-4 to 1e16, -0 kept, integers as written, non-finite refused by the reader.
NUMBERS = [(-0.0, "-0"), (12345678901234567890, "1.2345678901234567e+19"), (5e-324, "5e-324"),
           (1.7976931348623157e308, "1.7976931348623157e+308"), (0.0001, "0.0001"),
           (0.00009999999999999999, "9.999999999999999e-05"), (9999999999999998.0, "9999999999999998"),
           (1e16, "1e+16"), (1e15, "1000000000000000"), (-1e-7, "-1e-07"), (123.456, "123.456"),
           (2 ** 63 - 1, "9223372036854775807"), (-2 ** 63, "-9223372036854775808")]


def test_numbers_of_a_document_are_written_as_before():
    doc = _tolvo.loads(json.dumps([{"v": v} for v, _ in NUMBERS]), "json")
    assert doc.values("/* | %(v = ::v) @| jsonl") == ["\n".join('{"v": %s}' % text for _, text in NUMBERS)]
    assert doc.values("/*::v @| jsonl") == ["\n".join(text for _, text in NUMBERS)]
    assert doc.values("/* | %(v = ::v) @| json") == ["[" + ", ".join('{"v": %s}' % text for _, text in NUMBERS) + "]"]


# Records holding lists and records, each line as the record's own json writes it.
def test_json_lines_of_nested_records_are_each_records_json():
    doc = _tolvo.loads('[{"id": 1, "tags": ["a", "b\\n"], "x": -0.0, "s": "\\u2028"},'
                       ' {"id": 2, "tags": [], "x": 1e300, "s": ""}]', "json")
    query = "/* | %(id = ::id; tags = ::tags; deep = %(t = ::tags; in = %(x = ::x; s = ::s)))"
    expected = ['{"id": 1, "tags": ["a", "b\\n"], "deep": {"t": ["a", "b\\n"], "in": {"x": -0, "s": "\u2028"}}}',
                '{"id": 2, "tags": [], "deep": {"t": [], "in": {"x": 1e+300, "s": ""}}}']
    assert doc.values(query + " @| jsonl") == ["\n".join(expected)]
    assert doc.values(query + " | json") == expected
