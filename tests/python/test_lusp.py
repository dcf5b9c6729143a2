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


@pytest.mark.parametrize("query", [
    "/people/0 | lusp",
    '/people/* | %("first name" = ::"first name") @| lusp',
])
def test_a_document_that_cannot_be_written_fails_the_run(query):
    with pytest.raises(ValueError) as raised:
        _tolvo.run(query, SHOP, "json")
    assert str(raised.value) == ("refused: emitting lusp: namepath '/@results/0::first-name' "
                                 "is not a valid canonical namepath")
