"""Every example of docs/guide.md runs and answers what the guide shows."""
import doctest
import pathlib

GUIDE = pathlib.Path(__file__).resolve().parents[2] / "docs" / "guide.md"


def test_guide_examples_answer_as_shown():
    failed, attempted = doctest.testfile(
        str(GUIDE), module_relative=False, optionflags=doctest.NORMALIZE_WHITESPACE, verbose=False)
    assert attempted > 0
    assert failed == 0
