"""Character references that name no character, in the office document readers.

A careless writer's `&#xD800;` adds nothing to the text it stands in: the
document still reads, and nothing after the reference is lost.
"""
import pytest

import _tolvo
import officegen as g
import test_hwpx as hwpx
import test_odt as odt
import test_ofd as ofd
import test_uof as uof


def docx_body(s):
    return g.docx(g.para(s) + g.para("after")), "//paragraph::text"


def docx_core(s):
    core = g.core_xml([("dc:title", s), ("dc:subject", "after")])
    return g.docx(g.para("x"), core=core), "::::title", "::::subject"


def docx_bibliography(s):
    sources = g.sources_xml([f"<b:Tag>T</b:Tag><b:Title>{s}</b:Title>", "<b:Tag>U</b:Tag><b:Title>after</b:Title>"])
    return g.docx(g.para("x"), extra={"customXml/item1.xml": sources}), "//bib::"


def odt_body(s):
    return odt.odt(f"<text:p>{s}</text:p><text:p>after</text:p>"), "//paragraph::text"


def uof_body(s):
    return uof.uof(uof.p(s) + uof.p("after")).encode(), "//paragraph::text"


def ofd_page(s):
    page = ofd.content(ofd.text("0 0 50 5", s, 0, 4) + ofd.text("0 20 50 5", "after", 0, 4))
    return g.package(ofd.ofd([page])), "//line::text"


def hwpx_body(s):
    return hwpx.hwpx(hwpx.p(hwpx.t(s)) + hwpx.p(hwpx.t("after"))), "//paragraph::text"


READERS = [("docx", docx_body), ("docx", docx_core), ("docx", docx_bibliography), ("odt", odt_body),
           ("uof", uof_body), ("ofd", ofd_page), ("hwpx", hwpx_body)]


@pytest.mark.parametrize("suffix, make", READERS, ids=[m.__name__ for _, m in READERS])
@pytest.mark.parametrize("reference, stands_for", [
    ("&#x110000;", ""),  # beyond Unicode
    ("&#xD800;", ""),  # a surrogate
    ("&#0;", ""),
    ("&#1a;", ""),  # a malformed number
    ("&#xZZ;", ""),
    ("&#;", ""),
    ("&#+65;", "A"),  # a sign before the number is taken
    ("&#x+41;", "A"),
    ("&#x1F600;", "\U0001F600"),
])
def test_a_reference_naming_no_character_adds_nothing(tmp_path, suffix, make, reference, stands_for):
    data, *queries = make(f"a{reference}b")
    (tmp_path / f"d.{suffix}").write_bytes(data)
    doc = _tolvo.open(f"text:{tmp_path / f'd.{suffix}'}")
    assert [v for q in queries for v in doc.values(q)] == [f"a{stands_for}b", "after"]


@pytest.mark.parametrize("suffix, make", [("docx", docx_body), ("odt", odt_body), ("hwpx", hwpx_body)])
@pytest.mark.parametrize("text", ["a & b", "a &#65 b", "a &# b"])
def test_an_ampersand_beginning_no_reference_is_still_malformed(tmp_path, suffix, make, text):
    data, *_ = make(text)
    (tmp_path / f"d.{suffix}").write_bytes(data)
    with pytest.raises(ValueError, match="'&' does not begin a reference"):
        _tolvo.open(f"text:{tmp_path / f'd.{suffix}'}")
