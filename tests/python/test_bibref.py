"""The `bibref` built-in over the case table tests/cases/bibref.json: each row reads one
reference-list entry under a standard and gives the record, fields in reader order, or null,
or the ValueError's text."""

import json
import pathlib

import pytest

import _tolvo

CASES = pathlib.Path(__file__).resolve().parent.parent / "cases"
ROWS = json.loads((CASES / "bibref.json").read_text(encoding="utf-8"))


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def run_bibref(call, entry):
    if isinstance(entry, str):
        return _tolvo.run("^ | " + quoted(entry) + " | " + call + " | json", "{}", "json")
    return _tolvo.run("/t:: | " + call + " | json", json.dumps({"t": entry}), "json")


@pytest.mark.parametrize("row", [pytest.param(r, id=f"{r.get('std', r.get('query'))}:{str(r['entry'])[:30]}")
                                 for r in ROWS])
def test_case(row):
    call = row.get("query") or f"bibref({row['std']})"
    if "error" in row:
        with pytest.raises(ValueError) as raised:
            run_bibref(call, row["entry"])
        assert str(raised.value) == row["error"]
        return
    [text] = run_bibref(call, row["entry"])
    got = json.loads(text)
    assert got == row["record"]
    if got is not None:
        assert list(got) == list(row["record"]), "field order"


@pytest.mark.parametrize("filler", ["word ", '"', "10. ", "(", "[", "И. ", ". – ", "a, ", "\u201c. "])
def test_a_megabyte_entry_is_read(filler):
    # Runs of one mark over a megabyte must not make any reader scan back over the run.
    entry = "Author, Anne. Book of Days. Chicago: Example Press, 2010. " + filler * (1_000_000 // len(filler))
    for std in ("gost", "gb7714", "cmos", "ams"):
        [text] = run_bibref(f"bibref({std})", entry)
        got = json.loads(text)
        assert got is None or isinstance(got, dict)
