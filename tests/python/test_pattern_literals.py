"""Regular expressions written in a query as "(/…/)": one that does not compile is refused before
the run, naming the pattern, the engine's reason and its place; a pattern read from the data
that does not compile matches nothing."""
import json

import pytest

import _tolvo

DOC = _tolvo.loads(json.dumps([{"name": "Ada", "p": "[A-"}, {"name": "Bob", "p": "B"}]), "json")


@pytest.mark.parametrize("query, expected", [
    ("/*[::name == (/[A-/)]",
     "parse error: bad regex '(/[A-/)': missing terminating ] for character class at offset 3 (at character 14)"),
    ("/*[::name !== (/(/)]",
     "parse error: bad regex '(/(/)': missing closing parenthesis at offset 1 (at character 15)"),
    # Flags written after the pattern are shown where they were written.
    ("/*[::name == (/a)/i)]",
     "parse error: bad regex '(/a)/i)': unmatched closing parenthesis at offset 5 (at character 14)"),
    ("/*::name | ($_ ?= (/[/) ? 1 : 2)",
     "parse error: bad regex '(/[/)': missing terminating ] for character class at offset 1 (at character 19)"),
    # Refused before anything is read: also where no node would reach the comparison.
    ("/absent[::name == (/*/)]",
     "parse error: bad regex '(/*/)': quantifier does not follow a repeatable item at offset 0 (at character 19)"),
])
def test_a_pattern_that_does_not_compile_is_refused(query, expected):
    with pytest.raises(ValueError) as raised:
        DOC.values(query)
    assert str(raised.value) == expected


@pytest.mark.parametrize("query, expected", [
    ("/*[::name == (/^A/)]::name", ["Ada"]),
    ("/*[::name == (/b$/i)]::name", ["Bob"]),
    # The pattern is a property's value: "[A-" does not compile and matches nothing, "B" matches.
    ("/*[::name == ::p]::name", ["Bob"]),
    ("/*[::name !== ::p]::name", []),
])
def test_patterns_that_compile_and_patterns_from_the_data(query, expected):
    assert DOC.values(query) == expected
