import pytest

import _tolvo


def conllu(*lines):
    return "\n".join("\t".join(line) if isinstance(line, tuple) else line for line in lines) + "\n"


def row(id_, form, lemma="_", upos="_", head="_", deprel="_", deps="_", misc="_", feats="_"):
    return (id_, form, lemma, upos, "_", feats, head, deprel, deps, misc)


GERMAN = conllu(
    "# sent_id = s1",
    "# text = Wir gehen zum Haus.",
    row("1", "Wir", "wir", "PRON", "2", "nsubj", feats="Case=Nom|Number=Plur"),
    row("2", "gehen", "gehen", "VERB", "0", "root"),
    row("3-4", "zum"),
    row("3", "zu", "zu", "ADP", "5", "case"),
    row("4", "dem", "der", "DET", "5", "det"),
    row("5", "Haus", "Haus", "NOUN", "2", "obl", misc="SpaceAfter=No"),
    row("6", ".", ".", "PUNCT", "2", "punct"),
    "",
    "# text = Es regnet 3 Tage",
    row("1", "Es", head="2", deps="2:expl|0:root|8.1:obj"),
    row("2", "regnet", head="07"),
    row("3", "3", upos="NUM"),
    row("8.1", "ist"),
    row("4", "Tage"),
)


@pytest.fixture(scope="module")
def german():
    return _tolvo.loads(GERMAN, "corpus-conllu")


@pytest.mark.parametrize("query, expected", [
    ("//sentence::text", ["Wir gehen zum Haus.", "Es regnet 3 Tage"]),
    ("/sentence[1]::sent_id", ["s1"]),
    ("/sentence[1]/token::text", ["Wir", "gehen", "zu", "dem", "Haus", "."]),
    ("/sentence[1]/token[1]::lemma", ["wir"]),
    ("/sentence[1]/token[1]::upos", ["PRON"]),
    ("/sentence[1]/token[1]::Number", ["Plur"]),
    ("/sentence[1]/token[1]::feats", ["Case=Nom|Number=Plur"]),
    ("/sentence[1]/token::class", ["word", "word", "word", "word", "word", "punct"]),
    # The words of "zum" carry it and stand where it stands.
    ("/sentence[1]/token::mwt", [None, None, "zum", "zum", None, None]),
    ("/sentence[1]/token::::mwt", [None, None, "3-4", "3-4", None, None]),
    ("/sentence[1]/token::::at", [0, 4, 10, 10, 14, 18]),
    # Word numbers run on across sentences; the empty node has none.
    ("//token::::n", [1, 2, 3, 4, 5, 6, 7, 8, 9, None, 10]),
    ("/sentence[2]/token::::sentence", [2, 2, 2, 2, 2]),
    ("/sentence[2]/token[3]::class", ["number"]),
    ("/sentence[2]/token::id", ["1", "2", "3", "8.1", "4"]),
    ('//token[::text = "Haus"]->head::text', ["gehen"]),
    ('//token[::text = "gehen"]<-head::text', ["Wir", "Haus", "."]),
    ('//token[::text = "gehen"]->head::text', []),
    # "07" is not the ID "7" nor "2": ID texts are compared as written.
    ('//token[::text = "regnet"]->head::text', []),
    ('//token[::text = "Es"]->ehead::text', ["regnet", "ist"]),
    ('//token[::text = "ist"]<-ehead::text', ["Es"]),
])
def test_corpus_columns_heads_and_offsets(german, query, expected):
    assert german.values(query) == expected


def test_relation_of_a_head_link(german):
    assert german.values('//token[::text = "Haus"]->head[$- = "head"]::text') == ["gehen"]
    assert german.values('//token[::text = "Haus"]->head->head::text') == []


@pytest.mark.parametrize("text, message", [
    ("# c\n1\tx\n\n1 a", "CoNLL-U line 4: expected tab-separated columns"),
    ("1\ta\n\n\n1\tb\n3-2\tc\n", 'CoNLL-U line 5: malformed multiword range "3-2"'),
    ("x\ta\n", 'CoNLL-U line 1: malformed token id "x"'),
    (".1\ta\n", 'CoNLL-U line 1: malformed empty-node id ".1"'),
    ("1-x\ta\n", 'CoNLL-U line 1: malformed multiword range "1-x"'),
    ("4294967296\ta\n", 'CoNLL-U line 1: malformed token id "4294967296"'),
    ('"\\\ta\n', 'CoNLL-U line 1: malformed token id "\\"\\\\"'),
    ("# global.columns = FORM LEMMA\nParis\tParis\n", "CoNLL-U line 2: no token id"),
    ("\ta\n", "CoNLL-U line 1: no token id"),
    # A line with a blank before "#" is a token line.
    (" # c\tz\n", 'CoNLL-U line 1: malformed token id " # c"'),
])
def test_errors(text, message):
    for format in ("conllu", "corpus-conllu"):
        with pytest.raises(ValueError) as raised:
            _tolvo.loads(text, format)
        assert str(raised.value) == "reading CoNLL-U: " + message


@pytest.mark.parametrize("text, sentences", [
    # Carriage returns, no blank line at the end, blank lines before and between.
    ("\r\n\r\n1\ta\r\n2\tb\r\n\r\n\r\n1\tc", ["a b", "c"]),
    # Rebuilt without a text comment: a multiword token stands for its words.
    (conllu(row("1-2", "du"), row("1", "de"), row("2", "le"), row("3", "chat")), ["du chat"]),
    (conllu(row("1", "Hallo", misc="SpaceAfter=No"), row("2", "!")), ["Hallo!"]),
    (conllu(row("1", "Hallo", misc="Gloss=hi|spaceafter=No"), row("2", "!")), ["Hallo!"]),
    (conllu(row("1", "Hallo", misc="SpaceAfter=no"), row("2", "!")), ["Hallo !"]),
    (conllu(row("1", "a"), row("1.1", "gap"), row("2", "b")), ["a b"]),
    (conllu("# text= given  ", row("1", "x")), ["given"]),
    # 5.x is an empty node numbered 5.
    ("1\ta\n5.x\tb\n", ["a"]),
])
def test_sentence_texts(text, sentences):
    assert _tolvo.loads(text, "conllu").values("//sentence::text") == sentences


def test_multiword_words_carry_their_token():
    doc = _tolvo.loads(conllu(row("1-2", "du"), row("1", "de"), row("2", "le"), row("3", "chat")),
                       "corpus-conllu")
    assert doc.values("//token::mwt") == ["du", "du", None]
    assert doc.values("//token::::mwt") == ["1-2", "1-2", None]
    assert doc.values("//token::::at") == [0, 0, 3]


def test_extra_columns_of_conllu_plus():
    text = "# global.columns = ID FORM SEM:NE\n1\tParis\tB-LOC\n2\tliegt\n3\tda\t_\n"
    doc = _tolvo.loads(text, "corpus-conllu")
    assert doc.values("//token::text") == ["Paris", "liegt", "da"]
    assert doc.values('//token[::text = "Paris"]::SEM-NE') == ["B-LOC"]
    assert doc.values("//token::lemma") == [None, None, None]
    assert doc.values('//token[::text = "liegt"]::SEM-NE') == [None]


def test_text_document_has_sections_and_paragraphs_but_no_tokens():
    text = conllu(
        "# newdoc id = d1", "# newpar", row("1", "Eins"), "",
        row("1", "Zwei"), "",
        "# newpar id = p2", row("1", "Drei"), "",
        "# newdoc", row("1", "Vier"),
    )
    doc = _tolvo.loads(text, "conllu")
    assert doc.nodes("/*") == ["/section[1]", "/section[2]"]
    assert doc.values("/section[1]::title") == ["d1"]
    assert doc.nodes("/section[1]/*") == ["/section[1]/paragraph[1]", "/section[1]/paragraph[2]"]
    assert doc.values("/section[1]/paragraph[1]/sentence::text") == ["Eins", "Zwei"]
    assert doc.values("/section[2]/sentence::text") == ["Vier"]
    assert doc.values("//sentence::ord") == [1, 2, 3, 4]
    assert doc.nodes("//token") == []


def test_entity_mentions_follow_the_global_spec():
    text = conllu(
        "# global.Entity = eid-head-etype",
        row("1", "Anna", misc="Entity=(e1-1-person"),
        row("2", "Berg", misc="Entity=e1)"),
        row("3", "lacht"),
    )
    doc = _tolvo.loads(text, "corpus-conllu")
    assert doc.values("//token::entity") == ["person", "person", None]
    assert doc.values("//token::mention") == ["Anna Berg", "Anna Berg", None]
    assert doc.values("//token::::entity") == ["e1", "e1", None]
    # A lower-case "global.entity" is not the spec: the type is then the second part.
    lower = _tolvo.loads(text.replace("global.Entity", "global.entity"), "corpus-conllu")
    assert lower.values("//token::entity") == ["1", "1", None]
