import pytest

import _tolvo

TEXT = "\u00c4rger kam. Dann 3,5 Tage \u00abRuhe\u00bb!\n\nEnde"


@pytest.fixture
def doc():
    return _tolvo.loads(TEXT, "corpus")


def test_text_has_no_sentences_corpus_has_them(doc):
    assert _tolvo.loads(TEXT, "text").nodes("/paragraph[1]/sentence") == []
    assert doc.format == "corpus"
    assert doc.nodes("/paragraph[1]/sentence") == ["/paragraph[1]/sentence[1]", "/paragraph[1]/sentence[2]"]
    assert doc.nodes("/paragraph[2]/sentence") == ["/paragraph[2]/sentence"]


@pytest.mark.parametrize("query, expected", [
    ("/paragraph[1]/sentence[2]::text", ["Dann 3,5 Tage \u00abRuhe\u00bb!"]),
    ("/paragraph[1]/sentence[2]/token::text", ["Dann", "3,5", "Tage", "\u00ab", "Ruhe", "\u00bb", "!"]),
    ("/paragraph[1]/sentence[2]/token::class", ["word", "number", "word", "punct", "word", "punct", "punct"]),
    ("/paragraph[1]/sentence[2]/token[3]::lower", ["tage"]),
    # Characters, not bytes: the first sentence's Ä counts one.
    ("/paragraph[1]/sentence[1]/token[2]::::at", [6]),
    ("/paragraph[1]/sentence[1]/token[2]::::end", [9]),
    ("/paragraph[1]/sentence[2]::::at", [11]),
    ("/paragraph[1]/sentence[2]::::end", [32]),
    # Numbers run on through the document.
    ("/paragraph[2]/sentence/token::::n", [11]),
    ("/paragraph[2]/sentence/token::::sentence", [3]),
    ("//sentence::ord", [1, 2, 3]),
    ("/paragraph[2]/sentence::::n", [3]),
    ("/paragraph[1]/sentence[2]/token<quote>::text", ["\u00ab", "\u00bb"]),
    ("/paragraph[1]/sentence[2]/token<number>::text", ["3,5"]),
    ("/paragraph[1]/sentence[1]/token<punct>::text", ["."]),
    ("/paragraph[1]/sentence[1]/token<word>::text", ["\u00c4rger", "kam"]),
    ("/paragraph[1]/sentence<derived>::text", ["\u00c4rger kam.", "Dann 3,5 Tage \u00abRuhe\u00bb!"]),
    ("//token[::lower = \"tage\"]::text", ["Tage"]),
    ("//token[::lower = \"ende\"]", ["/paragraph[2]/sentence/token"]),
    ("/paragraph[2]/sentence/token::sentence", ["Ende"]),
])
def test_sentences_and_tokens(doc, query, expected):
    assert doc.values(query) == expected


def test_blank_text_and_blank_paragraphs():
    assert _tolvo.loads("", "corpus").nodes("//sentence") == []
    doc = _tolvo.loads("   \n\n \t \n\nOne.", "corpus")
    assert doc.nodes("//sentence") == ["/paragraph/sentence"]


@pytest.mark.parametrize("text, tokens", [
    ("3.14", [["3.14", "number"]]),
    ("42nd", [["42nd", "word"]]),
    ("a \u2014 b", [["a", "word"], ["\u2014", "punct"], ["b", "word"]]),
    # Without dictionaries Thai and Han come one character a token.
    ("\u0e20\u0e32", [["\u0e20", "word"], ["\u0e32", "word"]]),
    ("\u4e2d\u6587", [["\u4e2d", "word"], ["\u6587", "word"]]),
])
def test_tokens_of_short_texts(text, tokens):
    doc = _tolvo.loads(text, "corpus")
    assert [[t, c] for t, c in zip(doc.values("//token::text"), doc.values("//token::class"))] == tokens
