"""LDAP listings asked again in pages (the paged results control) when the server ends them at its
size limit, over a slapd whose users may see 50 entries a search, against ldapsearch asking pages
of the same server: a container larger than the size limit lists whole where the server lets
pages go past it, and where it does not (or offers no paging) the listing fails with the server's
"Size limit exceeded", as ldapsearch fails."""

import pathlib
import subprocess
import sys

import pytest

import _tolvo
import slapd_server

BIG = 2500  # three pages of 1,000
SMALL = 3


def paged_ldif():
    out = ["dn: o=Paged\nobjectClass: organization\no: Paged\n",
           "dn: ou=Big,o=Paged\nobjectClass: organizationalUnit\nou: Big\n",
           "dn: ou=Small,o=Paged\nobjectClass: organizationalUnit\nou: Small\n"]
    out += [f"dn: cn=p{p},ou=Big,o=Paged\nobjectClass: person\ncn: p{p}\nsn: S{p % 7}\n" for p in range(BIG)]
    out += [f"dn: cn=s{p},ou=Small,o=Paged\nobjectClass: person\ncn: s{p}\nsn: T{p}\n" for p in range(SMALL)]
    out += [f"dn: cn={user},o=Paged\nobjectClass: organizationalRole\nobjectClass: simpleSecurityObject\n"
            f"cn: {user}\nuserPassword: pw\n" for user in USERS]
    return "\n".join(out)


# Each user's limits: 50 entries a search, and what its pages may do.
USERS = {
    # Pages go past the limit, as a directory that lets its users list it is set up.
    "Reader": "size=50 size.prtotal=unlimited",
    # The limit bounds the pages too (slapd's default).
    "Plain": "size=50",
    # No paging at all: the first page is refused.
    "Unpaged": "size=50 size.prtotal=disabled",
    # Pages of 100 at most: a page of 1,000 is refused.
    "Narrow": "size=50 size.pr=100 size.prtotal=unlimited",
    # Pages would go past the limit, but the root DSE, hidden from this user, offers none.
    "Blind": "size=50 size.prtotal=unlimited",
}


@pytest.fixture(scope="module")
def paged():
    limits = "\n".join(f'limits dn.exact="cn={user},o=Paged" {limit}' for user, limit in USERS.items())
    access = "access to attrs=userPassword by anonymous auth by * none\naccess to * by * read\n"
    frontend = 'access to dn.base="" by dn.exact="cn=Blind,o=Paged" none by * read'
    s = slapd_server.Server("o=Paged", paged_ldif(), access, limits, frontend=frontend)
    try:
        yield s.start()
    finally:
        s.stop()


def ldapsearch(server, user, base, scope, page, *attributes):
    """The DNs and `sn` values ldapsearch shows, each sorted, and its exit status."""
    command = ["ldapsearch", "-x", "-LLL", "-o", "ldif-wrap=no", "-H", server.url().rsplit("/", 1)[0],
               "-D", f"cn={user},o=Paged", "-w", "pw", "-b", base, "-s", scope]
    if page:
        command += ["-E", f"pr={page}/noprompt"]
    run = subprocess.run(command + ["(objectClass=*)", "sn", *attributes], capture_output=True, text=True)
    lines = run.stdout.split("\n")
    dns = sorted(line[4:] for line in lines if line.startswith("dn: "))
    sns = sorted(line[4:] for line in lines if line.startswith("sn: "))
    return dns, sns, run.returncode


def ours(server, user, query):
    doc = _tolvo.open(server.url(f"cn={user},o=Paged", "pw"))
    return sorted(doc.values(query + " | ::::dn")), sorted(v for v in doc.values(query + "::sn") if v is not None)


# A listing and a walk of every entry, each as ldapsearch pages of the same size shows them, or
# failing where ldapsearch's pages fail (with its exit status, the server's result code).
@pytest.mark.parametrize("user, page, theirs", [
    ("Reader", 500, 0), ("Reader", 1000, 0),
    ("Plain", 1000, 4), ("Unpaged", 1000, 11), ("Narrow", 1000, 11), ("Blind", None, 4),
])
def test_a_container_larger_than_the_size_limit_lists_as_ldapsearch_pages_it(paged, user, page, theirs):
    big = ldapsearch(paged, user, "ou=Big,o=Paged", "one", page)
    small = ldapsearch(paged, user, "ou=Small,o=Paged", "one", None)
    assert small[2] == 0 and ours(paged, user, '/"ou=Small"/*') == small[:2] and len(small[0]) == SMALL
    assert big[2] == theirs
    if theirs == 0:
        assert len(big[0]) == BIG
        assert ours(paged, user, '/"ou=Big"/*') == big[:2]
        whole = ldapsearch(paged, user, "o=Paged", "sub", page)
        assert whole[2] == 0
        # The base itself is no descendant.
        assert ours(paged, user, "//*") == ([dn for dn in whole[0] if dn != "o=Paged"], whole[1])
    else:
        for query in ('/"ou=Big"/*', "//*"):
            with pytest.raises(ValueError) as raised:
                _tolvo.open(paged.url(f"cn={user},o=Paged", "pw")).nodes(query)
            assert str(raised.value) == "refused: ldap: listing under ou=Big,o=Paged: Size limit exceeded (4)"


# The pages of one listing come one after another; a walk's listings, sent one at a time or 32 at
# once, each ask their own pages: the walk answers as each level listed by a step of its own.
@pytest.mark.parametrize("in_flight", [None, "1", "32"])
def test_a_walk_of_listings_in_pages_answers_as_steps_one_level_at_a_time(paged, monkeypatch, in_flight):
    url = paged.url("cn=Reader,o=Paged", "pw")
    step = _tolvo.open(url)
    expected = []
    for node in step.nodes("/*"):
        expected += [node] + step.nodes(f'/"{node[1:]}"/*')
    if in_flight:
        monkeypatch.setenv("TOLVO_LDAP_TEST_IN_FLIGHT", in_flight)
    assert _tolvo.open(url).nodes("//*") == expected
    assert len(expected) == BIG + SMALL + 2 + len(USERS)


# A server whose pages bring no entry but always name a next one: the listing ends after 100 such
# pages in a row with a message that says so.
def test_pages_that_bring_no_entry_but_name_a_next_one_end_after_a_hundred():
    fake = pathlib.Path(__file__).resolve().parents[1] / "fakes" / "ldap_descriptions.py"
    process = subprocess.Popen([sys.executable, str(fake), "o=Example", "pages"], stdout=subprocess.PIPE, text=True)
    try:
        doc = _tolvo.open(f"ldap://127.0.0.1:{int(process.stdout.readline())}/o=Example")
        for query in ("/*", "//*"):
            with pytest.raises(ValueError) as raised:
                doc.nodes(query)
            assert str(raised.value) == ("refused: ldap: listing under o=Example: the server sent 100 pages in a "
                                         "row that held no entry, each naming a next one")
    finally:
        process.kill()
        process.wait()
