"""translate: the notes a translation writes beside its text reach the caller
as warnings, and a warnings filter that raises stops the call."""

import warnings

import pytest

import _tolvo


def notes_of(source, lang):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        text = _tolvo.translate(source, lang)
    return text, [(w.category, str(w.message)) for w in caught]


def test_each_note_is_a_user_warning():
    text, notes = notes_of("SELECT name FROM t WHERE name LIKE 'a%'", "sql")
    assert text == _tolvo.translate("SELECT name FROM t WHERE name LIKE 'a%'", "sql")
    assert notes and all(category is UserWarning for category, _ in notes)
    assert any(message.startswith("LIKE:") for _, message in notes)


def test_a_translation_without_notes_warns_nothing():
    assert notes_of(".a.b | length", "jq")[1] == []


def test_warnings_as_errors_raise_the_note():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning, match="^LIKE:"):
            _tolvo.translate("SELECT name FROM t WHERE name LIKE 'a%'", "sql")


def test_a_refusal_warns_nothing():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with pytest.raises(ValueError):
            _tolvo.translate("reduce .[] as $x (0; . + $x)", "jq")
    assert caught == []
