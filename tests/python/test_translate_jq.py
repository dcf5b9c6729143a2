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


# What jq writes before and after each input's values: no value of the callers' data holds a NUL.
BEGIN, END = "\u0000begin", "\u0000end"


def jq_answers(source, inputs):
    """What jq itself answers for each JSON value in turn, as jq_answer does, read from one run of
    jq: jq goes on to the next input after an error, writing the error's one line, so that an input
    whose values end without END failed with the next error line."""
    data = "".join(json.dumps(value) + "\n" for value in inputs)
    program = f"{json.dumps(BEGIN)}, ({source}), {json.dumps(END)}"
    run = subprocess.run([JQ, "-c", program], input=data, capture_output=True, text=True, timeout=30)
    errors = iter(run.stderr.splitlines())
    out = []
    for part in run.stdout.split(json.dumps(BEGIN) + "\n")[1:]:
        lines = part.splitlines()
        if lines and lines[-1] == json.dumps(END):
            out.append({"jq": [json.loads(line) for line in lines[:-1]]})
        else:
            out.append({"error": next(errors).split("): ", 1)[-1]})
    assert len(out) == len(inputs) and next(errors, None) is None, (run.stdout, run.stderr)
    # jq's status is its last input's alone: 5 where that one failed.
    assert run.returncode == (5 if "error" in out[-1] else 0), run.stderr
    return out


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


# The kinds of value add meets at "a", weighted for each mix a case draws from.
KINDS = {
    "int": lambda rng: rng.randint(-5, 5),
    "float": lambda rng: rng.random() * 10,
    "null": lambda rng: None,
    "string": lambda rng: "s%d" % rng.randint(0, 3),
    "number text": lambda rng: str(rng.randint(0, 9)),
    "array": lambda rng: [rng.randint(0, 2)],
    "object": lambda rng: {"k%d" % rng.randint(0, 2): 1},
    "boolean": lambda rng: rng.random() < 0.5,
}
MIXES = {
    "numbers": {"int": 6, "float": 4},
    "numbers and nulls": {"int": 3, "float": 3, "null": 2},
    "mixed": {"int": 6, "float": 4, "null": 2, "string": 1, "array": 1, "object": 1, "boolean": 1},
    "strings": {"string": 4, "number text": 2, "null": 1},
    "arrays": {"array": 4, "null": 1},
    "objects": {"object": 4, "null": 1},
    "nulls": {"null": 1},
    "numbers with one other": {"int": 20, "number text": 1, "object": 1, "boolean": 1},
}


def random_values(rng, mix):
    """A JSON array of objects whose "a" is drawn from the mix, sometimes
    missing, now and then beside an element that is no object or a deeper
    "a", as jq's add meets them."""
    names = list(MIXES[mix])
    weights = [MIXES[mix][name] for name in names]
    items = []
    for _ in range(rng.randint(0, 6)):
        roll = rng.random()
        if roll < 0.1:
            items.append({})
        elif roll < 0.13:
            items.append(rng.choice([None, 3, "x", [1], True]))
        else:
            item = {"a": KINDS[rng.choices(names, weights)[0]](rng)}
            if roll > 0.95:
                item["b"] = {"a": "deeper"}
            items.append(item)
    return items


ADD_SOURCES = [("map(.a) | add", lambda items: items), (".items | map(.a) | add", lambda items: {"items": items}),
               ("[.[] | .a] | add", lambda items: items),
               ("map(.a) | map(select(. != null)) | add", lambda items: items)]


@pytest.mark.parametrize("source,shaped", ADD_SOURCES, ids=[s for s, _ in ADD_SOURCES])
@pytest.mark.parametrize("mix", list(MIXES))
def test_add_answers_as_jq_over_random_data(source, shaped, mix):
    # Numbers take the engine's sum; every other mix must still answer, or fail, as jq does.
    import random
    rng = random.Random(source + mix)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", UserWarning)
        query = _tolvo.translate(source, "jq")
    inputs = [shaped(random_values(rng, mix)) for _ in range(40)]
    # A root that is no array, and an empty array.
    inputs += [shaped([]), 5, "text", None, {"x": {"a": 1}, "y": {"a": 2.5}}] if shaped([]) == [] else [shaped([])]
    for data, expected in zip(inputs, jq_answers(source, inputs)):
        case = {"source": source, "input": data}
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
