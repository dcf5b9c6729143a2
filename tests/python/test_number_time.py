"""The number, quantity and time built-ins per capsa, from the case table: each row puts its topic
under /v and pipes it through the call, then checks the shown lines, the Python values (with their
types: 3 is not 3.0) or the refusal."""

import datetime
import json
import math
import pathlib

import pytest

import _tolvo
from conftest import run_refusal

CASES = json.loads((pathlib.Path(__file__).resolve().parent.parent / "cases" / "number_time_builtins.json")
                   .read_text(encoding="utf-8"))


def case_query(case):
    return case.get("query") or "/v:: | " + case["call"]


@pytest.mark.parametrize("case", CASES, ids=[f"{c['topic']!r} | {c.get('call', c.get('query'))}" for c in CASES])
def test_case(case):
    doc_text = json.dumps({"v": case["topic"]})
    query = case_query(case)
    if "error" in case:
        assert run_refusal(query, doc_text, "json") == case["error"]
    elif "lines" in case:
        assert _tolvo.run(query, doc_text, "json") == case["lines"]
    else:
        got = _tolvo.loads(doc_text, "json").values(query)
        want = case["values"]
        assert got == want
        assert [type(g) for g in got] == [type(w) for w in want]


def values(query, doc='{"v": 0}'):
    return _tolvo.loads(doc, "json").values(query)


def test_haversine_reads_the_topic_as_the_first_latitude_or_takes_four_arguments():
    from_topic = values('/v:: | haversine(13.4; 48.86; 2.35)', '{"v": 52.52}')
    four = values('/v:: | haversine(52.52; 13.4; 48.86; 2.35)', '{"v": "ignored"}')
    assert from_topic == four
    assert math.isclose(four[0], 877.0899531760446, rel_tol=1e-9)  # Berlin to Paris


@pytest.mark.parametrize("call, sign", [
    ("loglik(100; 5; 100)", 1), ("chi2(100; 5; 100)", 1),
    ("loglik(100; 20; 100)", -1), ("chi2(100; 20; 100)", -1),
])
def test_keyness_is_negative_when_the_studied_corpus_uses_the_item_less(call, sign):
    (got,) = values("/v:: | " + call, '{"v": 10}')
    assert type(got) is float and math.copysign(1, got) == sign
    (four,) = values("/v:: | " + call.replace("(", "(10; "), '{"v": null}')
    assert four == got


def test_chi2_and_loglik_values():
    (chi2,) = values("/v:: | chi2(100; 5; 100)", '{"v": 10}')
    assert math.isclose(chi2, 200 * 500 ** 2 / (15 * 185 * 100 * 100))
    (g2,) = values("/v:: | loglik(100; 5; 100)", '{"v": 10}')
    assert math.isclose(g2, 2 * (10 * math.log(10 / 7.5) + 5 * math.log(5 / 7.5)))


def test_convert_keeps_the_magnitude_and_writes_the_target_unit():
    (q,) = values('/v:: | convert(km)', '{"v": "1500 m"}')
    assert (q.magnitude, q.unit, q.written) == (1500.0, "m", "1.5 km")
    (r,) = values('/v:: | quantity | round(2)', '{"v": "1.2345678 km"}')
    assert (r.magnitude, r.written) == (1230.0, "1.23 km")


def test_no_number_or_time_builtin_is_left_unsupported():
    names = ["number", "round", "floor", "ceil", "abs", "log", "log2", "log10", "exp", "sqrt", "pow(2)",
             "haversine", "quantity", "convert", "loglik(1; 2; 3)", "chi2(1; 2; 3)", "datetime", "epoch",
             "isoformat", "year", "month", "day", "hour", "minute", "second", "weekday", "date", "isodate",
             "isomonth", "isoweek", "seconds", "minutes", "hours", "days", "duration", "td", "strftime", "tfmt",
             "strptime", "tp", "period", "grain"]
    for name in names:
        assert _tolvo.run("/v:: | " + name, '{"v": null}', "json") == [""], name


# A datetime beyond Python's years is refused; one that epoch milliseconds give when read as
# seconds says so, and the form it advises answers the instant meant.
@pytest.mark.parametrize("number, message", [
    (1714557600000, "year 56302 is out of range; 1714557600000 seconds since 1970 look like milliseconds: "
                    "divide them first, '$_ div 1000 | datetime'"),
    (-2208988800000, "seconds since 1970 look like milliseconds"),
    (1714557600000000, "year 54334137 is out of range"),
])
def test_a_datetime_out_of_range_says_when_it_looks_like_milliseconds(number, message):
    doc = _tolvo.loads('{"t": %d}' % number, "json")
    with pytest.raises(ValueError) as raised:
        doc.values("/t:: | datetime")
    assert message in str(raised.value)
    if "milliseconds" in message:
        assert doc.values("/t:: | $_ div 1000 | datetime") == [
            datetime.datetime.fromtimestamp(number // 1000, datetime.timezone.utc)]
    else:
        assert "milliseconds" not in str(raised.value)
