"""XPath expressions translated and run over small documents answer what
XPath 1.0 answers (the answers were taken from lxml and are kept in the
table), stop the run by name where XPath would read text nodes the query
reads as one text, or are refused by name."""

import json
import math
import pathlib
import warnings

import pytest

import _tolvo

TABLE = json.loads((pathlib.Path(__file__).resolve().parent.parent / "cases" / "translate_xpath_answers.json")
                   .read_text(encoding="utf-8"))
DOCUMENTS = TABLE["documents"]
ANSWERS = [case for case in TABLE["answers"] if "answer" in case]
STOPPED = [case for case in TABLE["answers"] if "stopped" in case]


def run(source, document):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the notes are tested on their own
        query = _tolvo.translate(source, "xpath")
    values = _tolvo.loads(DOCUMENTS[document], "xml").values(query)
    # XPath's numbers are doubles.
    return [float(v) for v in values] if source.startswith(("sum(", "count(")) else values


def same(got, expected):
    return len(got) == len(expected) and all(
        a == b or (isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b))
        for a, b in zip(got, expected))


@pytest.mark.parametrize("case", ANSWERS, ids=[f"{c['source']}@{c['document']}" for c in ANSWERS])
def test_answers_as_xpath(case):
    got = run(case["source"], case["document"])
    assert same(got, case["answer"]), (got, case["answer"])


@pytest.mark.parametrize("case", STOPPED, ids=[f"{c['source']}@{c['document']}" for c in STOPPED])
def test_stops_where_xpath_reads_text_nodes_apart(case):
    with pytest.raises(ValueError) as stopped:
        run(case["source"], case["document"])
    assert str(stopped.value) == case["stopped"]


@pytest.mark.parametrize("case", TABLE["refusals"], ids=[c["source"] for c in TABLE["refusals"]])
def test_refused_by_name(case):
    with pytest.raises(ValueError) as refused:
        _tolvo.translate(case["source"], "xpath")
    assert str(refused.value) == case["error"]


TEXT_NOTE = ("text(): XPath splits an element's text into several text nodes at a comment or processing "
             "instruction inside it; Tolvo reads the element's text as one")


@pytest.mark.parametrize("source,notes", [
    ("//*[text() = 'x']/@id | //*/text()", [TEXT_NOTE]),
    ("//book[@id = 'x']", []),
    ("//*[title]/text()", [TEXT_NOTE]),
    ("//*[@id = 'x']", []),
])
def test_warns_where_xpath_may_answer_otherwise(source, notes):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        _tolvo.translate(source, "xpath")
    assert [str(w.message) for w in caught] == notes


def test_the_table_holds_xpaths_answers():
    import lxml.etree as etree
    for case in ANSWERS + STOPPED:
        tree = etree.fromstring(DOCUMENTS[case["document"]]).getroottree()
        result = tree.xpath(case["source"])
        if isinstance(result, float):
            result = [result]
        else:
            result = [tree.getpath(item) if isinstance(item, etree._Element) else str(item) for item in result]
        assert same(result, case.get("answer", case.get("xpath_answer"))), case["source"]


def random_predicate(rng, depth=0):
    """A boolean predicate of the kinds people write: attribute and child
    tests, comparisons, not(), and/or, and groups, some doubled."""
    if depth > 3 or rng.random() < 0.3:
        return rng.choice(["@x", "@y", "@z", "b", "not(@w)", "@x = 1", "@y != '1'", "@z > 0", "b = 'u'",
                           "contains(@id, '2')", "position() != 2", "@x < @z"])
    roll = rng.random()
    inner = random_predicate(rng, depth + 1)
    if roll < 0.25:
        return "not(" + inner + ")"
    if roll < 0.45:
        return "(" + inner + ")"
    if roll < 0.55:
        return "((" + inner + "))"
    return inner + rng.choice([" and ", " or "]) + random_predicate(rng, depth + 1)


def test_random_predicates_answer_as_lxml():
    # Groups, negations and and/or nest as the source writes them: no run of the
    # translation reads as another construct, and each answers as lxml does.
    import random
    import lxml.etree as etree
    xml = ('<r><a id="1" x="1" z="1"><b>u</b></a><a id="2" y="1" z="1"/><a id="3" w="1"><b>v</b></a><a id="4"/>'
           '<a id="12" x="2" z="3"><b>u</b><b/></a></r>')
    tree = etree.fromstring(xml).getroottree()
    doc = _tolvo.loads(xml, "xml")
    rng = random.Random(157)
    for _ in range(300):
        source = "//a[" + random_predicate(rng) + "]/@id"
        expected = [str(v) for v in tree.xpath(source)]
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                query = _tolvo.translate(source, "xpath")
        except ValueError as refused:
            # Only what the translator names may be refused, never a text it wrote.
            assert str(refused).startswith("unsupported XPath construct at offset"), (source, str(refused))
            continue
        assert doc.values(query) == expected, (source, query)
