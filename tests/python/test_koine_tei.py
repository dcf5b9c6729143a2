"""TEI editions opened through the koine route (and the lit: reading where it differs): what a
user queries of each element family once the edition is the text model, and two hand-written
editions, a play and a dictionary, under tables of queries and answers."""
import shutil

import pytest

import _tolvo
from conftest import FIXTURES

TEI = '<TEI xmlns="http://www.tei-c.org/ns/1.0">{}<text>{}</text></TEI>'


def edition(body, header="", front="", back=""):
    text = f"<front>{front}</front>" if front else ""
    text += f"<body>{body}</body>"
    text += f"<back>{back}</back>" if back else ""
    return TEI.format(f"<teiHeader>{header}</teiHeader>" if header else "", text)


@pytest.fixture
def here(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    for name in ("lantern.xml", "bark.xml"):
        shutil.copy(FIXTURES / "tei" / name, tmp_path / name)
    return tmp_path


# One edition for each family of elements, and what its queries answer through koine:.
FAMILIES = [
    ("divisions", edition('<div type="chapter"><head>One</head><p>Text</p></div>'
                          "<div><head>A</head><div><head>B</head><p>x</p></div></div>"),
     [("/section::title", ["One", "A"]), ("/section/section::title", ["B"]),
      ("/section[2]/section/paragraph::text", ["x"])]),
    ("header and front", edition("<p>x</p>", header="<fileDesc><titleStmt><title type=\"main\">Main</title>"
                                                    "<title type=\"sub\">Sub</title><author>Jane   Roe</author>"
                                                    "</titleStmt></fileDesc>",
                                 front="<docTitle><titlePart>Front title</titlePart></docTitle><byline>by J.</byline>"
                                       "<div><p>a preface left out</p></div><argument><p>The gist.</p></argument>"),
     [("::title", ["Main"]), ("::author", ["Jane Roe"]),
      # The front's divisions are left out; its title page and argument are kept.
      ("/paragraph::text", ["Main", "Sub", "Jane Roe", "Front title", "by J.", "The gist.", "x"])]),
    ("running text", edition('<p><hi rend="bold">Bold</hi> and <foreign xml:lang="la">verbum</foreign>, '
                             '<persName ref="#h">Hamlet</persName>, <choice><sic>teh</sic><corr>the</corr></choice> '
                             "end<lb/>line &amp; more.</p>"),
     [("//paragraph::text", ["Bold and verbum, Hamlet, the end line & more."])]),
    ("notes", edition("<p>One<note>First note.</note> two<note><p>a</p><p>b</p></note>.</p>"),
     [("/paragraph::text", ["One two."]), ("/footnote::text", ["First note.", "a\nb"]),
      ("/footnote::onym", ["n1", "n2"]), ("/paragraph/footnote::", ["First note.", "a\nb"]),
      ("/footnote[2]/paragraph::text", ["a", "b"])]),
    ("quotations", edition("<quote><p>a</p><p>b</p></quote><cit><quote>q</quote><bibl>Source</bibl></cit>"
                           "<epigraph><cit><quote><lg><l>Sing, goddess</l></lg></quote><bibl>Hom.</bibl></cit>"
                           "</epigraph>"),
     [("/blockquote[1]/paragraph::text", ["a", "b"]), ("/blockquote::attribution", [None, "Source", "Hom."]),
      ("/blockquote[3]/verse//stichos::text", ["Sing, goddess"])]),
    ("figures", edition('<figure xml:id="f1"><graphic url="a.png"/><head>The tower</head></figure><p>x</p>'),
     [("/paragraph::text", ["The tower", "x"])]),
    ("lists", edition("<list><item>a</item><item>b</item></list><list type=\"ordered\"><item>c</item><item>d</item>"
                      "</list><list><label>term</label><item>meaning</item></list>"),
     [("/unordered-list[1]/unordered-item::text", ["a", "b"]), ("/ordered-list/ordered-item::ord", [1, 2]),
      ("/ordered-list/ordered-item::text", ["c", "d"]), ("/unordered-list[2]/unordered-item::title", ["term"]),
      ("/unordered-list[2]/unordered-item/paragraph::text", ["meaning"])]),
    ("tables", edition('<table><head>Tides</head><row role="label"><cell>day</cell><cell>height</cell></row>'
                       "<row><cell>Mon</cell><cell>2 m</cell></row><row><cell>Tue</cell><cell>3 m</cell></row>"
                       "</table>"),
     [("/ordered-list::title", ["Tides"]), ("/ordered-list/ordered-item::ord", [1, 2]),
      ("/ordered-list/ordered-item[2]//unordered-item::title", ["day", "height"]),
      ("/ordered-list/ordered-item[2]//unordered-item::text", ["day: Tue", "height: 3 m"])]),
    ("verse", edition("<lg><head>Song</head><lg><l>a</l><l>b</l></lg><lg><l>c</l></lg></lg>"),
     [("/verse::title", ["Song"]), ("/verse/strophe::ord", [1, 2]),
      ("/verse/strophe[1]/stichos::text", ["a", "b"]), ("//stichos::ord", [1, 2, 3])]),
    ("drama", edition('<stage>Enter both.</stage><sp who="#a"><speaker>ANN.</speaker><p>Prose speech.</p></sp>'
                      "<sp><speaker>BO.</speaker><lg><l>one</l><l>two</l></lg></sp>"
                      '<said who="#h"><label>HAMLET.</label>Words, words.</said>'),
     [("/paragraph::text", ["Enter both.", "Prose speech.", "Words, words."]),
      ("/paragraph::title", [None, "ANN.", "HAMLET"]), ("/verse::title", ["BO."]),
      ("/verse//stichos::text", ["one", "two"])]),
    ("cast lists", edition('<castList><head>Persons</head><castItem xml:id="ham">Hamlet</castItem>'
                           "<castGroup><castItem>Ophelia</castItem><roleDesc>a lady</roleDesc></castGroup></castList>"),
     [("/paragraph::text", ["Persons", "Hamlet", "Ophelia", "a lady"])]),
    ("letters", edition("<opener><dateline>Rome, 1 May</dateline><salute>Dear Bo,</salute></opener><p>Body.</p>"
                        "<closer><signed>Ann</signed></closer>"),
     [("/paragraph::text", ["Rome, 1 May", "Dear Bo,", "Body.", "Ann"])]),
    ("apparatus", edition("<app><lem><p>kept</p></lem><rdg><p>variant</p></rdg></app>"
                          "<p>A <app><lem>right</lem><rdg>wrong</rdg></app> word.</p>"),
     [("/paragraph::text", ["kept", "A right word."])]),
    ("links", edition('<p>See <ref target="http://x.org/a">the site</ref>.</p>'),
     [("/paragraph::text", ["See the site (http://x.org/a)."]), ("//ref::target", ["http://x.org/a"])]),
    ("bibliography", edition('<p>As <ref target="#smith99">Smith</ref> says.</p>',
                             back='<listBibl><bibl xml:id="smith99"><author>Smith</author><title level="m">Book'
                                  "</title><date>1999</date></bibl></listBibl><div><p>back matter left out</p></div>"),
     [("/paragraph::text", ["As Smith says."]), ("/bib::onym", ["smith99"]), ("/bib::author", ["Smith"]),
      ("/bib::title", ["Book"]), ("/bib::year", ["1999"]), ("//cit::target", ["smith99"]),
      ("//cit-->::title", ["Book"])]),
]


@pytest.mark.parametrize("family, text, answers", FAMILIES, ids=[row[0] for row in FAMILIES])
def test_each_element_family_reads_as_the_text_model(here, family, text, answers):
    (here / "e.xml").write_text(text, encoding="utf-8")
    doc = _tolvo.open("koine:e.xml")
    assert doc.format == "text"
    for query, expected in answers:
        assert doc.values(query) == expected, query


# Where the literary reading differs: characters, dialogue, spans that keep the facts the
# plain reading drops, milestones, and sentences in every block.
LITERARY = [
    (edition('<listPerson><person xml:id="p1"><persName>Ann</persName><note>a writer</note></person></listPerson>'),
     [("/character::onym", ["p1"]), ("/character::title", ["Ann"]), ("/character::text", ["Ann\na writer"])]),
    (edition('<castList><castItem xml:id="ham">Hamlet</castItem><castItem xml:id="oph">Ophelia</castItem>'
             "</castList>"),
     [("/character::onym", ["ham", "oph"]), ("/character::title", ["Hamlet", "Ophelia"])]),
    (edition('<sp><speaker>ANN.</speaker><p>Go. Now.</p></sp><said who="#h"><label>HAMLET.</label>Words.</said>'),
     [("/dialogue::title", ["ANN.", "HAMLET"]), ("/dialogue::text", ["Go. Now.", "Words."]),
      ("/dialogue[1]/sentence::text", ["Go.", "Now."])]),
    (edition('<p><hi rend="bold">Bold</hi> and <foreign xml:lang="la">verbum</foreign>, '
             "<choice><sic>teh</sic><corr>the</corr></choice> end.</p>"),
     [("//strong::", ["Bold"]), ("//emphasis::", ["verbum"]), ("//emphasis::lang", ["la"]), ("//choice::", ["the"])]),
    (edition("<p><q>quoted</q> and <said aloud=\"false\">thought</said>.</p>"),
     [("//quotation::", ["quoted", "thought"])]),
    (edition('<p>a<milestone unit="page" n="12"/>b and more.</p>'),
     [("//milestone::scheme", ["page"]), ("//milestone::value", ["12"]), ("/paragraph::text", ["ab and more."])]),
    (edition("<div><head>Intro</head><p>One. Two<note>A note.</note>.</p></div>"),
     [("//sentence::text", ["Intro", "One.", "Two.", "A note."])]),
]


@pytest.mark.parametrize("text, answers", LITERARY)
def test_the_literary_reading_of_an_edition(here, text, answers):
    (here / "e.xml").write_text(text, encoding="utf-8")
    doc = _tolvo.open("lit:e.xml")
    for query, expected in answers:
        assert doc.values(query) == expected, query


@pytest.mark.parametrize("body, detail", [
    ("<foo/>", 'unsupported Open { name: "foo", attrs: [], self_closing: true } at block level'),
    ("<p>x", "unterminated <p>"),
    ("<lg><l>a</l>stray</lg>", 'unsupported Text("stray") in <lg>'),
    ("<entry><form><orth>a</orth>", "unterminated <form>"),
])
@pytest.mark.parametrize("route, context", [
    ("koine", "importing e.xml through vemra: "),
    ("lit", "reading e.xml as tei: "),
])
def test_an_edition_the_importer_refuses_is_refused_by_name(here, body, detail, route, context):
    # The edition breaks off after the faulty element.
    (here / "e.xml").write_text(f'<TEI xmlns="http://www.tei-c.org/ns/1.0"><text><body>{body}', encoding="utf-8")
    with pytest.raises(ValueError) as raised:
        _tolvo.open(f"{route}:e.xml")
    assert str(raised.value) == f"{context}missing or unreadable resource: tei import: {detail}"


PLAY = [
    ("::title", ["The Lantern-Keeper"]),
    ("::author", ["Mira Holloway"]),
    ("/paragraph::text", ["The Lantern-Keeper", "A Comedy in One Act", "Mira Holloway", "T. Brennan",
                          "The Lantern-Keeper", "by Mira Holloway"]),
    ("/section::title", ["Persons of the Play", "Act One"]),
    ("/section[2]/section::title", ["Scene I. The lamp room"]),
    ("/section[1]/paragraph::text", ["WREN, keeper of the harbour light", "OAKES, a ferryman", "FIRST SAILOR",
                                     "SECOND SAILOR", "of the brig Tamsin"]),
    # Speeches: in verse a verse block, in prose a paragraph, each titled by its speaker.
    ("//verse::title", ["WREN.", "WREN."]),
    ("//verse[1]//stichos::text", ["The oil is low, the wick is black with soot,",
                                   "and still the tide comes climbing up the stair.", "Who rows at such an hour?"]),
    ("//verse[2]//stichos::text", ["Then come and hold the glass while I make light."]),
    ("//stichos::ord", [1, 2, 3, 1]),
    ('//paragraph[::title = "OAKES."]::text', ["Only a ferryman, and a wet one."]),
    ('//paragraph[::title = "SAILORS."]::text', ["calling from below Light! Show a light!"]),
    # Stage directions standing alone are paragraphs of their own.
    ("/section[2]/section/paragraph[1]::text", ["Night. A round room at the top of the tower; the great lamp unlit."]),
    ("/section[2]/section/paragraph[2]::text", ["Enter OAKES, dripping."]),
    ("/footnote::text", ["A ferry ran from the harbour steps until the breakwater was built."]),
    ("//paragraph/footnote::", ["A ferry ran from the harbour steps until the breakwater was built."]),
    ("//sentence::text", []),
]

PLAY_LITERARY = [
    ("//character::onym", ["wren", "oakes", "sailor1", "sailor2"]),
    ("//character::title", ["WREN, keeper of the harbour light", "OAKES, a ferryman", "FIRST SAILOR",
                            "SECOND SAILOR"]),
    ("//dialogue::title", ["OAKES.", "SAILORS."]),
    ("//dialogue//sentence::text", ["Only a ferryman, and a wet one.", "calling from below Light!", "Show a light!"]),
    ("//stage-direction::", ["calling from below"]),
    ("//verse[1]//stichos//sentence::text", ["The oil is low, the wick is black with soot,",
                                            "and still the tide comes climbing up the stair.",
                                            "Who rows at such an hour?"]),
    ("/footnote//sentence::text", ["A ferry ran from the harbour steps until the breakwater was built."]),
    ("/section[2]/section/sentence::text", ["Scene I. The lamp room"]),
]


@pytest.mark.parametrize("route, query, expected", [("koine", *row) for row in PLAY] +
                         [("lit", *row) for row in PLAY_LITERARY])
def test_a_play_with_its_cast_verse_and_stage_directions(here, route, query, expected):
    assert _tolvo.open(f"{route}:lantern.xml").values(query) == expected


DICTIONARY = [
    ("/section::title", ["B"]),
    ("//entry::title", ["bark", "bark", "beacon"]),
    # Homographs are numbered and named apart; a lone headword has no number.
    ("//entry::ord", [1, 2, None]),
    ("//entry::onym", ["bark-1", "bark-2", "beacon"]),
    ('//entry[::title = "bark"][::ord = 1]/sense::text',
     ["the sharp cry of a dog aboiement The bark woke the whole street.", "informal a loud, curt way of speaking"]),
    ("//entry[3]/sense/sense::text", ["a lighthouse phare", "a radio transmitter that guides ships balise"]),
    ("//entry[3]/sense/paragraph::text", ["a light set up as a warning or guide"]),
    ("//grammar::", ["noun", "noun", "noun"]),
    ("//pronunciation::", ["bɑːk"]),
    ("//pronunciation::kind", ["ipa"]),
    ("//equivalent::", ["aboiement", "écorce", "phare", "balise"]),
    ("//equivalent::lang", ["fr", "fr", "fr", "fr"]),
    ("//entry[1]//citation::", ["The bark woke the whole street."]),
    ("//label::", ["informal"]),
    ("//label::kind", ["register"]),
    ("//etymology::", ["from Old Norse börkr"]),
    ("//inflection::", ["beacons"]),
    # The cross-reference leads to the homograph it names.
    ("//ref::target", ["bark-1"]),
    ("//ref::target-->::ord", [1]),
]


@pytest.mark.parametrize("route", ["koine", "lit"])
@pytest.mark.parametrize("query, expected", DICTIONARY)
def test_a_dictionary_with_homographs_and_senses(here, route, query, expected):
    assert _tolvo.open(f"{route}:bark.xml").values(query) == expected


def test_front_and_back_matter_stay_out_of_a_dictionary(here):
    doc = _tolvo.open("koine:bark.xml")
    text = "\n".join(doc.values("//*::text"))
    assert "How to use this list." not in text and "Abbreviations" not in text
    assert doc.values("/paragraph::text") == ["A Small English\u2013French Word List"]


@pytest.mark.parametrize("route", ["text", "corpus"])
@pytest.mark.parametrize("name", ["lantern.xml", "bark.xml"])
def test_the_other_readings_of_a_tei_file_give_the_same_blocks(here, route, name):
    imported = _tolvo.open(f"koine:{name}")
    read = _tolvo.open(f"{route}:{name}")
    assert read.nodes("//*<block>") == imported.nodes("//*<block>")
    assert read.values("//*<block>::text") == imported.values("//*<block>::text")


SPANS = edition('<p>The <title>Book</title>, <hi rend="bold">b</hi> and <title>More</title>.</p>'
                '<sp><speaker>A.</speaker><p>Go <stage>aside</stage> now.</p></sp>')


@pytest.mark.parametrize("route, name, query, some", [
    ("koine", "bark.xml", "//entry[1]//citation", "/section/entry[1]/sense[1]/paragraph/citation"),
    ("lit", "bark.xml", "//*", "/section/entry[1]/sense[1]/paragraph/citation"),
    ("lit", "lantern.xml", "//*", "/section[2]/section/dialogue[2]/stage-direction"),
    ("lit", "spans.xml", "//paragraph/*", "/paragraph/emphasis[2]"),
    ("lit", "spans.xml", "//*", "/dialogue/stage-direction"),
])
def test_every_locator_finds_its_node_again(here, route, name, query, some):
    (here / "spans.xml").write_text(SPANS)
    doc = _tolvo.open(f"{route}:{name}")
    locators = doc.nodes(query)
    assert some in locators
    # A span is named by its element, so its locator's steps are names the tree answers.
    for locator in locators:
        assert doc.nodes(locator) == [locator]


# A speech in verse that a stage direction opens keeps its speaker, and is one verse block
# holding every line; its stage directions are no lines of verse: each stands in its place
# between the lines, a stage-direction paragraph of the stanza.
VERSE_SPEECH = edition('<div type="scene"><head>S</head><sp who="#mac"><stage>Aside.</stage> '
                       "<speaker>MACBETH.</speaker><l>Two truths are told,</l><stage>To Banquo. </stage>"
                       "<l>As happy prologues</l><l><stage>Low. </stage>to the swelling act</l></sp></div>")


@pytest.mark.parametrize("route, query, expected", [
    ("koine", "//verse::title", ["MACBETH."]),
    ("koine", "//stichos::text", ["Two truths are told,", "As happy prologues", "Low. to the swelling act"]),
    ("koine", "//stichos<stage-direction>", []),
    ("koine", "//verse/strophe/paragraph<stage-direction>::text", ["Aside.", "To Banquo."]),
    ("koine", "/section/paragraph", []),
    ("lit", "//verse::title", ["MACBETH."]),
    ("lit", "//stichos<stage-direction>::text", []),
    ("lit", "//verse/strophe/paragraph<stage-direction>::text", ["Aside.", "To Banquo."]),
    ("lit", "//stichos::ord", [1, 2, 3]),
])
def test_stage_directions_in_a_verse_speech(here, route, query, expected):
    (here / "verse.xml").write_text(VERSE_SPEECH)
    assert _tolvo.open(f"{route}:verse.xml").values(query) == expected


# A stage direction is one node of the trait stage-direction wherever it stands: between the
# speeches, opening a speech in prose, inside its paragraph, between lines of verse (a note after
# it too), inside a line, closing a speech in prose, and before the letter a speech in verse
# reads out; the speaker names the letter's paragraph as it names the verse. Both readings agree.
PLAYBILL = TEI.format("", '<anchor xml:id="playstart"/>\n<front><docTitle><titlePart>Le Billet</titlePart>'
                      '</docTitle></front>\n<body><div type="act"><head>ACTE I</head>\n<stage>Un salon.</stage>\n'
                      '<sp who="#anne">\n  <speaker>ANNE.</speaker>\n  <stage>Entrant.</stage>\n'
                      "  <p>Bonjour, <stage>Elle salue.</stage> monsieur.</p>\n  <stage>Elle sort.</stage>\n</sp>\n"
                      '<sp who="#basile">\n  <speaker>BASILE.</speaker>\n  <l n="1">Un vers,</l>\n'
                      '  <stage type="aparte">À part.</stage>\n  <note type="L">Une glose.</note>\n'
                      '  <l n="2">un autre <stage>Bas.</stage> vers.</l>\n  <stage type="title">LETTRE.</stage>\n'
                      '  <p n="1">Je suis à Paris.</p>\n</sp></div></body>')
STAGES = ["Un salon.", "Entrant.", "Elle salue.", "Elle sort.", "À part.", "Bas.", "LETTRE."]


@pytest.mark.parametrize("route", ["koine", "lit"])
@pytest.mark.parametrize("query, expected", [
    ("//*<stage-direction>::text", STAGES),
    ("//*<stage-direction> @| count", [len(STAGES)]),
    ("//stichos::text", ["Un vers,", "un autre Bas. vers."]),
    ("//stichos @| count", [2]),
    ('//paragraph[::text = "Je suis à Paris."]::lemma', ["BASILE."]),
    ("//verse//paragraph::lemma", ["BASILE.", "BASILE.", "BASILE."]),
    ('//paragraph[::text = "À part."]/footnote::', ["Une glose."]),
    ("//stichos/*<stage-direction>::text", ["Bas."]),
])
def test_every_stage_direction_of_a_play(here, route, query, expected):
    (here / "billet.xml").write_text(PLAYBILL, encoding="utf-8")
    assert _tolvo.open(f"{route}:billet.xml").values(query) == expected


# What real plays, novels and dictionaries hold, read without losing any of it.
SPEECH = edition("<sp><speaker>Der Prinz</speaker><stage>Er springt auf.</stage><p>Klagen!</p><p>Nichts.</p></sp>")
VERSE_STAGES = edition('<sp who="#k"><speaker>KOTTWITZ.</speaker><l>Erst eins,</l><stage>Er geht.</stage>'
                       "<l>dann zwei,</l><l>dann drei.</l></sp>")
UNTITLED = edition("<div><p>One.</p></div><div><p>Two.</p></div>")
TARGET = edition('<p>Habile <ref target="#FRA00101N02">[2]</ref>, habile.</p>')
AUTHOR = edition("<p>x</p>", header="<fileDesc><titleStmt><title>Play</title><author><persName><forename>Anton"
                                    "</forename><surname>Chekhov</surname></persName><persName xml:lang=\"ru\">"
                                    "<forename>Антон</forename><surname>Чехов</surname></persName></author>"
                                    "</titleStmt></fileDesc>")
GLOSSED_VERSE = edition("<sp><speaker>A.</speaker><note>Gloss zero.</note><l>One,</l><l>two,</l>"
                        "<note>Gloss one.</note><l>three,</l><note>Gloss two.</note><l>four.</l></sp>")
GLOSSED_PROSE = edition("<sp><speaker>A.</speaker>\n<note>Gloss zero.</note>\n<p>Words.</p></sp>")
NOTED_PROSE = edition("<sp><speaker>A.</speaker><p>Words.</p><note>Gloss one.</note><stage>Exit.</stage>"
                      "<note>Gloss two.</note><p>More<note>Gloss three.</note>.</p></sp>")
SONG = edition('<sp><speaker>STEPHANO.</speaker><p>A scurvy tune.</p><q type="song"><lg><l>The master,</l>'
               "<l>the swabber,</l></lg></q></sp>")
SUNG = edition('<sp who="#st"><speaker>STEPHANO</speaker><p><q type="song">\n<l>I shall no more to sea,</l>\n'
              "<l>Here shall I die ashore.</l>\n</q></p>\n<p><lb/>A scurvy tune. <lb/>Well, my comfort.</p>\n"
              '<stage type="business">Drinks.</stage>\n<q type="song"><lg><l>The master, the swabber,</l>'
              "<l>The gunner and his mate,</l></lg>\n<lg><l>For she had a tongue,</l></lg></q>\n"
              "<p><lb/>A scurvy tune too.</p></sp>")
LOST_LINE = edition("<sp><speaker>A.</speaker><l>One,</l><l><note>one line missing here</note></l><l>three.</l></sp>")
# Fragments an edition appends, each quoted by its source with its numbered line beginning
# before it: a line quoted alone, a speech quoted.
FRAGMENTS = edition('<div type="fragments"><cit n="1"><bibl>Non. 538M</bibl><quote>\n  <lb ed="TLN" n="835"/>\n'
                    '  <l>pro illis corcotis</l>\n</quote></cit><cit n="2"><bibl>Non. 225M</bibl><quote>'
                    '<sp who="#euclio"><speaker>(Eucl.)</speaker><lb ed="TLN" n="837"/><l>ego ecfodiebam</l></sp>'
                    '</quote></cit><cit n="3"><bibl>Gel.</bibl><quote><pb n="9"/><l part="I">ut admemordit</l>'
                    '<l part="F">hominem</l></quote></cit></div>')
# A speech that quotes another's, as a comedy's slave repeats her master.
QUOTED_SPEECH = edition('<div type="act"><sp who="#staphyla"><speaker>STAPHYLA.</speaker><l>Ait mihi:</l><quote>'
                        '<sp who="#euclio"><speaker>EUCLIO.</speaker><l>Tace atque abi.</l></sp></quote>'
                        "<l>Abeo.</l></sp></div>")
# The TEI namespace under a prefix of its own.
PREFIXED = ('<tei:TEI xmlns:tei="http://www.tei-c.org/ns/1.0"><tei:teiHeader><tei:fileDesc><tei:titleStmt>'
            "<tei:title>Prefixed</tei:title></tei:titleStmt></tei:fileDesc></tei:teiHeader><tei:text><tei:body>"
            '<tei:p>Hello <tei:hi rend="italic">world</tei:hi>.</tei:p></tei:body></tei:text></tei:TEI>')
# A printed book transcribed page by page: breaks and a running head before the front matter.
PRINTED = TEI.format("", '<pb n="i"/><cb n="a"/><gb n="1"/><fw type="header">THE BOOK</fw><front><titlePart>'
                         'The Book</titlePart></front><body><p>One <cb n="b"/>column<fw type="catch">next</fw> '
                         'on.</p><fw type="pageNum">2</fw><p>Two.</p></body>')


def author(inner):
    return edition("<p>x</p>", header=f"<fileDesc><titleStmt><title>Play</title><author>{inner}</author>"
                                      "</titleStmt></fileDesc>")


WORDS = edition('<p><s><w lemma="do">do</w><w lemma="not">n\'t</w> <w lemma="go">go</w></s></p>')


@pytest.mark.parametrize("route, text, query, expected", [
    # A stage direction in a speech in verse is no line of verse: it stands in its place
    # between the lines as a stage-direction block.
    ("koine", VERSE_STAGES, "//stichos::text", ["Erst eins,", "dann zwei,", "dann drei."]),
    ("lit", VERSE_STAGES, "//stichos::text", ["Erst eins,", "dann zwei,", "dann drei."]),
    ("koine", VERSE_STAGES, "//paragraph::text", ["Er geht."]),
    ("lit", VERSE_STAGES, "//paragraph<stage-direction>::text", ["Er geht."]),
    ("lit", VERSE_STAGES, "//verse::title", ["KOTTWITZ."]),
    ("koine", VERSE_STAGES, "//verse @| count", [1]),
    # The speaker names every block of the speech; read as literature a speech is one
    # dialogue holding its blocks in order, its stage directions spans of it.
    ("koine", SPEECH, "//paragraph::lemma", ["Der Prinz", "Der Prinz", "Der Prinz"]),
    ("lit", SPEECH, "//dialogue::lemma", ["Der Prinz"]),
    ("lit", SPEECH, "//dialogue::text", ["Er springt auf. Klagen! Nichts."]),
    ("lit", SPEECH, "//dialogue/stage-direction::text", ["Er springt auf."]),
    ("lit", SPEECH, "//paragraph", []),
    # A note of a speech is a footnote with its callout wherever it stands, right after the
    # speaker too, and leaves the verse whole.
    ("koine", GLOSSED_VERSE, "/footnote @| count", [3]),
    ("koine", GLOSSED_VERSE, "//verse @| count", [1]),
    ("koine", GLOSSED_VERSE, "//stichos::text", ["One,", "two,", "three,", "four."]),
    ("lit", GLOSSED_VERSE, "/footnote::text", ["Gloss zero.", "Gloss one.", "Gloss two."]),
    ("koine", GLOSSED_PROSE, "/footnote::text", ["Gloss zero."]),
    ("lit", GLOSSED_PROSE, "//dialogue::text", ["Words."]),
    ("koine", NOTED_PROSE, "/footnote::text", ["Gloss one.", "Gloss two.", "Gloss three."]),
    ("lit", NOTED_PROSE, "//dialogue::text", ["Words. Exit. More."]),
    # The speaker names the verse of a song the speech quotes.
    ("koine", SONG, "//verse::lemma", ["STEPHANO."]),
    # A speech that sings verse between its prose is one verse block holding every line,
    # those quoted in a paragraph too; its paragraphs and stage directions stand in their
    # places in the stanza and are no lines.
    ("koine", SUNG, "//verse @| count", [1]),
    ("koine", SUNG, "//stichos::text", ["I shall no more to sea,", "Here shall I die ashore.",
                                        "The master, the swabber,", "The gunner and his mate,",
                                        "For she had a tongue,"]),
    ("koine", SUNG, "//verse/strophe/paragraph::text", ["A scurvy tune. Well, my comfort.", "Drinks.",
                                                        "A scurvy tune too."]),
    ("lit", SUNG, "//verse/strophe/paragraph<stage-direction>::text", ["Drinks."]),
    ("lit", SUNG, "//verse::lemma", ["STEPHANO"]),
    ("lit", SUNG, "//stichos::ord", [1, 2, 3, 4, 5]),
    # A line that holds only an editorial note is a line of the verse.
    ("koine", LOST_LINE, "//stichos @| count", [3]),
    ("koine", LOST_LINE, "/footnote::text", ["one line missing here"]),
    # A speech quoted in a speech is a quotation of its own, its speaker its own.
    ("koine", QUOTED_SPEECH, "//stichos::text", ["Ait mihi:", "Tace atque abi.", "Abeo."]),
    ("koine", QUOTED_SPEECH, "//blockquote/verse::lemma", ["EUCLIO."]),
    ("lit", QUOTED_SPEECH, "//blockquote//stichos::text", ["Tace atque abi."]),
    # A quotation of lines after a line or page beginning is verse: each of its lines is one.
    ("koine", FRAGMENTS, "//stichos::text", ["pro illis corcotis", "ego ecfodiebam", "ut admemordit", "hominem"]),
    ("koine", FRAGMENTS, "//stichos @| count", [4]),
    ("lit", FRAGMENTS, "//stichos @| count", [4]),
    # Names are read by namespace, whatever the prefix.
    ("koine", PREFIXED, "::title", ["Prefixed"]),
    ("lit", PREFIXED, "/paragraph::text", ["Prefixed", "Hello world."]),
    # Column and gathering breaks pass as page breaks do; forme work is the printed page's.
    ("koine", PRINTED, "//paragraph::text", ["The Book", "One column on.", "Two."]),
    ("lit", PRINTED, "//paragraph::text", ["The Book", "One column on.", "Two."]),
    # A division without a head is kept, untitled.
    ("koine", UNTITLED, "/section/paragraph::text", ["One.", "Two."]),
    ("lit", UNTITLED, "/section::title", ["", ""]),
    # A reference shows its content; its target is the link.
    ("koine", TARGET, "/paragraph::text", ["Habile [2], habile."]),
    ("lit", TARGET, "/paragraph::text", ["Habile [2], habile."]),
    ("koine", TARGET, "//ref::target", ["FRA00101N02"]),
    # The author is the first name, its parts apart; identifiers and variant names are no
    # parts of it, and a surname written first gives the inverted form.
    ("koine", AUTHOR, "::author", ["Anton Chekhov"]),
    ("lit", AUTHOR, "::author", ["Anton Chekhov"]),
    ("koine", author('<idno type="isni">0000000121229320</idno><idno type="wikidata">Q356575</idno>'
                     "<persName><forename>Charles</forename><surname>Cros</surname></persName>"),
     "::author", ["Charles Cros"]),
    ("koine", author('<persName><surname>Adam</surname><forename>Juliette</forename><name type="appellative">'
                     'Madame Adam</name><name type="pen_name">Juliette Lamber</name></persName>'
                     '<idno type="VIAF">64000638</idno>'),
     "::author", ["Adam, Juliette"]),
    ("koine", author("<persName><forename>Heinrich</forename><nameLink>von</nameLink><surname>Kleist</surname>"
                     "</persName>"),
     "::author", ["Heinrich von Kleist"]),
    # Words the edition gives are tokens with their lemmas, touching or not.
    ("lit", WORDS, "//token::text", ["do", "n't", "go"]),
    ("lit", WORDS, "//token::lemma", ["do", "not", "go"]),
])
def test_what_a_real_edition_holds_is_read(here, route, text, query, expected):
    (here / "e.xml").write_text(text, encoding="utf-8")
    assert _tolvo.open(f"{route}:e.xml").values(query) == expected


def entries(*bodies):
    return edition("<div>" + "".join(f"<entry>{body}</entry>" for body in bodies) + "</div>")


@pytest.mark.parametrize("text, query, expected", [
    # Related entries whose headwords name alike are numbered apart.
    (entries('<form type="lemma"><orth>ñá</orth></form><re><form><orth>ñá</orth></form></re>'
             "<re><form><orth>ñá<pc>-</pc></orth></form></re>"),
     "//entry::onym", ["ñá-1", "ñá-2", "ñá-3"]),
    # A headword that names nothing keeps its entry, unnamed.
    (entries('<form type="lemma"><orth>(</orth></form><sense>a bracket</sense>',
             '<form type="lemma"><orth>a</orth></form><sense>a letter</sense>'),
     "//entry::title", ["(", "a"]),
    # Senses apart: homograph groups with a grammar line between, a related
    # entry between two senses, a related entry inside a sense.
    (entries("<form><orth>adhara</orth></form><hom><sense>lower</sense></hom>"
             "<hom><gramGrp><pos>n</pos></gramGrp><sense>lower lip</sense><sense>lip</sense></hom>"),
     "//sense::text", ["lower", "lower lip", "lip"]),
    (entries("<form><orth>kiti</orth></form><sense>animal</sense>"
             "<re><form><orth>kuai</orth></form><sense>stallion</sense></re><sense>horse</sense>"),
     "/entry/sense::text", ["animal", "horse"]),
    (entries("<form><orth>kuñu</orth></form><sense>meat<re><form><orth>kuñu kini</orth></form>"
             "<sense>pork</sense></re></sense>"),
     "//entry::title", ["kuñu", "kuñu kini"]),
    # An entry written inside another is an entry of the dictionary, after it.
    (entries("<form><orth>kiti</orth></form><sense>horse</sense>"
             "<entry><form><orth>yewa</orth></form><sense>mare</sense></entry>",
             "<form><orth>tina</orth></form>"),
     "/entry::title", ["kiti", "yewa", "tina"]),
    # Entries nested deeper follow in the order they begin.
    (entries("<form><orth>a</orth></form><entry><form><orth>b</orth></form><entry><form><orth>c</orth></form>"
             "</entry></entry><entry><form><orth>d</orth></form></entry>"),
     "/entry::title", ["a", "b", "c", "d"]),
    # Numbers the source gives that do not tell homographs apart.
    (entries('<form><orth>bank</orth></form>', '<form><orth>bank</orth></form>').replace("<entry>", '<entry n="1">'),
     "//entry::onym", ["bank-1", "bank-2"]),
    (entries('<form><orth>bank</orth></form>').replace("<entry>", '<entry n="2">'),
     "//entry::onym", ["bank"]),
    # The entries of a super-entry take its headword.
    (edition("<superEntry><form><orth>abandon</orth></form><entry n=\"1\"><sense>leave</sense></entry>"
             "<entry n=\"2\"><sense>freedom</sense></entry></superEntry>"
             "<superEntry><form><orth>bark</orth></form><entry n=\"1\"><sense>dog</sense></entry></superEntry>"),
     "//entry::onym", ["abandon-1", "abandon-2", "bark-1"]),
    # Equivalents written as forms of the other language; an example's own
    # translation stays in its citation.
    (entries('<form><orth>kiti</orth></form><sense><cit type="translation"><form><orth xml:lang="en">horse'
             '</orth></form></cit><cit type="example"><quote>kiti</quote><cit type="translation"><quote '
             'xml:lang="en">a horse</quote></cit></cit><cit type="translation"><form><orth xml:lang="es"/>'
             '</form></cit></sense>'),
     "//*[::lang]::text", ["horse", ""]),
])
def test_a_dictionary_of_real_headwords_opens_whole(here, text, query, expected):
    (here / "d.xml").write_text(text, encoding="utf-8")
    assert _tolvo.open("koine:d.xml").values(query) == expected
