"""Lightweight markup read end to end: Markdown, Org, djot and reStructuredText
documents through open("koine:FILE") into the text model, BibTeX bibliographies
into bib entries, and each importer's refusal as open shows it."""
import pytest

import _tolvo

DASH = "\u2014"

MARKDOWN = """# Markdown basics

A paragraph with *emphasis*, **strong emphasis** and ***both***,
`inline code`, a [link](https://example.org/docs) and <https://example.com>.

**Strong with *nested* emphasis** and a [*styled* label](https://example.org/a).

## Lists

- milk
- bread
  on two lines

1. first
2. second

> A quotation
> over two lines.

```python
def greet():
    return "hi"
```

Footnotes[^note] work too.

[^note]: The note's text.

![](photo.jpg)

An image ![alt](inline.png) inside a sentence stays text.

\\*Escaped\\* stars and a [bare label]() without a target.
"""

ORG = """#+TITLE: Org in brief

* Headlines
Text with *bold*, /italic/, _underlined_, +struck+, =verbatim= and ~code~.
A second line joins the paragraph.

** Links and targets
Visit [[https://orgmode.org][the Org site]] or [[https://orgmode.org/manual]].
A <<here>> target and *bold with /italic/ inside*.
The manual has a footnote[fn:1].

[fn:1] The footnote definition,
  continued on an indented line.

** Lists
- Plain item
  with a continuation line
- Another item

1. Numbered one
2. Numbered two

- Term :: Its description

** Blocks
#+BEGIN_SRC emacs-lisp
(defun hello () (message "hi"))
#+END_SRC

#+begin_example
Some   example  text
#+end_example

#+BEGIN_QUOTE
Everything should be made as *simple* as possible.
#+END_QUOTE

#+BEGIN_VERSE
Great clouds overhead
Tiny black birds rise and fall

Snow covers Emacs
#+END_VERSE

[[file:figure.png]]
"""

DJOT = """# Djot at a glance

_Emphasis_ and *strong* may _nest *inside*_ each other; `*literal*` stays.
A [link](https://djot.net) and an autolink <https://github.com>.

## Lists

- one
- two

1. alpha
2. beta

> Quoted text
> with _emphasis_.

``` lua
print("hello")
```

Here is a footnote reference[^ref] and ![a picture](pic.png).

[^ref]: The footnote body.

    With a second paragraph.

\\*Not strong\\* at all.
"""

RST = """Primer
======

This is a paragraph with *emphasis*, **strong emphasis** and ``inline literal``
text, continued on a second line.

A link to `Docutils <https://docutils.sourceforge.io>`_ and a footnote [#f1]_ after a blank.

Lists
-----

- This is item one
- This is item two

1. Numbered item one
2. Numbered item two

term
   Definition of the term.

:Author: Jane Doe

Blocks
------

A paragraph before a quote.

   This indented paragraph is a block quote.

::

   for line in text:
       print(line)

.. note::

   This is a note admonition.

.. image:: diagram.png

\\*Not emphasis\\* here.

.. [#f1] The footnote text.
"""

BIBTEX = """@Book{knuth84,
  Author    = {Donald E. Knuth},
  title     = "The {\\TeX}book",
  publisher = {Addison-Wesley},
  YEAR      = 1984,
}

@comment{Nothing here {is read}}

@article{lamport86,
  author  = {Leslie Lamport and Ann Other},
  title   = {A New
             Approach},
  journal = {Journal of Things},
  year    = {1986},
  pages   = {1--10}
}

@inproceedings{ conf01 , author = {Sam Speaker} title = {Talk}, booktitle = {Proc. Conf.}, year = {2001}}
@misc{web, title = {Site}, howpublished = {\\url{https://example.org}}}
"""


@pytest.fixture(scope="module")
def markup(tmp_path_factory):
    folder = tmp_path_factory.mktemp("markup")
    files = {"guide.md": MARKDOWN, "guide.org": ORG, "guide.dj": DJOT, "guide.rst": RST, "refs.bib": BIBTEX}
    for name, text in files.items():
        (folder / name).write_text(text, encoding="utf-8")
    return folder


@pytest.fixture
def here(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return tmp_path


def answers(folder, target, query):
    return _tolvo.open(target.replace("FILE", str(folder) + "/")).values(query)


def refused(target):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    return str(raised.value)


@pytest.mark.parametrize("query, answer", [
    ("/section::title", ["Markdown basics"]),
    ("/section/section::title", ["Lists"]),
    ("//section::level", [1, 2]),
    ("/section/paragraph::text", [
        "A paragraph with emphasis, strong emphasis and both, inline code, a link (https://example.org/docs) "
        "and https://example.com.",
        "Strong with nested emphasis and a styled label (https://example.org/a).",
    ]),
    ("//ref::target", ["https://example.org/docs", "https://example.com", "https://example.org/a"]),
    ("/section/paragraph[1]/ref::target", ["https://example.org/docs", "https://example.com"]),
    ("//unordered-list/unordered-item::text", ["milk", "bread on two lines"]),
    ("//ordered-list/ordered-item::text", ["first", "second"]),
    ("//blockquote/paragraph::text", ["A quotation over two lines."]),
    ("//verbatim::lang", ["python"]),
    ("//verbatim::text", ['def greet():\n    return "hi"']),
    ("//paragraph/footnote<deixis>::", ["The note's text."]),
    ("/footnote::anchor", ["note"]),
    ("/footnote/paragraph::text", ["The note's text."]),
    # The image line gives no block; the media is named nowhere and never opened.
    ("/section/section/*::text", [
        "milk\nbread on two lines", "first\nsecond", "A quotation over two lines.", 'def greet():\n    return "hi"',
        "Footnotes work too.", "An image ![alt](inline.png) inside a sentence stays text.",
        "*Escaped* stars and a bare label without a target.",
    ]),
])
def test_markdown_through_koine(markup, query, answer):
    assert answers(markup, "koine:FILEguide.md", query) == answer


@pytest.mark.parametrize("query, answer", [
    ("/section::title", ["Org in brief", "Headlines"]),
    ("/section[2]/section::title", ["Links and targets", "Lists", "Blocks"]),
    ("/section[2]/paragraph::text", [
        "Text with bold, italic, underlined, struck, verbatim and code. A second line joins the paragraph.",
    ]),
    ("/section[2]/section[1]/paragraph::text", [
        "Visit the Org site (https://orgmode.org) or https://orgmode.org/manual. A target and bold with italic "
        "inside. The manual has a footnote.",
    ]),
    ("//ref::target", ["https://orgmode.org", "https://orgmode.org/manual"]),
    ("//anchor::anchor", ["here"]),
    ("//paragraph/footnote<deixis>::", ["The footnote definition, continued on an indented line."]),
    ("/footnote::anchor", ["1"]),
    ("//unordered-list/unordered-item::text", ["Plain item with a continuation line", "Another item"]),
    ("//ordered-list/ordered-item::text", ["Numbered one", "Numbered two"]),
    # A description item keeps its term as the item's title.
    ('//*[::title = "Term"]/paragraph::text', ["Its description"]),
    ("//verbatim::lang", ["emacs-lisp", None]),
    ("//verbatim::text", ['(defun hello () (message "hi"))', "Some   example  text"]),
    ("//blockquote/paragraph::text", ["Everything should be made as simple as possible."]),
    ("//verse/strophe/stichos::text", ["Great clouds overhead", "Tiny black birds rise and fall", "Snow covers Emacs"]),
    ("//verse/strophe::text", ["Great clouds overhead\nTiny black birds rise and fall", "Snow covers Emacs"]),
    # The image line gives no block.
    ("/section[2]/section[3]/*", ["/section[2]/section[3]/verbatim[1]", "/section[2]/section[3]/verbatim[2]",
                                  "/section[2]/section[3]/blockquote", "/section[2]/section[3]/verse"]),
])
def test_org_through_koine(markup, query, answer):
    doc = _tolvo.open(f"koine:{markup}/guide.org")
    assert (doc.values(query) if "::" in query else doc.nodes(query)) == answer


ORG_TABLE = "| Name  | Phone |\n|-------+-------|\n| Peter |  1234 |\n| Anna  |  4321 |\n"


@pytest.mark.parametrize("text, query, answer", [
    # The rule under the first row makes it the header: its cells name the columns.
    (ORG_TABLE, "//*<row>/*/*<cell>::body", ["Peter", "1234", "Anna", "4321"]),
    (ORG_TABLE, "//*<row>/*/*<cell>::title", ["Name", "Phone", "Name", "Phone"]),
    (ORG_TABLE, "//*<row>::ord", [1, 2]),
    ("|-----+---|\n| a | b |\n| c | d |\n", "//*<row>/*/*<cell>::title", [None, None, None, None]),
    ("| a | b |\n|---|---|\n", "//*<row>", []),
    # A later rule only separates groups of rows.
    ("| n |\n|---|\n| 1 |\n|---|\n| 2 |\n", "//*<row>/*/*<cell>::body", ["1", "2"]),
    # Without a rule every line is a row; a cell holding a dash is data.
    ("| x | - |\n| y | 2 |\n", "//*<row>/*/*<cell>::", ["x", "-", "y", "2"]),
    ("Before.\n| p | q |\nAfter.\n", "/*::text", ["Before.", "p\nq", "After."]),
])
def test_org_tables_through_koine(here, text, query, answer):
    (here / "table.org").write_text(text)
    doc = _tolvo.open("koine:table.org")
    assert (doc.values(query) if "::" in query else doc.nodes(query)) == answer


# An italic over two lines around a link, as a forum's Org notes write it:
# the slashes of the address close nothing, the link is read first.
ORG_LINK_IN_ITALIC = ("/If you have questions, ask them on\n"
                      "[[https://example.org/x][Discussions]]!/\n")
# Blocks other than source, example, quote and verse read as their text; a comment block and
# an export block (markup for one output format) hold none of it.
ORG_OTHER_BLOCKS = ("#+BEGIN_CENTER\nCentered /text/.\n#+END_CENTER\n\n"
                    "#+BEGIN_NOTES\n- a note item\n#+END_NOTES\n\n#+begin_export html\n<hr>\n#+end_export\n"
                    "#+BEGIN_COMMENT\nTo do: cite the source.\n#+END_COMMENT\nAfter.\n")
DJOT_REFERENCES = ("Read [the docs][docs], [Home][] and [nowhere][none].\n\n[docs]: https://example.org/docs\n"
                   "[Home]:\n  https://example.org/\n\nAfter.\n")
# Hyperlink targets, internal and external, as Sphinx projects write them.
RST_TARGETS = (".. _install:\n\nInstall\n=======\n\nSee the `site <https://example.org>`_.\n\n"
               ".. _site: https://example.org/a\n.. __: https://example.org/b\n\nThe end.\n")


@pytest.mark.parametrize("name, text, query, answer", [
    ("a.org", ORG_LINK_IN_ITALIC, "//ref::target", ["https://example.org/x"]),
    ("a.org", ORG_LINK_IN_ITALIC, "/paragraph::text",
     ["If you have questions, ask them on Discussions (https://example.org/x)!"]),
    ("a.org", ORG_OTHER_BLOCKS, "/*::text", ["Centered text.", "a note item", "After."]),
    ("a.rst", RST_TARGETS, "/section::title", ["Install"]),
    ("a.rst", RST_TARGETS, "/section/paragraph::text", ["See the site (https://example.org).", "The end."]),
    # djot: reference links to definitions before or after them, the text as
    # its own label, an undefined label; raw blocks and raw inlines give no text.
    ("a.dj", DJOT_REFERENCES, "//ref::target", ["https://example.org/docs", "https://example.org/"]),
    ("a.dj", DJOT_REFERENCES, "/paragraph::text",
     ["Read the docs (https://example.org/docs), Home (https://example.org/) and nowhere.", "After."]),
    ("a.dj", "A\n\n```=html\n<b>raw</b>\n```\n\n``` =latex\n\\newpage\n```\n\nB `<br>`{=html}C\n", "/*::text",
     ["A", "B C"]),
])
def test_markup_read_through_koine(here, name, text, query, answer):
    (here / name).write_text(text)
    assert _tolvo.open(f"koine:{name}").values(query) == answer


@pytest.mark.parametrize("query, answer", [
    ("/section::title", ["Djot at a glance"]),
    ("/section/section::title", ["Lists"]),
    ("/section/paragraph::text", [
        "Emphasis and strong may nest inside each other; *literal* stays. A link (https://djot.net) and an "
        "autolink https://github.com.",
    ]),
    ("//ref::target", ["https://djot.net", "https://github.com"]),
    ("//unordered-list/unordered-item::text", ["one", "two"]),
    ("//ordered-list/ordered-item::text", ["alpha", "beta"]),
    ("//blockquote/paragraph::text", ["Quoted text with emphasis."]),
    ("//verbatim::lang", ["lua"]),
    ("//verbatim::text", ['print("hello")']),
    # Image syntax stays text.
    ("/section/section/paragraph::text", ["Here is a footnote reference and ![a picture](pic.png).",
                                          "*Not strong* at all."]),
    ("//paragraph/footnote<deixis>::", ["The footnote body.\nWith a second paragraph."]),
    ("/footnote::anchor", ["ref"]),
    ("/footnote/paragraph::text", ["The footnote body.", "With a second paragraph."]),
])
def test_djot_through_koine(markup, query, answer):
    assert answers(markup, "koine:FILEguide.dj", query) == answer


@pytest.mark.parametrize("query, answer", [
    ("/section::title", ["Primer"]),
    ("/section/section::title", ["Lists", "Blocks"]),
    ("/section/paragraph::text", [
        "This is a paragraph with emphasis, strong emphasis and inline literal text, continued on a second line.",
        "A link to Docutils (https://docutils.sourceforge.io) and a footnote after a blank.",
    ]),
    ("//ref::target", ["https://docutils.sourceforge.io"]),
    ("//unordered-list/unordered-item::text", ["This is item one", "This is item two"]),
    ("//ordered-list/ordered-item::text", ["Numbered item one", "Numbered item two"]),
    ('//*[::title = "term"]/paragraph::text', ["Definition of the term."]),
    # A field gives its name and its body as paragraphs.
    ("/section/section[1]/paragraph::text", ["Author", "Jane Doe"]),
    ("//blockquote/paragraph::text", ["This indented paragraph is a block quote."]),
    ("//verbatim::text", ["for line in text:\n    print(line)"]),
    ("//verbatim::lang", [None]),
    # The admonition's body is read as prose; the image directive gives no block.
    ("/section/section[2]/paragraph::text", ["A paragraph before a quote.", "This is a note admonition.",
                                             "*Not emphasis* here."]),
    ("//paragraph/footnote<deixis>::", ["The footnote text."]),
    ("/footnote::anchor", ["f1"]),
])
def test_rst_through_koine(markup, query, answer):
    assert answers(markup, "koine:FILEguide.rst", query) == answer


@pytest.mark.parametrize("query, answer", [
    ("/bib::onym", ["knuth84", "lamport86", "conf01", "web"]),
    ("/bib::::genus", ["liber", "commentarius", "renuntiatio", "miscellanea"]),
    ("/bib::author", ["Donald E. Knuth", "Leslie Lamport and Ann Other", "Sam Speaker", None]),
    ("/bib::auctor", ["Donald E. Knuth", "Leslie Lamport and Ann Other", "Sam Speaker", None]),
    # Braces and commands stay as written; a value over lines is one line.
    ("/bib::title", ["The {\\TeX}book", "A New Approach", "Talk", "Site"]),
    ("/bib::year", ["1984", "1986", "2001", None]),
    ("/bib::journal", [None, "Journal of Things", None, None]),
    ("/bib::pages", [None, "1--10", None, None]),
    ("/bib::booktitle", [None, None, "Proc. Conf.", None]),
    ("/bib::howpublished", [None, None, None, "\\url{https://example.org}"]),
    ("/bib<liber>::onym", ["knuth84"]),
    ("/bib[1]::", ["Donald E. Knuth. The {\\TeX}book. Addison-Wesley. 1984"]),
])
def test_bibtex_entries_through_text(markup, query, answer):
    assert answers(markup, "text:FILErefs.bib", query) == answer


@pytest.mark.parametrize("name, text, message", [
    ("deep.md", "> " * 100 + "x\n", "importing deep.md through vemra: markdown import: nesting deeper than 64 levels"),
    ("a.org", "#+BEGIN_SRC c\nint x;\n",
     "importing a.org through vemra: missing or unreadable resource: org import: unterminated #+BEGIN_SRC C"),
    ("a.org", "#+BEGIN_QUOTE\n#+BEGIN_QUOTE\ninner\n#+END_QUOTE\n",
     "importing a.org through vemra: missing or unreadable resource: org import: unterminated #+BEGIN_QUOTE"),
    ("a.dj", "```\ncode\n", "importing a.dj through vemra: missing or unreadable resource: djot import: unterminated "
                            "code fence"),
    ("deep.dj", "> " * 100 + "x\n",
     "importing deep.dj through vemra: missing or unreadable resource: djot import: nesting deeper than 64 levels"),
    ("a.rst", "Text.\n\n.. contents::\n", "importing a.rst through vemra: rst import: unsupported directive "
                                          "`.. contents::`"),
    ("a.rst", ".. code-block:: python\n\n    x = 1\n", "importing a.rst through vemra: rst import: unsupported "
                                                    "directive `.. code-block:: python`"),
    ("a.rst", ".. module:: flask\n", "importing a.rst through vemra: rst import: unsupported directive "
                                     "`.. module:: flask`"),
    ("a.rst", ".. [#f1]\n", "importing a.rst through vemra: rst import: malformed footnote `.. [#f1]`"),
    ("A.RST", ".. [1] Numbered.\n", "importing A.RST through vemra: rst import: unsupported directive "
                                    "`.. [1] Numbered.`"),
    ("notes.txt", "#+BEGIN_VERSE\n", "importing notes.txt through vemra as org: missing or unreadable resource: org "
                                     "import: unterminated #+BEGIN_VERSE"),
])
def test_markup_refusals_through_koine(here, name, text, message):
    (here / name).write_text(text)
    target = f"koine:{name}" + ("?format=org" if name.endswith(".txt") else "")
    assert refused(target) == message


BIB_FAILS = "reading refs.bib as BibTeX through refmira: missing or unreadable resource: bibtex import: "


@pytest.mark.parametrize("text, message", [
    ("@string{ack = {Thanks}}\n", "@string is not supported"),
    ("@preamble{\"x\"\n", "unterminated @preamble"),
    ("@{k, title={T}}\n", "entry without a type"),
    ("@book(k, title={T})\n", "expected `{` after @book"),
    ("@Book{ , title={T}}\n", "@book entry without a citation key"),
    ("@book{k, title={T}\n", "unterminated @book{k}"),
    ("@book{k, title = {a} # {b}}\n", "malformed field in @book{k}"),
    ("@book{k, Title {T}}\n", "field `title` without `=`"),
    ("@book{k, title = \"T}\n", "unterminated quoted value of `title`"),
    ("@book{k, title = {T\n", "unterminated braced value of `title`"),
    ("@book{k, publisher = acm}\n", "unsupported value form for `publisher` (macros/concatenation are out of subset)"),
    ("@book{k, month = sept}\n", "unsupported value form for `month` (macros/concatenation are out of subset)"),
    ("@comment{open\n", "unterminated @comment"),
])
def test_bibtex_refusals_through_text(here, text, message):
    (here / "refs.bib").write_text(text)
    assert refused("text:refs.bib") == BIB_FAILS + message


# What reference managers and thesis templates write: month macros, "%"
# comment lines and free text between entries, entry types with "_".
@pytest.mark.parametrize("text, query, answer", [
    ("@article{k, month = sep, year = 2020}\n", "/bib::month", ["September"]),
    ("@article{a, month = JAN}\n@article{b, month = Dec}\n", "/bib::month", ["January", "December"]),
    ("% Encoding: UTF-8\n\n@book{k, title={T}}\n% the end\n", "/bib::onym", ["k"]),
    ("2.14.1 顺序编码制\n\n@book{a, title={甲}}\n\n2.14.2 著者-出版年制\n@book{b, title={乙}}\n", "/bib::title",
     ["甲", "乙"]),
    ("@legal_case{k, title={Case}}\n@Data-Set{d, title={Set}}\n", "/bib::title", ["Case", "Set"]),
])
def test_bibtex_as_reference_managers_write_it(here, text, query, answer):
    (here / "refs.bib").write_text(text)
    assert _tolvo.open("text:refs.bib").values(query) == answer


AUTHORS_RST = """Requests was lovingly created by Kenneth Reitz.

Keepers of the Crystals
```````````````````````

- Nate Prewitt <nate.prewitt@gmail.com>

Patches and Suggestions
```````````````````````

- Someone
"""


# As a Sphinx-era project writes its docs: comments, an overlined title,
# "*" and "+" bullets, a standalone URI, bodies indented by four spaces.
SPHINX_RST = """.. This file is part of the project's documentation.
   Do not edit the generated parts.

==========
 Tutorial
==========

.. contents are below

Quick start
-----------

Read the docs at https://example.org/docs.

* install it
* run it

  + with a flag

`simplewiki`

    A simple wiki.

    Usage::

        ./manage.py initdb
        ./manage.py runserver

..
   A comment block
   over two lines.

The end.
"""


# As READMEs write code and nested lists.
README_CODE = """## Installation

    npm install mammoth

* `input`: an object.
  On node.js:

    * `{path: path}`

Run:
    still text

\ta

\t  b

+ after

* * *
"""


# Constructs that real files of each format hold: reStructuredText of
# projects' docs, Org as its users write it, READMEs in Markdown.
@pytest.mark.parametrize("name, text, query, answer", [
    # reStructuredText: titles under any punctuation, literal blocks after a
    # paragraph's "::", interpreted text, e-mail addresses.
    ("doc.rst", AUTHORS_RST, "/section::title", ["Keepers of the Crystals", "Patches and Suggestions"]),
    ("doc.rst", "Plus\n++++\n\nHash\n####\n", "/section::title", ["Plus", "Hash"]),
    ("doc.rst", "Install it with the following code::\n\n   pip install flask\n   flask run\n\nAfter.\n", "/*::text",
     ["Install it with the following code:", "pip install flask\nflask run", "After."]),
    ("doc.rst", "Spaced ::\n\n   x = 1\n", "/*::text", ["Spaced", "x = 1"]),
    ("doc.rst", "Ends in code::\nbut continues.\n", "/*::text", ["Ends in code:: but continues."]),
    ("doc.rst", ":class:`~flask.Flask` is the app; :py:meth:`run` starts it.\n", "/paragraph::text",
     ["~flask.Flask is the app; run starts it."]),
    ("doc.rst", "A :: b and :notarole: x.\n", "/paragraph::text", ["A :: b and :notarole: x."]),
    ("doc.rst", "Write to jane.doe@example.org.\n", "/paragraph::text",
     ["Write to jane.doe@example.org (mailto:jane.doe@example.org)."]),
    ("doc.rst", "Write to jane.doe@example.org.\n", "//ref::target", ["mailto:jane.doe@example.org"]),
    ("doc.rst", "Not @handle, a@b nor x@.y.\n", "//ref::target", []),
    ("doc.rst", SPHINX_RST, "//section::title", ["Tutorial", "Quick start"]),
    ("doc.rst", SPHINX_RST, "//ref::target", ["https://example.org/docs"]),
    ("doc.rst", SPHINX_RST, "//unordered-item/paragraph::text", ["install it", "run it", "with a flag"]),
    ("doc.rst", SPHINX_RST, "//verbatim::text", ["./manage.py initdb\n./manage.py runserver"]),
    ("doc.rst", SPHINX_RST, "/section/section/paragraph::text",
     ["Read the docs at https://example.org/docs.", "simplewiki", "The end."]),
    # A one-line item ending in "::", title references, named and anonymous
    # references, directive names in any case, "#." items, and a ".. " line
    # under a paragraph's line (docutils: more of the paragraph).
    ("doc.rst", "Install\n=======\n\n- Build it.\n- Upload it::\n\n      twine upload dist/*\n\n- Done.\n",
     "//verbatim::text", ["twine upload dist/*"]),
    ("doc.rst", "Install\n=======\n\n- Build it.\n- Upload it::\n\n      twine upload dist/*\n\n- Done.\n",
     "//unordered-item/paragraph::text", ["Build it.", "Upload it:", "Done."]),
    ("doc.rst", "Read `The Book` first.\n", "/paragraph::text", ["Read The Book first."]),
    ("doc.rst", "See `the docs`_ or `this page`__, then `the docs`_ again.\n\n"
                ".. _the docs: https://example.org/docs\n__ https://example.org/page\n",
     "//ref::target", ["https://example.org/docs", "https://example.org/page", "https://example.org/docs"]),
    ("doc.rst", ".. Note::\n\n   Keep it safe.\n\n.. WARNING:: \n", "//paragraph::text", ["Keep it safe."]),
    ("doc.rst", "Steps:\n\n#. Clone.\n#. Build.\n", "//ordered-item::text", ["Clone.", "Build."]),
    ("doc.rst", "First line\n.. not a comment\n", "/paragraph::text", ["First line .. not a comment"]),
    ("doc.rst", SPHINX_RST, "//blockquote/paragraph::text", ["A simple wiki.", "Usage:"]),
    # Org: plain links, headline keywords and tags, indented blocks, footnotes
    # over several lines.
    ("notes.org", "Read https://orgmode.org/manual/ or http://example.org/a_b, then stop.\n", "//ref::target",
     ["https://orgmode.org/manual/", "http://example.org/a_b"]),
    ("notes.org", "See https://orgmode.org.\n", "/paragraph::text", ["See https://orgmode.org."]),
    ("notes.org", "* TODO Release notes :TOC:\nText.\n", "/section::title", ["Release notes"]),
    ("notes.org", "* TODO Release notes :TOC:\nText.\n", "/section<TODO>::title", ["Release notes"]),
    ("notes.org", "* TODO Release notes :TOC:\nText.\n", "/section<TOC>/paragraph::text", ["Text."]),
    ("notes.org", "* DONE Ship :work:urgent:\n", "/section<urgent>::title", ["Ship"]),
    ("notes.org", "#+TODO: WAIT(w) | CANCELLED\n* WAIT Ship it\n** CANCELLED Old\n", "//section::title",
     ["Ship it", "Old"]),
    ("notes.org", "* Ratio 3:2 and TODOs\n", "/section::title", ["Ratio 3:2 and TODOs"]),
    ("notes.org", "- item\n  #+begin_src python\n    print(1)\n  #+end_src\n- next\n", "//verbatim::text",
     ["  print(1)"]),
    ("notes.org", "- item\n  #+begin_src python\n    print(1)\n  #+end_src\n- next\n", "//unordered-item::text",
     ["item", "next"]),
    ("notes.org", "Text[fn:1].\n\n[fn:1] First line\ncontinues here.\n\nAfter.\n", "//paragraph/footnote<deixis>::",
     ["First line continues here."]),
    ("notes.org", "Text[fn:1].\n\n[fn:1] First line\n* Next\n", "/section::title", ["Next"]),
    # Labels hold "-" and "_".
    ("notes.org", "Text[fn:patch-id] and[fn:a_b].\n\n[fn:patch-id] The patch.\n[fn:a_b] Other.\n",
     "//paragraph/footnote<deixis>::", ["The patch.", "Other."]),
    ("notes.org", "Text[fn:patch-id].\n\n[fn:patch-id] The patch.\n", "//paragraph::text", ["Text.", "The patch."]),
    # A headline is stars, keyword, priority, "COMMENT", title and tags.
    ("notes.org", "* TODO [#A] Take over\n* COMMENT Draft\n** DONE [#1] COMMENT Both :x:\n* [#A]Tight and COMMENTS\n",
     "//section::title", ["Take over", "Draft", "Both", "[#A]Tight and COMMENTS"]),
    ("notes.org", "** DONE [#1] COMMENT Both :x:\n", "/section<DONE>::title", ["Both"]),
    # Markup opens after a hyphen too, not after a letter.
    ("notes.org", "A built-in -~code~ and non-/italic/ but a~b~ stays.\n", "/paragraph::text",
     ["A built-in -code and non-italic but a~b~ stays."]),
    # Markdown: a backtick fence's info string holds no backtick, so such a line
    # is a paragraph with a code span.
    ("read.md", "```p[style-name='Aside Heading'] => h1```\n\n# Heading\n\nText.\n", "/section::title", ["Heading"]),
    ("read.md", "```p[style-name='Aside Heading'] => h1```\n\n# Heading\n\nText.\n", "/paragraph::text",
     ["p[style-name='Aside Heading'] => h1"]),
    ("read.md", "``` python\ncode `x`\n```\n", "//verbatim::text", ["code `x`"]),
    # Indented code blocks, which no paragraph continues into; "*" and "+"
    # items, whose own indented lines are no code.
    ("read.md", README_CODE, "//verbatim::text", ["npm install mammoth", "a\n\n  b"]),
    ("read.md", README_CODE, "//unordered-item::text", ["input: an object. On node.js:\n* {path: path}", "after"]),
    ("read.md", README_CODE, "/section/paragraph::text", ["Run: still text", "* * *"]),
    # Fences of tildes, closed by tildes only.
    ("read.md", "~~~ python\n# not a heading\n```\n~~~\n\n# Head\n", "//verbatim::text", ["# not a heading\n```"]),
    ("read.md", "~~~ python\n# not a heading\n```\n~~~\n\n# Head\n", "/section::title", ["Head"]),
    ("read.md", "~~~~\n~~~\n~~~~~\nafter\n", "/*::text", ["~~~", "after"]),
    # Parentheses pair inside a link's address; an unpaired one ends at the
    # first ")".
    ("read.md", "[x](https://a.org/b_(c)) and [y](u) (z), [w](v_(1)\n", "//ref::target",
     ["https://a.org/b_(c)", "u", "v_(1"]),
    ("read.dj", "[x](https://a.org/b_(c)) and [y](u) (z), [w](v_(1)\n", "//ref::target",
     ["https://a.org/b_(c)", "u", "v_(1"]),
    # E-mail autolinks show the address and link to it.
    ("read.md", "Mail <jgm@berkeley.edu>, not <a@> or <a b@c.d> or <a@-b>.\n", "/paragraph::text",
     ["Mail jgm@berkeley.edu (mailto:jgm@berkeley.edu), not <a@> or <a b@c.d> or <a@-b>."]),
    ("read.md", "Mail <jgm@berkeley.edu> or <https://a.org>.\n", "//ref::target",
     ["mailto:jgm@berkeley.edu", "https://a.org"]),
    ("read.dj", "Mail <jgm@berkeley.edu> or <https://a.org>.\n", "//ref::target",
     ["mailto:jgm@berkeley.edu", "https://a.org"]),
    # A footnote label may hold spaces.
    ("read.dj", "Text[^labels may be long].\n\n[^labels may be long]: The note.\n",
     "//paragraph/footnote<deixis>::", ["The note."]),
    ("read.dj", "Text[^labels may be long].\n\n[^labels may be long]: The note.\n", "/paragraph::text", ["Text."]),
])
def test_constructs_of_real_files_through_koine(here, name, text, query, answer):
    (here / name).write_text(text)
    assert _tolvo.open(f"koine:{name}").values(query) == answer


@pytest.mark.parametrize("target, message", [
    ("koine:refs.bib", f"no vemra import for this format yet {DASH} the native reading is text:refs.bib"),
    ("lit:guide.md", f"lit: reads TEI, USX, OSIS, FictionBook, RNC, OpenCorpora, PROIEL and solmira {DASH} "
                     "corpus:guide.md reads plain prose"),
])
def test_routes_that_do_not_read_these_formats_name_the_one_that_does(here, target, message):
    (here / "refs.bib").write_text("@book{k, title={T}}\n")
    (here / "guide.md").write_text("# T\n\nWords.\n")
    assert refused(target) == message


@pytest.mark.parametrize("word", ["text", "corpus"])
def test_a_folder_of_markup_grafts_a_model_under_each_file(markup, word):
    doc = _tolvo.open(f"{word}:{markup}")
    assert doc.values("/guide.md/section::title") == ["Markdown basics"]
    assert doc.values("/guide.md//ref::target") == answers(markup, f"{word}:FILEguide.md", "//ref::target")
    for name in ("guide.org", "guide.rst"):
        alone = _tolvo.open(f"{word}:{markup}/{name}")
        assert doc.values(f"/{name}//paragraph::text") == alone.values("//paragraph::text") != []
