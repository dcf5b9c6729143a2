import pytest

import _tolvo

SHOP = ('{"store": {"book": [{"title": "A", "price": 8}, {"title": "B", "price": 12.5}],'
        ' "bicycle": {"color": "red", "price": 20, "tags": ["fast", "light"]}},'
        ' "people": [{"first name": "Ann"}]}')


@pytest.mark.parametrize("query, lines", [
    ("/store/bicycle | lusp",
     [".!lusp\n\n[/@results]\ncolor=red\n!int\nprice=20\n[]\n\n/@results/0/@tags;=fast;light\n"]),
    ("/store/book/*::title | lusp", [".!lusp\n\n/@results+:=value=A\n", ".!lusp\n\n/@results+:=value=B\n"]),
    ("/store/book/*::title @| lusp", [".!lusp\n\n/@results+:=value=A\n/@results+:=value=B\n"]),
    ("/store/book/*::price @| lusp",
     [".!lusp\n\n[/@results]\n!int\nvalue=8\n[/@results]\n!float\nvalue=12.5\n[]\n"]),
    # A table in the context is written row by row.
    ('/store | #(@(a; b); %(1; "x"); %(2; "y")) @| lusp',
     [".!lusp\n\n[/@results]\n!int\na=1\nb=x\n[/@results]\n!int\na=2\nb=y\n[]\n"]),
])
def test_lusp_documents(query, lines):
    assert _tolvo.run(query, SHOP, "json") == lines


ROW = ('{"row": {"first name": "Ann", "2nd": 2, "a b": 1, "a-b": 3, "Z\u00fcrich": "z",'
       ' "say \\"hi\\"": "q", "back\\\\slash": "s"}}')


# Field names that are no bare path segment are written as quoted ones.
@pytest.mark.parametrize("query, text, lines", [
    ("/row | lusp", ROW,
     ['.!lusp\n\n/@results/0::"first-name"=Ann\n!int\n/@results/0::"2nd"=2\n'
      '!int\n/@results/0::"a-b"=1\n!int\n/@results/0::"a-b-2"=3\n'
      '/@results/0::"Z-rich"=z\n/@results/0::"say-hi"=q\n/@results/0::"back-slash"=s\n']),
    ('/people/* | %("first name" = ::"first name") @| lusp', SHOP,
     ['.!lusp\n\n/@results/0::"first-name"=Ann\n']),
])
def test_names_that_need_quotes(query, text, lines):
    assert _tolvo.run(query, text, "json") == lines


MIXED = ('{"r": [{"a": "x", "tags": ["p"], "b": "y"}, {"a": "z", "tags": ["q"], "b": "w"}]}')


# Fields after a list field are written under their result's number, so they stay in it.
@pytest.mark.parametrize("query, lines", [
    ("/r/0 | lusp", [".!lusp\n\n/@results+:=a=x\n/@results/0/@tags+=p\n/@results/0::b=y\n"]),
    ("/r/* | %(a = ::a; tags = ::tags; b = ::b) @| lusp",
     [".!lusp\n\n/@results+:=a=x\n/@results/0/@tags+=p\n/@results/0::b=y\n"
      "/@results+:=a=z\n/@results/1/@tags+=q\n/@results/1::b=w\n"]),
])
def test_interrupted_results_keep_their_number(query, lines):
    assert _tolvo.run(query, MIXED, "json") == lines
