# XML documents through the Python interface: elements by qualified name,
# attributes as properties, texts as values, locators, tables, and hostile
# inputs that must end in a ValueError or a normal result.
import pytest

import _tolvo

BOOKS = """<?xml version="1.0"?>
<!-- a catalogue -->
<library xmlns:x="urn:x">
  <book id="b1" year="1965"><title>Dune</title><price>9.5</price></book>
  <book id="b2" year="1968"><title>Ubik &amp; more</title><x:note>cheap</x:note></book>
  <shelf ref="#b2"/>
</library>
"""


def test_loads_walks_elements_and_reads_attributes():
    doc = _tolvo.loads(BOOKS, "xml")
    assert doc.format == "xml"
    assert doc.values("/library/book/title::") == ["Dune", "Ubik & more"]
    assert doc.values("/library/book::year") == ["1965", "1968"]
    assert doc.values('/library/book[::year == "1968"]/"x:note"::') == ["cheap"]
    assert doc.nodes("//book") == ["/library/book[1]", "/library/book[2]"]
    assert doc.nodes('//"x:note"') == ["/library/book[2]/x:note"]
    assert doc.nodes("/library/shelf") == ["/library/shelf"]
    assert doc.values("/library/book/title::::tag") == ["title", "title"]
    assert doc.values('/library/book/"x:note"::::ns-prefix') == ["x"]
    assert doc.values("/library::::n-attrs") == [1]


def test_locators_index_only_same_named_siblings():
    doc = _tolvo.loads("<r><x/><y/><x/></r>", "xml")
    assert doc.nodes("//x") == ["/r/x[1]", "/r/x[2]"]
    assert doc.nodes("/r/y") == ["/r/y"]
    assert doc.nodes("/r") == ["/r"]
    assert _tolvo.run("/r/*", "<r><x/><y/><x/></r>", "xml") == ["/r/x[1]", "/r/y", "/r/x[2]"]


def test_element_text_is_all_character_data_inside():
    text = "<a>x<b>y</b>z<c>&#65;&lt;<![CDATA[<&>]]></c>\r\n</a>"
    assert _tolvo.run("/a::", text, "xml") == ["xyzA<<&>\n"]
    assert _tolvo.run("/a/b::", text, "xml") == ["y"]


@pytest.mark.parametrize("text, message", [
    ("<a>&nbsp;</a>", "parsing XML: unknown entity reference '&nbsp;'"),
    ("<a/><b/>", "parsing XML: content after the root element"),
    ("", "parsing XML: no root element"),
    ("<a><b>", "parsing XML: unclosed element '<b>'"),
    ("<a>\n</b>", "parsing XML: the end tag '</b>' does not match '<a>' at line 2 column 0"),
])
def test_reader_errors(text, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.loads(text, "xml")
    assert str(raised.value) == message


def test_files_by_extension(tmp_path):
    path = tmp_path / "books.XML"
    path.write_text(BOOKS, encoding="utf-8")
    assert _tolvo.load(str(path)).format == "xml"
    assert _tolvo.run_file("//title @| count", str(path)) == ["2"]
    assert _tolvo.load(str(path)).nodes("//price") == ["/library/book[1]/price"]


XHTML_TABLE = """<html xmlns="http://www.w3.org/1999/xhtml"><body>
<table>
  <tr><th>name</th><th>unit</th><th>size</th></tr>
  <tr><td>alpha</td><td>kg</td><td>3</td></tr>
  <tr><td colspan="2">beta</td><td>5</td></tr>
</table>
</body></html>"""

TEI_TABLE = """<TEI xmlns="http://www.tei-c.org/ns/1.0"><text><body>
<tei:table xmlns:tei="http://www.tei-c.org/ns/1.0">
  <row role="label"><cell>city</cell><cell>country</cell><cell>pop</cell></row>
  <row><cell>Oslo</cell><cell>Norway</cell><cell>709000</cell></row>
  <row><cell cols="2">Monaco</cell><cell>38000</cell></row>
</tei:table>
</body></text></TEI>"""


@pytest.mark.parametrize("text, expected", [
    (XHTML_TABLE, ['#(@(name; unit; size);\n  %("alpha"; "kg"; 3);\n  %("beta"; "beta"; 5))']),
    (TEI_TABLE, ['#(@(city; country; pop);\n  %("Oslo"; "Norway"; 709000);\n  %("Monaco"; "Monaco"; 38000))']),
])
def test_tables_read_as_typed_tables(text, expected):
    assert _tolvo.run("//*<tabula> | #", text, "xml") == expected


def test_document_table_reads_a_table_element_as_rows():
    rows, _, _ = _tolvo.loads(XHTML_TABLE, "xml").table("//*<tabula> @| table")
    assert rows == [{"name": "alpha", "unit": "kg", "size": 3}, {"name": "beta", "unit": "beta", "size": 5}]


def billion_laughs():
    lines = ['<?xml version="1.0"?>', "<!DOCTYPE lolz [", ' <!ENTITY lol "lol">']
    for i in range(1, 10):
        inner = "&lol;" if i == 1 else f"&lol{i - 1};"
        lines.append(f' <!ENTITY lol{i} "{inner * 10}">')
    return "\n".join(lines) + "\n]>\n<lolz>&lol9;</lolz>\n"


@pytest.mark.parametrize("label, text, fragment", [
    ("billion laughs", billion_laughs(),
     "parsing XML: entity references expand the text by more than 16777216 bytes at line 14 column 6"),
    ("quadratic blowup", '<!DOCTYPE a [<!ENTITY e "' + "x" * 100_000 + '">]><a>' + "&e;" * 200 + "</a>",
     "parsing XML: entity references expand the text by more than 16777216 bytes"),
    ("cut inside a tag", "<a><b x='1", "parsing XML: unexpected end of input in the value of the attribute 'x'"),
    ("cut inside a comment", "<a><!-- and then", "parsing XML: unclosed comment at line 1 column 3"),
    ("cut inside CDATA", "<a><![CDATA[ and then", "parsing XML: unclosed CDATA section at line 1 column 3"),
    ("cut inside a DOCTYPE", "<!DOCTYPE a [ <!ENTITY e 'x'>", "parsing XML: unclosed DOCTYPE"),
    ("external entity", '<!DOCTYPE a [<!ENTITY e SYSTEM "file:///etc/passwd">]><a>&e;</a>',
     "parsing XML: unknown entity reference '&e;'"),
    ("entity after an external parameter entity",
     '<!DOCTYPE a [<!ENTITY % x SYSTEM "x.dtd"> %x; <!ENTITY e "y">]><a>&e;</a>',
     "parsing XML: unknown entity reference '&e;'"),
    ("entity referring to itself", '<!DOCTYPE a [<!ENTITY a "1&b;"><!ENTITY b "2&a;">]>\n<a>x &a;</a>',
     "parsing XML: the entity 'a' refers to itself at line 2 column 5"),
    ("entities nested too deep",
     "<!DOCTYPE a [" + "".join(f'<!ENTITY e{i} "&e{i + 1};">' for i in range(40)) + '<!ENTITY e40 "z">]><a>&e0;</a>',
     "parsing XML: entity references nest deeper than 32 levels"),
    ("'<' brought into an attribute", '<!DOCTYPE a [<!ENTITY lt2 "&#60;">]><a b="&lt2;"/>',
     "parsing XML: the entity 'lt2' brings '<' into an attribute value"),
])
def test_hostile_inputs_fail_clearly(label, text, fragment):
    with pytest.raises(ValueError) as raised:
        _tolvo.loads(text, "xml")
    assert fragment in str(raised.value)


# Entities declared in the DOCTYPE's internal subset are expanded where the text refers to them.
@pytest.mark.parametrize("text, query, answer", [
    ('<!DOCTYPE r [<!ENTITY co "Company">]><r>&co; Ltd</r>', "/r::", ["Company Ltd"]),
    ('<?xml version="1.0"?>\n<!-- made by hand -->\n<!DOCTYPE r [\n  <!-- names -->\n  <!ENTITY co "Co">\n]>\n'
     '<r><p>&co;</p><p n="&co;">x</p></r>', "/r/p::", ["Co", "x"]),
    ('<!DOCTYPE r [<!ENTITY co "Co">]><r><p n="&co;-&amp;">x</p></r>', "/r/p::n", ["Co-&"]),
    ("<!DOCTYPE r [<!ENTITY q 'say \"hi\" &#38;#38; go'>]><r a=\"&q;\"/>", "/r::a", ['say "hi" & go']),
    ('<!DOCTYPE r [<!ENTITY b "<b>&co;</b>"><!ENTITY co "Co">]><r>x &b;</r>', "/r/b::", ["Co"]),
    ('<!DOCTYPE r [<!ENTITY e "1"><!ENTITY e "2">]><r>&e;</r>', "/r::", ["1"]),
    ('<!DOCTYPE r [<!ENTITY lt "&#38;#60;"><!ENTITY e "&#169; &lt;">]><r>&e;&lt;</r>', "/r::", ["\u00a9 <<"]),
    ('<!DOCTYPE r [<!ENTITY e "x">]><r><!-- &e; --><![CDATA[&e;]]></r>', "/r::", ["&e;"]),
])
def test_internal_entities_expand(text, query, answer):
    assert _tolvo.loads(text, "xml").values(query) == answer


def test_a_failure_after_an_expanded_entity_is_placed_in_the_text_as_written():
    with pytest.raises(ValueError) as raised:
        _tolvo.loads('<!DOCTYPE r [<!ENTITY co "Company Company">]>\n<r>&co; </b>', "xml")
    assert str(raised.value) == "parsing XML: the end tag '</b>' does not match '<r>' at line 2 column 8"


DEEP = 200_000


def test_deep_nesting_parses_and_answers():
    text = "<x>" * DEEP + "deep" + "</x>" * DEEP
    assert _tolvo.run("//x @| count", text, "xml") == [str(DEEP)]
    rendered = _tolvo.run("/x | xml", text, "xml")
    assert rendered == ["<x>" * DEEP + "deep" + "</x>" * DEEP]
    assert _tolvo.run("/x | json", text, "xml") == ['{"x": ' * (DEEP - 1) + '"deep"' + "}" * (DEEP - 1)]
    doc = _tolvo.loads(text, "xml")
    assert doc.values("/x::") == ["deep"]
    del doc


def test_a_100_mb_attribute():
    big = "v" * 100_000_000
    doc = _tolvo.loads(f'<a big="{big}" small="s"/>', "xml")
    assert doc.values("/a::small") == ["s"]
    assert doc.values("/a::big") == [big]


def test_open_reads_the_declared_encoding(tmp_path):
    path = tmp_path / "latin.xml"
    path.write_bytes(b'<?xml version="1.0" encoding="ISO-8859-1"?>\n<a>caf\xe9</a>\n')
    doc = _tolvo.open(str(path))
    assert doc.values("/a::") == ["caf\u00e9"]
    assert doc.values("^::::encoding") == ["windows-1252"]
    assert _tolvo.load(str(path)).values("/a::") == ["caf\u00e9"]


def test_open_names_nodes_by_names_paths(tmp_path):
    for name in ("r.xml", "r.svg", "r"):
        path = tmp_path / name
        path.write_text('<?xml version="1.0"?><r><x/><y/><x/></r>')
        doc = _tolvo.open(str(path))
        assert doc.nodes("//x") == ["/r/x", "/r/x"], name
        assert doc.values("//x @| count") == [2], name
