"""A read that runs out of memory part-way leaves its document as it was: every later query
answers as it does on a fresh document."""
import pytest

import _tolvo
from failure_kit import failing_each_allocation, needs_injection, probe_answers

pytestmark = needs_injection

SOURCES = [
    ("json", '{"a": [1, 2.5, {"b": "x", "c": [true, null]}], "d": {"e": "long text ' + "y" * 80 + '"}}',
     ["/a/*::", "//*::", "/d/e::", "/a/* @| count", "/** @| count"]),
    ("yaml", "a:\n  - 1\n  - {b: x, c: [true, null]}\nd: &k {e: text}\nf: *k\n",
     ["/a/*::", "//*::", "/f/e::", "/** @| count"]),
    ("csv", "k,v,w\n1,a,2.5\n2,b,\n3,\"c,d\",7\n",
     ["/*/v::", "/*/w::", "/* @| count", "/1/*::"]),
    ("xml", '<r x="1"><a y="2">t<b/>u</a><a>v</a><!-- c --></r>',
     ["/r/a::", "//a::", "/r/@x::", "//* @| count"]),
    ("toml", 'a = 1\n[t]\nb = "x"\n[[arr]]\nc = 2\n[[arr]]\nc = 3\n',
     ["/t/b::", "/arr/*/c::", "/** @| count"]),
]





@pytest.mark.parametrize("fmt,text,probes", SOURCES, ids=[s[0] for s in SOURCES])
def test_a_failed_parse_raises_and_the_next_one_reads(fmt, text, probes):
    expected = probe_answers(_tolvo.loads(text, fmt), probes)

    def after(n, error):
        assert isinstance(error, MemoryError), f"allocation {n}: {error!r}"
        assert probe_answers(_tolvo.loads(text, fmt), probes) == expected, f"allocation {n}"

    assert failing_each_allocation(lambda: _tolvo.loads(text, fmt), after) > 0


@pytest.mark.parametrize("fmt,text,probes", SOURCES, ids=[s[0] for s in SOURCES])
def test_a_query_that_fails_leaves_the_document_whole(fmt, text, probes):
    fresh = probe_answers(_tolvo.loads(text, fmt), probes)
    for query in probes:
        document = _tolvo.loads(text, fmt)

        def after(n, error):
            assert isinstance(error, MemoryError), f"{query}, allocation {n}: {error!r}"
            assert probe_answers(document, probes) == fresh, f"{query}, allocation {n}"

        failing_each_allocation(lambda: document.values(query), after)
        assert probe_answers(document, probes) == fresh


def test_a_failed_file_read_leaves_no_half_document(tmp_path):
    path = tmp_path / "data.json"
    path.write_text('{"rows": [' + ",".join('{"k": %d, "v": "%s"}' % (i, "z" * (i % 7)) for i in range(300)) + "]}")
    probes = ["/rows/* @| count", "/rows/*/k:: @| sum", "/rows/299/v::"]
    expected = probe_answers(_tolvo.open(str(path)), probes)
    document = _tolvo.open(str(path))

    def after(n, error):
        assert isinstance(error, MemoryError), f"allocation {n}: {error!r}"
        assert probe_answers(document, probes) == expected, f"allocation {n}"

    failing_each_allocation(lambda: document.values("/rows/*/v::"), after)
    failing_each_allocation(lambda: _tolvo.open(str(path)).values("/rows/* @| count"), lambda n, e: None, every=7)
    assert probe_answers(document, probes) == expected
