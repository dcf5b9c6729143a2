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


ORDER_NOTE = ("sort, unique, min and max: arrays and objects among the elements are ordered by their JSON text "
              "here; jq orders them by their contents")


def test_each_note_is_a_user_warning():
    text, notes = notes_of("sort", "jq")
    assert _tolvo.loads("[2, 1]", "json").values(text) == [[1, 2]]
    assert notes == [(UserWarning, ORDER_NOTE)]


def test_a_translation_without_notes_warns_nothing():
    assert notes_of("first", "jq")[1] == []
    assert notes_of("add", "jq")[1] == []


def test_warnings_as_errors_raise_the_note():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning) as raised:
            _tolvo.translate("sort", "jq")
    assert str(raised.value) == ORDER_NOTE


def test_a_refusal_warns_nothing():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with pytest.raises(ValueError):
            _tolvo.translate("reduce .[] as $x (0; . + $x)", "jq")
    assert caught == []
