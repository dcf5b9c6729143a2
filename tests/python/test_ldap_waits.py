"""How long LDAP searches wait, over slapds the tests start on 127.0.0.1: a server that stops
answering (SIGSTOP) fails the query within about one idle limit, however many listings it had
left, and searches sent together over a slow link each get their whole-reply limit from when their
answer is awaited, not from when they were sent."""

import time

import pytest

import _tolvo
import delay_proxy
import ldap_holding_proxy
import slapd_server
import stopped_server

UNITS = 300


def units_ldif(suffix, units, people):
    out = [f"dn: {suffix}\nobjectClass: organization\no: {suffix[2:]}\n"]
    for u in range(units):
        out.append(f"dn: ou=u{u},{suffix}\nobjectClass: organizationalUnit\nou: u{u}\n")
        out.extend(f"dn: cn=p{u}-{p},ou=u{u},{suffix}\nobjectClass: person\ncn: p{u}-{p}\nsn: S{p}\n"
                   for p in range(people))
    return "\n".join(out)


@pytest.fixture
def stalling():
    s = slapd_server.Server("o=Many", units_ldif("o=Many", UNITS, 2), "access to * by * read\n",
                            "limits * size=unlimited time=unlimited")
    try:
        yield s.start()
    finally:
        s.stop()


# The server stopped before the walk's listings (its units known, each yet to list) or while they
# are under way: the walk fails within a few idle limits (not one for each listing left) with a
# message that says which limit ended the wait and how long the query waited in all, or it had
# answered whole before the server stopped. Resumed, the server answers the next query whole.
@pytest.mark.parametrize("stop_after", [None, 0.02, 0.1])
def test_a_server_that_stops_answering_fails_the_query_within_about_one_idle_limit(monkeypatch, stalling,
                                                                                    stop_after):
    monkeypatch.setenv("TOLVO_HTTP_TIMEOUT", "1")
    whole = [None] * UNITS + ["S0", "S1"] * UNITS
    doc = _tolvo.open(stalling.url())
    assert len(doc.nodes("/*")) == UNITS
    answer, message, took = stopped_server.query_as_the_server_stops(
        stalling.process.pid, stop_after, lambda: doc.values("//*::sn"))
    if answer is None:
        assert message.startswith("refused: ldap: listing under ou=u") and ",o=Many: no answer from the server " \
            "within 1 s (" in message and message.endswith(" s in all)")
        assert took < 4
    else:
        assert sorted(answer, key=str) == sorted(whole, key=str)
    assert stop_after is not None or answer is None
    assert sorted(doc.values("//*::sn"), key=str) == sorted(whole, key=str)


SLOW_UNITS = 32


# How the link passes the server's answers: as they come, or with the answer of the first listing
# sent held back until the server has answered the 31 others, as a server does whose thread on it
# was held up while another answered the rest (slapd on a loaded machine).
LINKS = {"in order": lambda port: delay_proxy.started(port, 0, 5000),
         "first held back": lambda port: ldap_holding_proxy.started(port, 5000, "ou=u0,o=Slow", SLOW_UNITS - 1)}


@pytest.fixture(params=sorted(LINKS))
def slow_link(request):
    """A slapd of 32 units of ten people, and a proxy to it that passes what it sends at 5 KB/s. Two
    threads answer, so that each listing's answer comes mostly after the one before, not all of
    them interleaved across the link's seconds."""
    s = slapd_server.Server("o=Slow", units_ldif("o=Slow", SLOW_UNITS, 10), "access to * by * read\n",
                            frontend="threads 2")
    proxy = None
    try:
        s.start()
        proxy, port = LINKS[request.param](s.port)
        yield s, f"ldap://127.0.0.1:{port}/o=Slow", proxy, request.param
    finally:
        if proxy:
            proxy.kill()
            proxy.wait()
        s.stop()


# The 32 listings of the units sent at once take some 7 s to come over the link, each about 0.2 s:
# every one is answered within its whole-reply limit (5 s), which a limit counted from the sending,
# or from when the first listing is first awaited where its answer comes last, would end.
def test_searches_sent_together_over_a_slow_link_each_have_their_whole_reply_limit(monkeypatch, slow_link):
    server, far, proxy, link = slow_link
    monkeypatch.setenv("TOLVO_HTTP_TIMEOUT", "1")
    expected = _tolvo.open(server.url()).values("//*::sn")
    monkeypatch.setenv("TOLVO_LDAP_TEST_IN_FLIGHT", "32")
    doc = _tolvo.open(far)
    started = time.monotonic()
    assert doc.values("//*::sn") == expected
    # The link was as slow as the test needs: the listings took longer than one whole-reply limit.
    assert time.monotonic() - started > 5
    assert len(expected) == SLOW_UNITS * 11
    if link == "first held back":
        assert proxy.stdout.readline() == "released\n"
