"""translit and modernize, checked against the case table tests/cases/translit.json: each row
runs `/t:: | QUERY` over a JSON document {"t": T} and gives the values or the ValueError's text."""

import json
import pathlib

import pytest

import _tolvo

ROWS = json.loads((pathlib.Path(__file__).resolve().parent.parent / "cases" / "translit.json")
                  .read_text(encoding="utf-8"))


def values(query, t):
    return _tolvo.loads(json.dumps({"t": t}), "json").values("/t:: | " + query)


@pytest.mark.parametrize("row", [pytest.param(r, id=f"{r['query']}:{json.dumps(r['t'], ensure_ascii=False)[:20]}")
                                 for r in ROWS])
def test_case(row):
    if "error" in row:
        with pytest.raises(ValueError) as raised:
            values(row["query"], row["t"])
        assert str(raised.value) == row["error"]
    else:
        assert values(row["query"], row["t"]) == row["values"]


def test_every_scheme_name_answers():
    for name in ["iso", "iso9", "gost", "bgn", "scientific", "passport", "iso843", "iso9985", "iso9984", "iso259",
                 "iso233", "iso15919", "iso11940", "iso3602", "icao", "мвд", "pcgn", "гост-а", "kunrei"]:
        assert values(f'translit("{name}")', "дом") != [None], name


def test_a_ten_megabyte_text_transliterates():
    text = "Съешь же ещё этих мягких французских булок. " * 240_000
    [got] = values("translit(gost)", text)
    assert got.startswith("S``esh` zhe eshhyo e`tix myagkix franczuzskix bulok. S``esh`")
    [auto] = values("translit", text)
    assert auto.startswith("Sʺešʹ že eŝë ètih mâgkih francuzskih bulok.")


def test_a_long_run_of_marks_normalizes_in_canonical_order():
    import random
    import unicodedata
    rng = random.Random(5)
    # marks of several classes (220, 230, 202, 1, 30, 33), one that decomposes (U+0344), and starters between runs
    marks = "\u0301\u0323\u0327\u0334\u064e\u0651\u0344\u0308\u0316"
    text = "".join(rng.choice("ǖaeб") + "".join(rng.choice(marks) for _ in range(rng.randint(0, 80)))
                   for _ in range(300))
    for form, query in [("NFC", "nfc"), ("NFD", "nfd")]:
        assert values(query, text) == [unicodedata.normalize(form, text)], form
    # all of it in one run on one letter
    run = "u" + "".join(rng.choice(marks) for _ in range(5000))
    assert values("nfc", run) == [unicodedata.normalize("NFC", run)]
