import pytest

import _tolvo
from conftest import run_refusal

# A document tree written with the block words as keys, in JSON and in YAML.
DOC = ('{"ordered-list": ["one", "two <3>"], "verbatim": "x < y & z",'
       ' "blockquote": {"paragraph": "Wisdom."}, "token": "word", "title": "T <i>"}')
DOC_YAML = """\
ordered-list: [one, two <3>]
verbatim: x < y & z
blockquote: {paragraph: Wisdom.}
token: word
title: T <i>
"""

RENDERINGS = [
    ("/ordered-list | markdown", ["1. one\n2. two <3>"]),
    ("/ordered-list | html", ["<ol>\n<li>one</li>\n<li>two &lt;3&gt;</li>\n</ol>"]),
    ("/ordered-list | vemra", ["@@@!solmira\n\n@..\n@.-(1)\none\n-.@\n@.-(2)\ntwo <3>\n-.@\n..@"]),
    ("/verbatim | markdown", ["```\nx < y & z\n```"]),
    ("/verbatim | html", ["<pre><code>x &lt; y &amp; z</code></pre>"]),
    ("/blockquote | markdown", ["> Wisdom."]),
    ("/blockquote | html", ["<blockquote>\n<p>Wisdom.</p>\n</blockquote>"]),
    ("/title | html", ["<p>T &lt;i&gt;</p>"]),
    ("/token | markdown", [""]),
    ("/token | conllu", ["1\tword\t_\t_\t_\t_\t_\t_\t_\t_\n"]),
    ("/title | conllu", [""]),
    ("^ | markdown", ["1. one\n2. two <3>\n\n```\nx < y & z\n```\n\n> Wisdom.\n\nT <i>"]),
    # Value capsae render their display text, with one final line feed.
    ("/title:: | html", ["<p>T &lt;i&gt;</p>\n"]),
    ("/title:: | vemra", ["@@@!solmira\n\nT <i>\n"]),
    ("/title:: | conllu", ["T <i>\n"]),
    # A null topic: nothing under markdown, an empty paragraph under html.
    ("/blockquote::nope | markdown", [""]),
    ("/blockquote::nope | html", ["<p></p>\n"]),
]


@pytest.mark.parametrize("fmt, text", [("json", DOC), ("yaml", DOC_YAML)])
@pytest.mark.parametrize("query, lines", RENDERINGS)
def test_render_closings(fmt, text, query, lines):
    assert _tolvo.run(query, text, fmt) == lines


@pytest.mark.parametrize("query, message", [
    # The other render names choose a kind by name; they are no commands.
    ("/title | md", "not yet supported: pipeline command 'md'"),
    ("/title | text", "not yet supported: pipeline command 'text'"),
    # The render closings work capsa by capsa only.
    ("/title @| markdown", "not yet supported: aggregate command 'markdown'"),
])
def test_render_names_that_do_not_close(query, message):
    assert run_refusal(query, DOC, "json") == message
