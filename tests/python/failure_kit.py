"""Failing a call's allocations one at a time, to see what a failed call leaves behind.

`_tolvo._fail_nth_allocation(n)` makes the nth allocation of the calling thread, counted within
the module's calls, fail as if memory ran out. A call is run with its 1st, 2nd, ... allocation
failing until it runs through; after each failure the caller checks that what the call was
reading is as it was before (or as a fresh document has it).
"""
import _tolvo
import pytest

INJECTABLE = _tolvo._fail_nth_allocation(0) is not None

needs_injection = pytest.mark.skipif(
    not INJECTABLE, reason="the module's allocation operators are not in use: no failure can be injected")


def failing_each_allocation(call, after_failure, *, limit=200_000, every=1):
    """Runs `call()` with its nth allocation failing, for n = 1, 1 + every, ..., until the call
    no longer reaches its nth allocation; `after_failure(n, error)` runs after each failed run
    (error is the exception the call raised, or None where it coped with the failure itself).
    Answers how many runs failed."""
    failed = 0
    n = 1
    while n <= limit:
        _tolvo._fail_nth_allocation(n)
        error = None
        try:
            call()
        except Exception as raised:  # noqa: BLE001 - a failure may surface as the read's own error
            error = raised
        finally:
            still_armed = _tolvo._fail_nth_allocation(0)
        if still_armed:
            assert error is None, f"the call failed with no allocation failing: {error!r}"
            return failed
        failed += 1
        after_failure(n, error)
        n += every
    raise AssertionError(f"the call made more than {limit} allocations")


def each_failed_read_leaves_a_fresh_document(open_fresh, primed, road, answers, also=None):
    """Reads `road` on a document from `primed()` (opened, holding what it is to hold before the
    read) with its 1st, 2nd, ... allocation failing, each run on a document of its own: each
    failure is a MemoryError, after which `also(n)` holds where given and `answers(document)` is
    what it is on `open_fresh()`; so it is too once the read runs through."""
    fresh = answers(open_fresh())
    state = {"doc": primed()}

    def after(n, error):
        assert isinstance(error, MemoryError), f"allocation {n}: {error!r}"
        if also is not None:
            also(n)
        # The same document first: what the failed read left in it is met here.
        assert answers(state["doc"]) == fresh, f"allocation {n}"
        # Each failure on a document as it was before the read: the probes filled this one.
        state["doc"] = primed()

    assert failing_each_allocation(lambda: state["doc"].values(road), after) > 0
    assert answers(state["doc"]) == fresh


def failed_reads_one_after_another_leave_it_whole(open_fresh, document, road, answers):
    """Reads `road` on the one document with its 1st, 2nd, ... allocation failing, so that each
    failure meets what the ones before it left: each is a MemoryError; then the road answers, and
    `answers(document)` is, what they are on `open_fresh()`."""
    answer = probe_answers(open_fresh(), [road])

    def after(n, error):
        assert isinstance(error, MemoryError), f"allocation {n}: {error!r}"

    assert failing_each_allocation(lambda: document.values(road), after) > 0
    assert probe_answers(document, [road]) == answer
    assert answers(document) == answers(open_fresh())


def probe_answers(document, probes):
    """What each probe query answers on the document, or the message it fails with."""
    out = []
    for probe in probes:
        try:
            out.append(("ok", document.values(probe)))
        except ValueError as error:
            out.append(("error", str(error)))
    return out
