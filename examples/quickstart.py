"""A first look at Tolvo from Python: one JSON file, a few queries."""
import pathlib

import _tolvo

here = pathlib.Path(__file__).resolve().parent
doc = _tolvo.load(str(here / "shop.json"))
print(doc)

# Paths: the nodes a path reaches, as JSON Pointers.
print("books:", doc.nodes("/store/book/*"))

# A filter inside a step, and the values it projects, typed.
print("cheap titles:", doc.values('/store/book/*[::price < 10]::title'))

# An aggregate over the whole context.
print("how many:", doc.value("/store/book/* @| count"))

# Rendered lines: each result as a line of text.
for line in _tolvo.run("/store/book/*::author", (here / "shop.json").read_text(), "json"):
    print("author:", line)

# A table: the rows, their text grid and an HTML grid for a notebook.
rows, grid, html = doc.table("/store/book/* | %(title = ::title; price = ::price) "
                             "@| sort_by(::price) @| table")
print(grid)
