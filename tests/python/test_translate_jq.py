"""translate: a jq filter, translated and run, answers what jq 1.6 answers on
the same data, or raises where jq raises (the answers and errors were taken
from jq when the table was written), or is refused by name."""

import json
import math
import pathlib
import re
import subprocess
import warnings

import pytest

import _tolvo
from conftest import FIXTURES

CASES = pathlib.Path(__file__).resolve().parent.parent / "cases"
ANSWERS = json.loads((CASES / "translate_jq_answers.json").read_text(encoding="utf-8"))


def document(case):
    if "document" in case:
        return _tolvo.load(str(FIXTURES / "translate" / case["document"]))
    return _tolvo.loads(json.dumps(case["input"]), "json")


def jq_words(message):
    """jq's error message without the value jq quotes after a type: the
    translation names the type alone."""
    return re.sub(r"\b(null|boolean|number|string|array|object) \((?:[^()]|\([^()]*\))*\)", r"\1", message)


@pytest.mark.parametrize("case", ANSWERS, ids=[c["source"] for c in ANSWERS])
def test_answers_as_jq(case):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", UserWarning)
        query = _tolvo.translate(case["source"], "jq")
    if "error" in case:
        with pytest.raises(ValueError) as raised:
            document(case).values(query)
        assert str(raised.value) == "refused: " + jq_words(case["error"]), query
    else:
        assert document(case).values(query) == case["jq"], query


JQ = "/usr/bin/jq"


def jq_answer(case):
    """What jq itself answers for the case: its values, or its error message."""
    data = (FIXTURES / "translate" / case["document"]).read_text(encoding="utf-8") if "document" in case \
        else json.dumps(case["input"])
    run = subprocess.run([JQ, "-c", case["source"]], input=data, capture_output=True, text=True, timeout=30)
    if run.returncode == 0:
        return {"jq": [json.loads(line) for line in run.stdout.splitlines()]}
    # "jq: error (at <stdin>:0): message"; the values jq wrote before it are not kept.
    return {"error": run.stderr.strip().splitlines()[-1].split("): ", 1)[-1]}


def test_the_table_holds_jqs_answers():
    # The stored answers are jq's own, so that they cannot drift from it; no jq fails the test.
    assert pathlib.Path(JQ).exists(), "jq is needed to check the stored answers (scripts/install-deps.sh)"
    version = subprocess.run([JQ, "--version"], capture_output=True, text=True).stdout.strip()
    assert version == "jq-1.6", version
    for case in ANSWERS:
        stored = {key: case[key] for key in ("jq", "error") if key in case}
        assert jq_answer(case) == stored, case["source"]


@pytest.mark.parametrize("source,message", [
    ("1", "unsupported jq construct at offset 0: the literal 1 as a filter"),
    ('"a"', 'unsupported jq construct at offset 0: the literal "a" as a filter'),
    (".a - 1", "unsupported jq construct at offset 3: subtraction (-)"),
    (".a | - 1", "unsupported jq construct at offset 5: subtraction (-)"),
    ("map(.a - 1)", "unsupported jq construct at offset 7: subtraction (-)"),
    (".[] | select(.a - 1 > 0)", "unsupported jq construct at offset 16: subtraction (-)"),
    (".[] | select(.tags[] == 1)", "unsupported jq construct at offset 13: [] inside a condition"),
    (".[] | select(.a == .b)", "unsupported jq construct at offset 13: a comparison of two paths (==)"),
    (".[] | select(1 < 2)", "unsupported jq construct at offset 13: a comparison of two literals (<)"),
    ("[.[] | .a[1:2]]",
     "unsupported jq construct at offset 0: an array collect of arrays (a slice or map inside [...])"),
    ("first(.a)", "unsupported jq construct at offset 0: first with an argument"),
    ("join", "unsupported jq construct at offset 0: join without its separator"),
    ("add | length", "unsupported jq construct at offset 6: length after a value-producing command"),
    (".[] | select(.a? == 1)", "unsupported jq construct at offset 15: ? inside a condition"),
    # A pipe that ends the filter names the place after it.
    (".[] | select(.a == 1 |",
     "unsupported jq construct at offset 22: a pipe after a condition or a literal (only '| not' may follow one)"),
])
def test_refused_by_name(source, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.translate(source, "jq")
    assert str(raised.value) == message


ORDER_NOTE = ("sort, unique, min and max: arrays and objects among the elements are ordered by their JSON text "
              "here; jq orders them by their contents")


def notes_of(source):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        _tolvo.translate(source, "jq")
    return [str(w.message) for w in caught]


def test_notes_say_where_the_answer_may_differ():
    assert notes_of("[.[] | .a] | min") == [ORDER_NOTE]
    assert notes_of("[.a] | sort") == [ORDER_NOTE]
    assert notes_of("add") == []
    assert notes_of(".foo.bar") == []
    assert notes_of("sort | length") == [ORDER_NOTE]


def random_values(rng):
    """A JSON array of objects whose "a" is mostly a number, sometimes null,
    missing, or of another type, as jq's add meets them."""
    kinds = [lambda: rng.randint(-5, 5), lambda: rng.random() * 10, lambda: None, lambda: "s%d" % rng.randint(0, 3),
             lambda: [rng.randint(0, 2)], lambda: {"k%d" % rng.randint(0, 2): 1}, lambda: rng.random() < 0.5]
    weights = [6, 4, 2, 1, 1, 1, 1]
    items = []
    for _ in range(rng.randint(0, 6)):
        if rng.random() < 0.15:
            items.append({})
        else:
            items.append({"a": rng.choices(kinds, weights)[0]()})
    return items


@pytest.mark.parametrize("source", ["map(.a) | add", "[.[] | .a] | add", "map(.a) | map(select(. != null)) | add"])
def test_add_answers_as_jq_over_random_data(source):
    # Numbers take the engine's sum; every other mix must still answer, or fail, as jq does.
    import random
    rng = random.Random(source)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", UserWarning)
        query = _tolvo.translate(source, "jq")
    for _ in range(150):
        case = {"source": source, "input": random_values(rng)}
        expected = jq_answer(case)
        doc = document(case)
        if "error" in expected:
            with pytest.raises(ValueError) as raised:
                doc.values(query)
            assert str(raised.value) == "refused: " + jq_words(expected["error"]), case
        else:
            got = doc.values(query)
            assert len(got) == len(expected["jq"]), case
            for a, b in zip(got, expected["jq"]):
                assert a == b or (isinstance(a, float) and math.isclose(a, b, rel_tol=1e-12, abs_tol=1e-12)), case
