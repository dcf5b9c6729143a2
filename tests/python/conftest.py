import pathlib
import sys

FIXTURES = pathlib.Path(__file__).resolve().parent.parent / "fixtures"


def run_refusal(query, text, fmt):
    """The message of the ValueError that `run` raises for the query over the text."""
    import pytest
    import _tolvo
    with pytest.raises(ValueError) as raised:
        _tolvo.run(query, text, fmt)
    return str(raised.value)
