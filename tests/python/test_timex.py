"""The `timex` built-in from the case table: each row pipes its text through timex in its language
and checks every record found (text, at, kind, value, grain, in that order) or the refusal."""

import json
import os
import pathlib
import subprocess
import sys

import pytest

import _tolvo
from conftest import run_refusal

CASES = json.loads((pathlib.Path(__file__).resolve().parent.parent / "cases" / "timex.json")
                   .read_text(encoding="utf-8"))

FIELDS = ["text", "at", "kind", "value", "grain"]


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def query(text, lang):
    return "^ | " + quoted(text) + " | timex(" + lang + ") | json"


def found(text, lang):
    return [json.loads(line) for line in _tolvo.run(query(text, lang), "{}", "json")]


@pytest.mark.parametrize("case", CASES, ids=[f"{c['lang']}:{c['text']}" for c in CASES])
def test_case(case):
    if "error" in case:
        assert run_refusal(query(case["text"], case["lang"]), "{}", "json") == case["error"]
        return
    records = found(case["text"], case["lang"])
    assert [list(r) for r in records] == [FIELDS] * len(records)
    assert [[r[f] for f in FIELDS] for r in records] == case["found"]


def test_null_topic_gives_no_values_and_no_refusal():
    assert _tolvo.loads('{"v": null}', "json").values("/v:: | timex") == []


def test_records_are_python_dicts_in_field_order():
    (record,) = _tolvo.loads('{"v": "see you tomorrow"}', "json").values("/v:: | timex")
    assert list(record.items()) == [("text", "tomorrow"), ("at", 8), ("kind", "relative"),
                                    ("value", "+P1D"), ("grain", None)]


def test_no_two_records_share_a_character():
    text = "On Monday, 5 May 2025, two weeks later, the day after tomorrow at 10:30 pm, for a day."
    records = found(text, "en")
    spans = [(r["at"], r["at"] + len(r["text"])) for r in records]
    assert spans == sorted(spans)
    assert all(a_end <= b_start for (_, a_end), (b_start, _) in zip(spans, spans[1:]))
    assert [text[s:e] for s, e in spans] == [r["text"] for r in records]


@pytest.mark.parametrize("lang", ["en", "de", "fr", "es", "it", "pt", "ru", "tr", "ar", "zh", "ja"])
def test_every_locale_compiles_and_finds_an_iso_date(lang):
    assert found("x 2024-05-06 x", lang) == [
        {"text": "2024-05-06", "at": 2, "kind": "date", "value": "2024-05-06", "grain": "day"}]


THREADED_FIRST_CALLS = """
import json, sys, threading
import _tolvo
texts = {"pt": "depois de amanhã", "tr": "İki gün sonra", "it": "dopodomani"}
results, errors = [], []
start = threading.Barrier(6)
def worker():
    try:
        start.wait()
        for lang, text in texts.items():
            doc = _tolvo.loads(json.dumps({"v": text}), "json")
            results.append([lang] + [r["value"] for r in doc.values("/v:: | timex(" + lang + ")")])
    except BaseException as e:
        errors.append(repr(e))
threads = [threading.Thread(target=worker) for _ in range(6)]
for t in threads: t.start()
for t in threads: t.join()
print(json.dumps({"errors": errors, "results": sorted(results)}))
"""


def test_first_calls_from_several_threads_agree():
    # A fresh process, so that the locales are compiled by the racing threads themselves.
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    out = subprocess.run([sys.executable, "-c", THREADED_FIRST_CALLS], capture_output=True, text=True,
                         env=env, timeout=60, check=True)
    got = json.loads(out.stdout)
    assert got["errors"] == []
    assert got["results"] == sorted([["pt", "+P2D"], ["tr", "+P2D"], ["it", "+P2D"]] * 6)
