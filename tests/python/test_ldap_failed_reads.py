"""An LDAP read that runs out of memory part-way leaves its document as it was: every later query
answers as a fresh document's, over a connection whose answers are all read."""
import pytest

import _tolvo
import slapd_server
from failure_kit import (each_failed_read_leaves_a_fresh_document, failed_reads_one_after_another_leave_it_whole,
                          needs_injection, probe_answers)

pytestmark = needs_injection


def ldif():
    out = ["dn: o=Fail\nobjectClass: organization\no: Fail\n",
           "dn: ou=People,o=Fail\nobjectClass: organizationalUnit\nou: People\n",
           "dn: ou=Groups,o=Fail\nobjectClass: organizationalUnit\nou: Groups\n"]
    for i in range(1, 31):
        manager = f"manager: cn=P{i - 1},ou=People,o=Fail\n" if i > 1 else ""
        out.append(f"dn: cn=P{i},ou=People,o=Fail\nobjectClass: inetOrgPerson\ncn: P{i}\nsn: S{i % 4}\n"
                   f"mail: p{i}@fail.example\n{manager}")
    out.append("dn: cn=Staff,ou=Groups,o=Fail\nobjectClass: groupOfNames\ncn: Staff\n" +
               "".join(f"member: cn=P{i},ou=People,o=Fail\n" for i in range(1, 31, 3)))
    for unit in range(3):
        out.append(f"dn: ou=U{unit},ou=Groups,o=Fail\nobjectClass: organizationalUnit\nou: U{unit}\n")
        for j in range(4):
            out.append(f"dn: cn=R{unit}{j},ou=U{unit},ou=Groups,o=Fail\nobjectClass: organizationalRole\n"
                       f"cn: R{unit}{j}\n")
    # A user whose searches end at 5 entries: a longer listing is asked again in pages.
    out.append("dn: cn=Paging,o=Fail\nobjectClass: organizationalRole\nobjectClass: simpleSecurityObject\n"
               "cn: Paging\nuserPassword: pw\n")
    return "\n".join(out)


PROBES = [
    "/* @| count",
    '/"ou=People"/*::::dn',
    '/"ou=People"/*::sn',
    "//*::cn",
    "//* @| count",
    '//"cn=P7"::::n-attrs',
    '//"cn=P7"::mail',
    '//"cn=Staff"->member @| count',
    '//"cn=P7"<-member @| count',
    '//"cn=P8"::manager-->::cn',
    '//"ou=U1"/*::cn',
]


# The nodes' paths too: an entry reached by a link or a backlink is the node its listing shows.
NODE_PROBES = [
    '//"cn=Staff"->member',
    '//"cn=P7"<-member',
    '//"cn=P8"::manager-->',
    '/"ou=People"/*',
]


def answers(document):
    out = probe_answers(document, PROBES)
    for probe in NODE_PROBES:
        try:
            out.append(("ok", document.nodes(probe)))
        except ValueError as error:
            out.append(("error", str(error)))
    return out


@pytest.fixture(scope="module")
def server():
    access = "access to attrs=userPassword by anonymous auth by * none\naccess to * by * read\n"
    s = slapd_server.Server("o=Fail", ldif(), access, 'limits dn.exact="cn=Paging,o=Fail" size=5 size.prtotal=unlimited')
    try:
        yield s.start()
    finally:
        s.stop()


# Each read road, with what the document holds before it (entries read narrowed by a walk that
# named its attributes, a listing); "paged" opens as the user whose listings come in pages.
ROADS = [
    ("paged", '/"ou=People"/*::::dn'),
    ("paged", "//*::cn"),
    (None, '/"ou=People"/*::::dn'),
    (None, "//*::cn"),
    (None, "//* @| count"),
    ("//*::cn", "//*::sn"),
    ("//*::cn", '//"cn=P7"::::n-attrs'),
    ("//*::cn", "//*::mail"),
    (None, '//"cn=Staff"->member::cn'),
    (None, '//"cn=P7"<-member::cn'),
    ('/"ou=People"/*', '//"cn=P9"::manager-->::manager-->::cn'),
]


def opened(server, held):
    return server.url("cn=Paging,o=Fail", "pw") if held == "paged" else server.url()


def primed(url, held):
    document = _tolvo.open(url)
    if held and held != "paged":
        document.values(held)
    return document


@pytest.mark.parametrize("held, road", ROADS, ids=[f"{h} then {r}" for h, r in ROADS])
def test_a_read_that_runs_out_of_memory_leaves_the_document_as_it_was(server, held, road):
    """What a failed read left on its connection is met by the same document's next queries."""
    url = opened(server, held)
    each_failed_read_leaves_a_fresh_document(lambda: _tolvo.open(url), lambda: primed(url, held), road, answers)


@pytest.mark.parametrize("held, road", ROADS, ids=[f"{h} then {r}" for h, r in ROADS])
def test_reads_that_fail_one_after_another_on_one_document_leave_it_whole(server, held, road):
    """Each failure meets what the ones before it left: a connection made again part-way among them."""
    url = opened(server, held)
    failed_reads_one_after_another_leave_it_whole(lambda: _tolvo.open(url), primed(url, held), road, answers)
