import datetime
import json

import pytest

import _tolvo

TEXTS = {
    "empty": "", "f": "f", "abc": "abc", "e": "é", "hello": "hello",
    "c3a9": "c3a9", "c3": "c3", "odd": "abc", "b64": "Y Q = =", "y": "Y", "ck": "C-4", "cu": "CU",
    "j": '{"a": 1, "b": [true, null]}', "big": "18446744073709551615", "bad": "{",
    "toml": "d = 1979-05-27T07:32:00Z", "yaml": "a: [1, x]\nb: {c: d}",
    "xml": "<r><a>1</a><b k='v'>t</b></r>", "entity": "<!DOCTYPE r [<!ENTITY x 'y'>]><r>&x;</r>",
    "list": "[1, \"a\"]", "nolist": "[]", "rec": '{"a b": 1, "c": "x"}',
}
DOC = json.dumps({"d": TEXTS})


@pytest.mark.parametrize("query, lines", [
    ("/d::empty | sha256", ["e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"]),
    ("/d::abc | sha256", ["ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"]),
    ("/d::f | base64", ["Zg=="]),
    ("/d::f | base64url", ["Zg"]),
    ("/d::f | base32", ["MY======"]),
    ("/d::hello | crockford32", ["D1JPRV3F"]),
    ("/d::e | hex", ["c3a9"]),
    ("/d::c3a9 | decode(hex) | json", ['"é"']),
    ("/d::c3 | decode(hex) | json", ["null"]),
    ("/d::odd | dec(hex) | json", ["null"]),
    ("/d::b64 | decode(base64) | json", ['"a"']),
    ("/d::y | decode(base64) | json", ["null"]),
    ("/d::ck | decode(crockford32) | json", ['"a"']),
    ("/d::cu | decode(crockford32) | json", ["null"]),
    ("/d::j | decode(json) | json", ['{"a": 1, "b": [true, null]}']),
    ("/d::bad | decode(json) | json", ["null"]),
    ("/d::bad | decode(yaml) | json", ["null"]),
    ("/d::yaml | decode(yaml) | json", ['{"a": [1, "x"], "b": {"c": "d"}}']),
    ("/d::yaml | decode(toml) | json", ["null"]),
    ("/d::xml | decode(xml) | json", ['{"a": "1", "b": {"@k": "v", "#text": "t"}}']),
    # a document type declaration defines no entity: the text does not decode
    ("/d::entity | decode(xml) | json", ["null"]),
    ("/d::list | decode(json) | pretty", ['@(1;\n  "a")']),
    ("/d::nolist | decode(json) | pretty", ["@()"]),
    ("/d::rec | decode(json) | pretty", ['%("a b" = 1;\n  c = "x")']),
    ("/d::f | pretty", ["f"]),
])
def test_encoding_builtins(query, lines):
    assert _tolvo.run(query, DOC, "json") == lines


@pytest.mark.parametrize("query, value", [
    ("/d::toml | decode(toml)", {"d": datetime.datetime(1979, 5, 27, 7, 32, tzinfo=datetime.timezone.utc)}),
    ("/d::big | decode(json)", 18446744073709551615.0),
])
def test_decoded_values_keep_their_kind(query, value):
    [got] = _tolvo.loads(DOC, "json").values(query)
    assert got == value and type(got) is type(value)


def test_unknown_scheme_keeps_the_parsers_refusal():
    with pytest.raises(ValueError) as raised:
        _tolvo.run("/d::f | decode(foo)", DOC, "json")
    assert str(raised.value).startswith(
        "parse error: decode: 'foo' is not a decodable format (base64, base64url, base32, crockford32, hex, json, "
        "yaml, toml, xml)")


def test_a_fifty_megabyte_text_decodes():
    text = "YWJj" * (12_500_000)
    [got] = _tolvo.loads(json.dumps({"x": {"t": text}}), "json").values("/x::t | decode(base64)")
    assert len(got) == 37_500_000 and got[:6] == "abcabc"


def test_decoding_yaml_keeps_the_alias_bound():
    # ten levels of aliases, each ten times the last: 10**10 nodes if expanded
    lines = ["a0: &a0 [x, x, x, x, x, x, x, x, x, x]"]
    lines += [f"a{i}: &a{i} [" + ", ".join([f"*a{i - 1}"] * 10) + "]" for i in range(1, 10)]
    doc = _tolvo.loads(json.dumps({"t": "\n".join(lines)}), "json")
    assert doc.values("/t:: | decode(yaml)") == [None]


# Instants reach Python as aware datetimes at their own wall clock, including those whose UTC
# moment falls outside datetime's years while their wall clock does not.
@pytest.mark.parametrize("text, value", [
    ("2024-02-29T23:30:00.123456+05:45",
     datetime.datetime(2024, 2, 29, 23, 30, 0, 123456, tzinfo=datetime.timezone(datetime.timedelta(hours=5, minutes=45)))),
    ("1969-12-31T23:59:59.5Z", datetime.datetime(1969, 12, 31, 23, 59, 59, 500000, tzinfo=datetime.timezone.utc)),
    ("0001-01-01T00:00:00Z", datetime.datetime(1, 1, 1, tzinfo=datetime.timezone.utc)),
    ("9999-12-31T23:59:59-01:00",
     datetime.datetime(9999, 12, 31, 23, 59, 59, tzinfo=datetime.timezone(datetime.timedelta(hours=-1)))),
    ("0001-01-01T00:30:00+01:00", datetime.datetime(1, 1, 1, 0, 30, tzinfo=datetime.timezone(datetime.timedelta(hours=1)))),
    ("2020-06-01T12:00:00-23:59",
     datetime.datetime(2020, 6, 1, 12, 0, tzinfo=datetime.timezone(-datetime.timedelta(hours=23, minutes=59)))),
])
def test_instants_become_aware_datetimes(text, value):
    doc = json.dumps({"d": "x = " + text + "\n"})
    [got] = _tolvo.loads(doc, "json").values("/d:: | decode(toml)")
    assert got == {"x": value}
    assert got["x"].utcoffset() == value.utcoffset()
