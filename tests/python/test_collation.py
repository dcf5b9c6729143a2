"""Sorting under a locale: `sort(LOCALE)` and `sort(LOCALE; atergo)`, in the context and as an
aggregate, with the embedded collation tailorings."""
import importlib.util
import json
import pathlib
import random

import pytest

import _tolvo
from collation_kit import GENERATOR, built, generated
from conftest import run_refusal

CASES = json.loads((pathlib.Path(__file__).resolve().parent.parent / "cases" / "collation.json")
                   .read_text(encoding="utf-8"))


def sort_call(locale):
    return "sort" if locale is None else f"sort({locale})"


@pytest.mark.parametrize("case", CASES, ids=lambda c: f"{c['locale']}:{','.join(map(str, c['words']))}")
def test_context_sort_under_a_locale(case):
    doc = json.dumps({"w": case["words"]}, ensure_ascii=False)
    assert _tolvo.run(f"/w/*:: @| {sort_call(case['locale'])}", doc, "json") == case["lines"]


def test_a_sorted_stream_joins_in_the_locales_order():
    doc = json.dumps({"w": ["öl", "zebra", "ål", "äpple"]})
    assert _tolvo.run('/w/*:: @| sort(sv) @| join(",")', doc, "json") == ["zebra,ål,äpple,öl"]


@pytest.mark.parametrize("locale", ["ja", "xx", "desc", "ja-JP", "zh-Hans"])
def test_a_locale_without_collation_fails_the_run(locale):
    assert run_refusal(f"/w/*:: @| sort({locale})", '{"w": ["b", "a"]}', "json") == (
        f"refused: sort: no collation for locale {locale}")


def test_atergo_before_the_locale_keeps_the_parsers_refusal():
    message = run_refusal("/w/*:: @| sort(atergo; de)", '{"w": ["b", "a"]}', "json")
    assert "sort takes a locale identifier, the word atergo, or both with the locale first" in message


def test_nodes_sort_by_their_names_under_a_locale():
    assert _tolvo.run("/o/* @| sort(sv)", '{"o": {"ö": 1, "z": 2, "a": 3}}', "json") == ["a", "z", "ö"]


def test_many_words_sort_under_sv():
    rng = random.Random(7)
    letters = "abcdefghijklmnopqrstuvwxyzåäöÅÄÖéü"
    words = ["".join(rng.choice(letters) for _ in range(rng.randint(1, 9))) for _ in range(100_000)]
    text = json.dumps({"w": words})
    # Swedish puts å, ä and ö after z: the first words start with a, the last ones with ö.
    first = _tolvo.run("/w/*:: @| sort(sv) @| first(3)", text, "json")
    last = _tolvo.run("/w/*:: @| sort(sv) @| last(3)", text, "json")
    assert len(first) == 3 and all(w[0] in "aA" for w in first), first
    assert len(last) == 3 and all(w[0] in "öÖ" for w in last), last


def test_the_generator_writes_the_same_bytes_twice(tmp_path):
    # The build that made the module ran it once already, over the same packages.
    one = generated(tmp_path / "one")
    two = built() or generated(tmp_path / "two")
    names = sorted(p.name for p in one.iterdir() if p.name != "embedded.cpp")
    assert "base.bin" in names and "fold.bin" in names and "sv.json" in names and "ru.txt" in names
    assert names == sorted(p.name for p in two.iterdir() if p.name != "embedded.cpp")
    for name in names:
        assert (one / name).read_bytes() == (two / name).read_bytes(), name


def generator():
    spec = importlib.util.spec_from_file_location("gen_sertalo_data", GENERATOR)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@pytest.mark.parametrize("stated, name, expected", [
    ({"sv": "reformed"}, "sv", "reformed"),
    # A locale's file that states none takes its parent's.
    ({"sv": "reformed", "sv_FI": None}, "sv_FI", "reformed"),
    ({"sv": "reformed", "sv_FI": "standard"}, "sv_FI", "standard"),
    ({"xx": None}, "xx", "standard"),
    ({}, "de_AT", "standard"),
])
def test_the_generator_takes_the_stated_default_collation(tmp_path, stated, name, expected):
    folder = tmp_path / "common" / "collation"
    folder.mkdir(parents=True)
    for locale, default in stated.items():
        line = f"<defaultCollation>{default}</defaultCollation>" if default else ""
        (folder / f"{locale}.xml").write_text(
            f'<ldml><collations>{line}<collation type="standard"><cr></cr></collation></collations></ldml>')
    assert generator().default_collation(str(tmp_path), name) == expected
