"""An empty object or array, and an object whose keys are 0, 1, ..., keep
their kind in an answer (the json closing, a table's input) from a source
that tells objects from arrays."""

import json

import pytest

import _tolvo

DATA = {"a": {}, "b": [], "k": {"1": "x", "0": "y"}, "l": [[], {}], "n": [1, 2]}
YAML = 'a: {}\nb: []\nk: {"1": x, "0": y}\nl: [[], {}]\nn: [1, 2]\n'
TOML = 'b = []\nl = [[], {}]\nn = [1, 2]\n[a]\n[k]\n1 = "x"\n0 = "y"\n'
# The same data as CBOR: a map of text keys, "k" with the keys "1" and "0".
CBOR = bytes.fromhex("a5" "6161a0" "616280" "616ba26131617861306179" "616c8280a0" "616e820102")


@pytest.fixture(params=["json", "yaml", "toml", "cbor"])
def doc(request, tmp_path):
    if request.param == "cbor":
        path = tmp_path / "data.cbor"
        path.write_bytes(CBOR)
        return _tolvo.open(str(path))
    text = {"json": json.dumps(DATA), "yaml": YAML, "toml": TOML}[request.param]
    return _tolvo.loads(text, request.param)


@pytest.mark.parametrize("query, answer", [
    ("/a | json", ["{}"]),
    ("/b | json", ["[]"]),
    ("/l | json", ["[[], {}]"]),
    ("/k | json | decode(json)", [{"1": "x", "0": "y"}]),
    ("/n | json | decode(json)", [[1, 2]]),
    ("/a @| #", [[{}]]),
    ("/b @| #", [[[]]]),
    ("/k @| #", [[{"1": "x", "0": "y"}]]),
])
def test_objects_and_arrays_keep_their_kind(doc, query, answer):
    assert doc.values(query) == answer


def test_the_whole_document(doc):
    assert json.loads(doc.values("^ | json")[0]) == DATA
