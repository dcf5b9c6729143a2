"""References, reverse resolution, value match, node metadata and value provenance."""

import json

import pytest

import _tolvo

REFS = json.dumps({"defs": {"a": {"v": 1}}, "x": {"$ref": "#/defs/a"},
                   "y": {"to": "/defs/a"}, "z": {"$ref": "#/defs/a"}})
JOIN = json.dumps({"orders": [{"c": 2}, {"c": "1"}],
                   "people": [{"id": 1, "n": "ann"}, {"id": 2, "n": "bob"}]})
TREE = json.dumps({"a": [{"v": 1}, {"v": 2}]})


def lines(query, text):
    return _tolvo.run(query, text, "json")


@pytest.mark.parametrize("query, text, expected", [
    ("/x-->::v", REFS, ["1"]),
    ("/y::to-->::v", REFS, ["1"]),
    ('/x-->[$- = "$ref"]::v', REFS, ["1"]),
    ('/x-->[$- = "ref"]::v', REFS, []),
    ("/x::to-->::v", REFS, []),
    ('{"a": {"$ref": "other.json#/a"}}', None, None),
    ("/orders/*::c=>(/people/*::id)::n", JOIN, ["bob", "ann"]),
    ("/orders/0::c=>(::id)::n", JOIN, ["bob"]),
    ('/orders/*::c=>(/people/*::id)[$- = "c=id"]::n', JOIN, ["bob", "ann"]),
    ("/orders/*::c=>(/people/*::id)[1]::n", JOIN, ["bob", "ann"]),
    ("/orders/*::missing=>(/people/*::id)::n", JOIN, []),
    ("/orders/*::c=>(/nowhere/*::id)::n", JOIN, []),
    ("/a/*:::index", TREE, ["1", "2"]),
    ("/a/1:::index-path", TREE, ["/1/2"]),
    ("/a:::n-descendants", TREE, ["4"]),
    ("/a:::colour", TREE, [""]),
    ("/a:::ID", TREE, [""]),
    ("/a/1:::name-path", TREE, ["/a/1"]),
    ("/a/1:::depth", TREE, ["2"]),
    ("/a/1:::is-last-child", TREE, ["true"]),
    ("/a/0:::is-last-child", TREE, ["false"]),
    ("/a:::is-top-level", TREE, ["true"]),
    ("/a/0:::n-siblings", TREE, ["1"]),
    ("/a/0:::parent-name", TREE, ["a"]),
    ("/a/0:::parent-index", TREE, ["1"]),
    ("/a/*::v | $_:::path", TREE, ["/a/0", "/a/1"]),
    ('^ | "x" | $_:::elided', TREE, ["0"]),
])
def test_reference_and_metadata_lines(query, text, expected):
    if text is None:
        # A reference into a document that is not open yields nothing and opens nothing.
        assert lines("/a-->", query) == []
        return
    assert lines(query, text) == expected


def test_referrers_are_found_in_document_order():
    doc = _tolvo.loads(REFS, "json")
    assert doc.nodes("/defs/a<--") == ["/x", "/z"]
    assert doc.nodes("/defs/a<--(::to)") == ["/y"]
    assert doc.nodes("/defs/a<--(/*::*)") == ["/x", "/y", "/z"]
    assert doc.nodes("/defs/a<--(/y::to)") == ["/y"]
    assert doc.nodes('/defs/a<--[$- = "$ref"]') == ["/x", "/z"]
    assert doc.nodes("/defs/a<--(::to)::to-->") == ["/defs/a"]
    assert doc.nodes("/defs/a<--(::to)-->") == []


def test_a_reference_cycle_is_walked_once():
    doc = _tolvo.loads('{"a": {"$ref": "#/b"}, "b": {"$ref": "#/a"}}', "json")
    assert doc.nodes("/a(-->)*") == ["/a", "/b"]


def test_reverse_resolution_refuses_a_source_without_references():
    doc = _tolvo.loads('{"a": {"v": 1}, "b": {"w": 2}}', "json")
    with pytest.raises(ValueError) as raised:
        doc.nodes("/a<--")
    assert ("refused: reverse resolution with no property named: this source declares no reference property "
            "that can point at this node's container, so there is nothing to read \u2014 name the property, "
            "'<--(\u2026::y)'") in str(raised.value)


@pytest.mark.parametrize("text, query, expected", [
    # Lists match when equal element by element.
    ('{"a": [{"k": [1, 2]}], "b": [{"k": [1, 2], "n": "eq"}, {"k": [2, 1], "n": "swapped"}, {"k": 1, "n": "one"}]}',
     "/a/0::k=>(/b/*::k)::n", ["eq"]),
    # An integer beyond 2^53 meets the float it compares equal with.
    ('{"a": [{"k": 9007199254740993}], "b": [{"k": 9007199254740992.0, "n": "float"}, {"k": 1, "n": "other"}]}',
     "/a/0::k=>(/b/*::k)::n", ["float"]),
    ('{"a": [{"k": 9007199254740993}], "b": [{"k": 9007199254740993, "n": "same"}, {"k": 1, "n": "other"}]}',
     "/a/0::k=>(::k)::n", ["", "same"]),
])
def test_value_match_of_compound_and_large_values(text, query, expected):
    assert lines(query, text) == expected


def test_value_provenance_records():
    doc = _tolvo.loads(TREE, "json")
    record = doc.values("/a/0:::%provenance")[0]
    assert list(record) == ["source", "path", "instant", "instant-from", "dpid"]
    assert record["path"] == "/a/0" and record["instant-from"] == "access"
    assert doc.values("/a/0:::@origin") == [[{"id": doc.values("/a/0:::id")[0], "command": 0}]]
    assert doc.values('^ | "x" | $_:::%origin') == [None]
    assert doc.values('^ | "x" | $_:::@provenance') == [[]]
    assert doc.values("/a/*::v | $_:::Source") == [None, None]
