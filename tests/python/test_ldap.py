"""LDAP directories as trees of entries, over a throwaway slapd (plain and LDAPS) that the tests
start on 127.0.0.1."""

import base64
import os
import pathlib
import subprocess
import sys

import pytest

import _tolvo
import slapd_server

PHOTO = bytes([0xFF, 0xD8, 0xFF, 0xE0, 0, 16]) + b"JFIF\x00\x01"

LDIF = f"""\
dn: o=Example
objectClass: top
objectClass: organization
o: Example

dn: ou=People,o=Example
objectClass: organizationalUnit
ou: People

dn: cn=Ann Lee,ou=People,o=Example
objectClass: top
objectClass: inetOrgPerson
cn: Ann Lee
sn: Lee
mail: ann@example.org
mail: ann.lee@example.org
jpegPhoto:: {base64.b64encode(PHOTO).decode()}

dn: cn=Bob Ray,ou=People,o=Example
objectClass: inetOrgPerson
cn: Bob Ray
sn: Ray
mail: bob@example.org
manager: cn=Ann Lee,ou=People,o=Example
seeAlso: cn=Nobody,ou=People,o=Example
seeAlso: cn=Old (a*),ou=Groups,o=Example

dn: cn=Smith\\, John,ou=People,o=Example
objectClass: inetOrgPerson
cn: Smith, John
sn: Smith
description: (a*b)\\c
secretary: CN=ann lee,OU=people,O=example

dn: ou=Groups,o=Example
objectClass: organizationalUnit
ou: Groups

dn: cn=Staff,ou=Groups,o=Example
objectClass: groupOfNames
cn: Staff
member: cn=Ann Lee,ou=People,o=Example
member: cn=Gone,ou=People,o=Example
member: cn=Bob Ray,ou=People,o=Example

dn: cn=Odd,ou=Groups,o=Example
objectClass: groupOfNames
cn: Odd
member: cn=Smith\\, John,ou=People,o=Example
owner: cn=Ann  Lee,ou=People,o=Example

dn: cn=Old (a*),ou=Groups,o=Example
objectClass: groupOfNames
cn: Old (a*)
member: cn=Bob Ray,ou=People,o=Example

dn: cn=Hidden,o=Example
objectClass: organizationalRole
cn: Hidden

dn: ou=Vault,o=Example
objectClass: organizationalUnit
ou: Vault

dn: cn=Key,ou=Vault,o=Example
objectClass: organizationalRole
cn: Key

dn: cn=Reader,o=Example
objectClass: organizationalRole
objectClass: simpleSecurityObject
cn: Reader
userPassword: read@me
seeAlso: o=Example

dn: cn=Limited,o=Example
objectClass: organizationalRole
objectClass: simpleSecurityObject
cn: Limited
userPassword: limited
"""

# The Vault entry can be read but not searched below: a listing under it gets code 50. The
# Hidden entry can be searched for but not read: a search for it succeeds without an entry.
ACCESS = """\
access to attrs=userPassword by anonymous auth by * none
access to dn.base="ou=Vault,o=Example" attrs=entry by * =rd
access to dn.base="cn=Hidden,o=Example" attrs=entry by * =sd
access to * by * read
"""
LIMITS = 'limits dn.exact="cn=Limited,o=Example" size=2'

ANN = "/ou=People/cn=Ann Lee"
BOB = "/ou=People/cn=Bob Ray"
SMITH = "/ou=People/cn=Smith\\2C John"


@pytest.fixture(scope="module")
def server():
    s = slapd_server.Server("o=Example", LDIF, ACCESS, LIMITS)
    # libldap reads its TLS settings from the environment once, when it is first used.
    saved = os.environ.get("LDAPTLS_CACERT")
    os.environ["LDAPTLS_CACERT"] = s.ca
    try:
        yield s.start()
    finally:
        s.stop()
        if saved is None:
            os.environ.pop("LDAPTLS_CACERT", None)
        else:
            os.environ["LDAPTLS_CACERT"] = saved


@pytest.fixture
def directory(server):
    return _tolvo.open(server.url("cn=Reader,o=Example", "read%40me"))


def refusal(target):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    return str(raised.value)


@pytest.mark.parametrize("query, expected", [
    ("/*", ["/ou=Vault", "/cn=Reader", "/ou=Groups", "/ou=People", "/cn=Limited"]),
    ('/"ou=People"/*', [ANN, BOB, SMITH]),
    ('/*/*<inetorgperson>', [ANN, BOB, SMITH]),
    ('//"cn=Staff"', ["/ou=Groups/cn=Staff"]),
    # The entry that is not there is skipped.
    ('//"cn=Staff"->member', [ANN, BOB]),
    ('//"cn=Staff"::member-->', [ANN]),
    ('//"cn=Bob Ray"::Manager-->', [ANN]),
    ('//"cn=Bob Ray"->*', [ANN, "/ou=Groups/cn=Old (a*)"]),
    ('/"ou=People"/*[<-member]', [ANN, BOB]),
    # Labelled by the first attribute that names the entry; the value written with other spacing
    # is found by the server but names it by no attribute.
    ('//"cn=Ann Lee"<-manager', [BOB]),
    ('//"cn=Ann Lee"<-secretary', [SMITH]),
    ('//"cn=Ann Lee"<-ref', ["/ou=Groups/cn=Odd"]),
    # "(", ")" and "*" of a DN are escaped in the backlink filter.
    ('//"cn=Old (a*)"<-seealso', [BOB]),
    # Listing under an entry the user may not search gives code 50: no children, no error.
    ('/"ou=Vault"/*', []),
])
def test_tree(directory, query, expected):
    assert directory.nodes(query) == expected


@pytest.mark.parametrize("query, expected", [
    ('//"cn=Ann Lee"::mail', [["ann@example.org", "ann.lee@example.org"]]),
    ('//"cn=Bob Ray"::MAIL', ["bob@example.org"]),
    ('//"cn=Ann Lee"::jpegphoto', [f"<{len(PHOTO)} bytes>"]),
    ('//"cn=Ann Lee"::userpassword', [None]),
    ('//"cn=Ann Lee"::entryDN', ["cn=Ann Lee,ou=People,o=Example"]),
    ('/"ou=People"/*::::dn', ["cn=Ann Lee,ou=People,o=Example", "cn=Bob Ray,ou=People,o=Example",
                              "cn=Smith\\2C John,ou=People,o=Example"]),
    ('//"cn=Bob Ray"::::n-attrs', [16]),
    ('//*[::sn = "Smith"]::description', ["(a*b)\\c"]),
    ("::o", ["Example"]),
    ("::::dn", ["o=Example"]),
])
def test_attributes(directory, query, expected):
    assert directory.values(query) == expected


@pytest.fixture(scope="module")
def descriptions():
    """A server that sends "mail" as three descriptions of one entry (slapd merges them itself)."""
    fake = pathlib.Path(__file__).resolve().parents[1] / "fakes" / "ldap_descriptions.py"
    process = subprocess.Popen([sys.executable, str(fake), "o=Example"], stdout=subprocess.PIPE, text=True)
    try:
        yield f"ldap://127.0.0.1:{int(process.stdout.readline())}/o=Example"
    finally:
        process.kill()
        process.wait()


@pytest.mark.parametrize("query, expected", [
    # One attribute is one set of values, whatever the descriptions it came in.
    ("::mail", [["a@example.org", "b@example.org", "c@example.org"]]),
    ("::Mail", [["a@example.org", "b@example.org", "c@example.org"]]),
    ("::::n-attrs", [3]),
    ("::o", ["Example"]),
])
def test_an_attribute_in_several_descriptions_is_one(descriptions, query, expected):
    assert _tolvo.open(descriptions).values(query) == expected


def test_the_root_is_one_node_however_it_is_reached(server):
    # The base DN written with other spacing than the server's: reached again through a link it
    # is still the root, keyed by the DN the server returned.
    doc = _tolvo.open(server.url("cn=Reader,o=Example", "read@me", base="o=%20Example"))
    assert doc.nodes('/"cn=Reader"->seealso') == ["/"]
    assert doc.nodes('/"cn=Reader"->seealso/"ou=Groups"') == ["/ou=Groups"]


# A walk below meets the limit as the one listing does.
@pytest.mark.parametrize("query", ["/*", "//*"])
def test_a_failed_listing_fails_the_run_and_is_asked_again(server, query):
    limited = _tolvo.open(server.url("cn=Limited,o=Example", "limited"))
    for _ in range(2):
        with pytest.raises(ValueError) as raised:
            limited.nodes(query)
        assert str(raised.value) == "refused: ldap: listing under o=Example: Size limit exceeded (4)"


def quoted(node):
    return "/" + "/".join(f'"{name}"' for name in node.strip("/").split("/"))


def listed_one_by_one(doc, path=""):
    """Every entry below `path`, each level asked for by a child step of its own."""
    out = []
    for node in doc.nodes(path + "/*"):
        out.append(node)
        out.extend(listed_one_by_one(doc, quoted(node)))
    return out


@pytest.mark.parametrize("user, password", [(None, None), ("cn=Reader,o=Example", "read%40me")])
def test_a_walk_below_lists_what_each_level_lists(server, user, password):
    walked = _tolvo.open(server.url(user, password))
    below = walked.nodes("//*")
    # The vault's own listing is refused, so the entry below it is not reached, however it is walked.
    assert "/ou=Vault" in below and "/ou=Vault/cn=Key" not in below
    fresh = _tolvo.open(server.url(user, password))
    assert below == listed_one_by_one(fresh)
    # Entries read by the walk read as the entries a child step reached, operational attributes too.
    for key in ("::::n-attrs", "::entryDN", "::hasSubordinates", "::mail", "::::dn"):
        assert walked.values("//*" + key) == [v for node in below for v in fresh.values(quoted(node) + key)]


# Walks below the base, each against the same query over entries a child step reached one at a
# time.
WALK_SHAPES = ["//*<inetorgperson>", '//*[::sn = "Lee"]', "//*::mail", "//* | ::::n-attrs", "//*->member",
               "//*[<-member]", "//*::member-->::cn", "//* @| count"]


@pytest.mark.parametrize("walk", WALK_SHAPES)
def test_a_walk_answers_as_entries_listed_one_at_a_time(server, walk):
    plain = _tolvo.open(server.url())
    listed_one_by_one(plain)
    answer = (lambda d: d.values(walk)) if "::" in walk or "|" in walk else (lambda d: d.nodes(walk))
    expected = answer(plain)
    assert expected and answer(_tolvo.open(server.url())) == expected


def test_over_tls_with_the_test_authority(server):
    target = server.url("cn=Reader,o=Example", "read@me", scheme="ldaps")
    assert _tolvo.open(target).nodes('/"ou=People"/*') == [ANN, BOB, SMITH]


# An authority named after a refused connection is trusted by the next one: libldap itself
# reads the variable only when it is first used in the process.
NAMED_LATER = """
import os, sys, _tolvo
try:
    _tolvo.open(sys.argv[1])
except ValueError as e:
    print("refused" if "not trusted" in str(e) else e)
os.environ["LDAPTLS_CACERT"] = sys.argv[2]
print(_tolvo.open(sys.argv[1]).nodes('/"ou=People"/*'))
"""


def test_an_authority_named_after_a_refusal_is_trusted(server):
    env = {k: v for k, v in os.environ.items() if not k.startswith("LDAPTLS_")}
    env["LDAPCONF"] = os.devnull
    out = subprocess.run([sys.executable, "-c", NAMED_LATER, server.url(scheme="ldaps"), server.ca],
                         env=env, capture_output=True, text=True, check=True).stdout
    assert out == f"refused\n{[ANN, BOB, SMITH]}\n"


# A fresh process: libldap reads its TLS settings once.
UNTRUSTED = """
import sys, _tolvo
try:
    _tolvo.open(sys.argv[1])
except ValueError as e:
    print(e)
"""


# The certificate names 127.0.0.1 alone; libldap checks "localhost" against the machine's own name.
@pytest.mark.parametrize("host, ca", [("127.0.0.1", False), ("localhost", True)])
def test_tls_refuses_an_unknown_authority_or_another_name(server, host, ca):
    env = {k: v for k, v in os.environ.items() if not k.startswith("LDAPTLS_")}
    env["LDAPCONF"] = os.devnull
    if ca:
        env["LDAPTLS_CACERT"] = server.ca
    out = subprocess.run([sys.executable, "-c", UNTRUSTED, server.url(scheme="ldaps", host=host)],
                         env=env, capture_output=True, text=True, check=True).stdout
    assert out == ("connecting to LDAP: ldap: Can't contact LDAP server (-1): the server's TLS certificate was not "
                   "trusted (signed by an authority the system does not trust, or made out to another name; "
                   "LDAPTLS_CACERT names an authority to trust)\n")


@pytest.mark.parametrize("make, message", [
    (lambda s: s.url(), None),
    (lambda s: s.url("cn=Reader,o=Example", "read@me"), None),
    (lambda s: s.url("cn%3DReader%2Co=Example", "read%40me"), None),
    (lambda s: s.url("cn=Reader,o=Example", "wrong"), "ldap: bind failed: Invalid credentials (49)"),
    (lambda s: s.url(base="ou=Nope,o=Example"), "ldap: No such object (32)"),
    (lambda s: s.url(base="cn=Hidden,o=Example"), "ldap: base DN not found or not readable: cn=Hidden,o=Example"),
    (lambda s: f"ldap://127.0.0.1:{slapd_server.free_port()}/o=Example", "ldap: Can't contact LDAP server (-1)"),
    (lambda s: "ldap://u:s3cret@ldap.example.invalid/o=Example",
     "ldap: a password is sent only over TLS: write ldaps:// for ldap.example.invalid (plain ldap:// takes a "
     "password to a loopback address alone)"),
    (lambda s: "ldap://u:s3cret@ldap.example.invalid",
     "ldap target: ldap://u:***@ldap.example.invalid (expected ldap://[USER:PASS@]HOST[:PORT]/BASE_DN)"),
    (lambda s: "ldap://ldap.example.invalid/",
     "ldap target: ldap://ldap.example.invalid/ (expected ldap://[USER:PASS@]HOST[:PORT]/BASE_DN)"),
    (lambda s: "ldaps://user@ldap.example.invalid/o=Example",
     "ldap target: ldaps://user@ldap.example.invalid/o=Example (expected ldap://[USER:PASS@]HOST[:PORT]/BASE_DN)"),
])
def test_opening(server, make, message):
    target = make(server)
    if message is None:
        assert _tolvo.open(target).values("::::dn") == ["o=Example"]
    else:
        got = refusal(target)
        assert got == "connecting to LDAP: " + message
        assert "s3cret" not in got


def wide_ldif():
    """Seventy units under the base, more than are listed at once, unit i holding i % 3 people, and
    every tenth unit from the fifth on one person its listing is refused to; and a unit of two
    units of three people each."""
    out = ["dn: o=Wide\nobjectClass: organization\no: Wide\n",
           "dn: cn=Small,o=Wide\nobjectClass: organizationalRole\nobjectClass: simpleSecurityObject\ncn: Small\n"
           "userPassword: small\n",
           "dn: ou=big,o=Wide\nobjectClass: organizationalUnit\nou: big\n"]
    for unit in ("a", "b"):
        out.append(f"dn: ou={unit},ou=big,o=Wide\nobjectClass: organizationalUnit\nou: {unit}\n")
        out.extend(f"dn: cn={unit}{p},ou={unit},ou=big,o=Wide\nobjectClass: person\ncn: {unit}{p}\nsn: {p}\n"
                   for p in range(3))
    for i in range(70):
        unit = f"v{i}" if i % 10 == 5 else f"u{i}"
        out.append(f"dn: ou={unit},o=Wide\nobjectClass: organizationalUnit\nou: {unit}\n")
        people = 1 if i % 10 == 5 else i % 3
        out.extend(f"dn: cn=p{i}-{p},ou={unit},o=Wide\nobjectClass: person\ncn: p{i}-{p}\nsn: {p}\n"
                   for p in range(people))
    return "\n".join(out)


@pytest.fixture(scope="module")
def wide():
    access = ('access to attrs=userPassword by anonymous auth by * none\n'
              'access to dn.regex="^ou=v[0-9]+,o=Wide$" attrs=entry by * =rd\n'
              'access to * by * read\n')
    s = slapd_server.Server("o=Wide", wide_ldif(), access, 'limits dn.exact="cn=Small,o=Wide" size=2')
    try:
        yield s.start()
    finally:
        s.stop()


def test_a_walk_below_many_units_lists_what_each_level_lists(wide):
    below = _tolvo.open(wide.url()).nodes("//*")
    assert below == listed_one_by_one(_tolvo.open(wide.url()))
    units = [n for n in below if n.count("/") == 1]
    people = [n for n in below if n.count("/") == 2 and n.startswith("/ou=u")]
    # The units whose listing is refused show no one; the others each of their people.
    assert len(units) == 72 and len(people) == sum(i % 3 for i in range(70) if i % 10 != 5)
    assert not any(n.startswith("/ou=v") and n.count("/") == 2 for n in below)
    assert _tolvo.open(wide.url()).values("//* @| count") == [len(below)]


def test_a_listing_that_fails_within_a_walk_is_the_first_in_walk_order(wide):
    # Two people a search: the base's two units list, each unit's three people do not.
    small = _tolvo.open(wide.url("cn=Small,o=Wide", "small", base="ou=big,o=Wide"))
    for _ in range(2):
        with pytest.raises(ValueError) as raised:
            small.nodes("//*")
        first = small.nodes("/*")[0].strip("/")
        assert str(raised.value) == f"refused: ldap: listing under {first},ou=big,o=Wide: Size limit exceeded (4)"


# A directory's people in one container, of the shape a company directory has.
CROWD = 100_000


@pytest.fixture(scope="module")
def crowd():
    entries = "".join(f"dn: cn=Person {p},ou=People,o=Crowd\nobjectClass: inetOrgPerson\ncn: Person {p}\n"
                      f"sn: S{p}\nmail: person{p}@example.org\ntelephoneNumber: +1 555 {p:07d}\n\n"
                      for p in range(CROWD))
    s = slapd_server.Server("o=Crowd", "dn: o=Crowd\nobjectClass: organization\no: Crowd\n\n"
                            "dn: ou=People,o=Crowd\nobjectClass: organizationalUnit\nou: People\n\n" + entries,
                            "access to * by * read\n", "limits * size=unlimited time=unlimited", maxsize=2 ** 31)
    try:
        yield s.start()
    finally:
        s.stop()


def test_one_container_of_a_hundred_thousand_entries_is_listed(crowd):
    document = _tolvo.open(crowd.url())
    people = document.nodes('/"ou=People"/*')
    assert len(set(people)) == CROWD and f"/ou=People/cn=Person {CROWD - 1}" in people
    assert document.values(f'/"ou=People"/"cn=Person 4711"::mail') == ["person4711@example.org"]
    assert document.values(f'/"ou=People"/"cn=Person 4711"::objectClass') == ["inetOrgPerson"]
    assert document.values(f'/"ou=People"/"cn=Person 4711"::::n-attrs')[0] > 5


def nested_ldif():
    """Units nested three deep, people with several mails, a photo and a name in two languages, a
    group, an alias, a referral with an entry below it, and a person moved under a unit made
    after it (so that the database holds it before its parent)."""
    photo = base64.b64encode(PHOTO).decode()
    out = ["dn: o=Nest\nobjectClass: organization\no: Nest\n"]
    for a in ("a", "b"):
        out.append(f"dn: ou={a},o=Nest\nobjectClass: organizationalUnit\nou: {a}\n")
        for b in ("x", "y"):
            unit = f"ou={b},ou={a},o=Nest"
            out.append(f"dn: {unit}\nobjectClass: organizationalUnit\nou: {b}\ndescription: unit {a}{b}\n")
            out.append(f"dn: ou=deep,{unit}\nobjectClass: organizationalUnit\nou: deep\n")
            for p in range(3):
                out.append(f"dn: cn=p{a}{b}{p},ou=deep,{unit}\nobjectClass: inetOrgPerson\ncn: p{a}{b}{p}\n"
                           f"cn;lang-de: d{a}{b}{p}\nsn: S{p}\nmail: p{a}{b}{p}@example.org\n"
                           f"mail: {a}{b}{p}@example.net\n" + (f"jpegPhoto:: {photo}\n" if p == 1 else "")
                           + (f"manager: cn=p{a}{b}0,ou=deep,{unit}\n" if p else ""))
            out.append(f"dn: cn=q{a}{b},{unit}\nobjectClass: person\ncn: q{a}{b}\nsn: Lee\n")
    out.append("dn: cn=team,ou=a,o=Nest\nobjectClass: groupOfNames\ncn: team\n"
               "member: cn=paxy0,ou=deep,ou=x,ou=a,o=Nest\nmember: cn=qby,ou=y,ou=b,o=Nest\n")
    out.append("dn: cn=alias,ou=b,o=Nest\nobjectClass: alias\nobjectClass: extensibleObject\ncn: alias\n"
               "aliasedObjectName: ou=a,o=Nest\n")
    out.append("dn: ou=far,o=Nest\nobjectClass: referral\nobjectClass: extensibleObject\nou: far\n"
               "ref: ldap://127.0.0.1:9/ou=far,o=Elsewhere\n")
    out.append("dn: cn=beyond,ou=far,o=Nest\nobjectClass: person\ncn: beyond\nsn: Far\n")
    return "\n".join(out)


@pytest.fixture(scope="module")
def nested():
    s = slapd_server.Server("o=Nest", nested_ldif(), "access to * by * read\n")
    try:
        s.start()
        # Made after the people, then given one of them: its child comes first in the database.
        subprocess.run(["ldapadd", "-x", "-H", s.url().rsplit("/", 1)[0], "-D", "cn=admin,o=Nest", "-w", "admin-pw"],
                       input="dn: ou=late,o=Nest\nobjectClass: organizationalUnit\nou: late\n", text=True,
                       check=True, capture_output=True)
        subprocess.run(["ldapmodrdn", "-x", "-H", s.url().rsplit("/", 1)[0], "-D", "cn=admin,o=Nest", "-w",
                        "admin-pw", "-s", "ou=late,o=Nest", "cn=pax0,ou=deep,ou=x,ou=a,o=Nest", "cn=pax0"],
                       check=True, capture_output=True)
        yield s
    finally:
        s.stop()


# Walks, each followed by queries reading other attributes of the entries it read, and then by
# other walks: narrowed entries must answer them as entries read whole do.
WALK_READS = [
    ("nodes", "//*"), ("values", "//*::cn"), ("values", "//*::CN"), ("values", "//*::commonName"),
    ("values", "//*::mail"), ("values", "//*::jpegPhoto"), ("values", "//*::entryDN"),
    ("values", "//*::hasSubordinates"), ("values", "//*::objectClass"), ("values", "//*::::n-attrs"),
    ("values", "//* @| count"), ("values", '//*[::objectClass = "person"] @| count'),
    ("values", '//*[::objectClass = "person"]::sn'), ("values", '//*[::sn = "Lee"]::mail'),
    ("values", "//*<inetorgperson>::mail"), ("values", "//*<organizationalunit> @| count"),
    ("nodes", "//*->manager"), ("values", "//*::manager-->::sn"), ("nodes", "//*[<-member]"),
    ("values", '/"ou=a"//*::cn'), ("values", '/"ou=a"//* @| count'), ("values", '/"ou=a"/"ou=x"//*::mail'),
    ("values", "//* | ::::dn"), ("values", "//*::ref"), ("values", "//*::aliasedObjectName"),
]
FOLLOWING = [("values", "//*::sn"), ("values", "//*::::n-attrs"), ("values", '/"ou=a"/"ou=x"/*::description'),
             ("values", '//"cn=pax0"::mail'), ("nodes", "//*->member"), ("values", "//*::objectClass"),
             ("nodes", "//*"), ("values", "//* @| count"), ("values", "//*::cn")]


def run_shapes(doc, shapes):
    return [(query, getattr(doc, kind)(query)) for kind, query in shapes]


# A walk whose listings ask only the attributes read, against listings asking every one.
@pytest.mark.parametrize("kind, query", WALK_READS)
@pytest.mark.parametrize("place", ["nested", "server"])
def test_a_walk_reading_some_attributes_answers_as_listings_of_every_one(request, monkeypatch, place, kind, query):
    s = request.getfixturevalue(place)
    url = s.url("cn=Reader,o=Example", "read%40me") if place == "server" else s.url()
    shapes = [(kind, query)] + FOLLOWING
    got = run_shapes(_tolvo.open(url), shapes)
    monkeypatch.setenv("TOLVO_LDAP_TEST_WALK", "plain")
    expected = run_shapes(_tolvo.open(url), shapes)
    assert got == expected
    if place == "nested":
        assert expected[0][1] not in ([], [None], [0])


# A walk's searches sent one at a time, and 32 at once so that their entries come interleaved,
# answer as the searches the connection paces itself do, on a directory whose levels hold refused
# listings and on one with aliases, referrals and entries moved.
@pytest.mark.parametrize("in_flight", ["1", "32"])
@pytest.mark.parametrize("place", ["nested", "wide"])
def test_a_walk_answers_alike_however_many_searches_are_in_flight(request, monkeypatch, place, in_flight):
    url = request.getfixturevalue(place).url()
    shapes = WALK_READS + FOLLOWING
    expected = run_shapes(_tolvo.open(url), shapes)
    monkeypatch.setenv("TOLVO_LDAP_TEST_IN_FLIGHT", in_flight)
    assert run_shapes(_tolvo.open(url), shapes) == expected
    assert expected[0][1] == listed_one_by_one(_tolvo.open(url))


def ldap_tool(server, tool, *args, text=""):
    subprocess.run([tool, "-x", "-H", server.url().rsplit("/", 1)[0], "-D", "cn=admin,o=Nest", "-w", "admin-pw",
                    *args], input=text, text=True, check=True, capture_output=True)


@pytest.fixture
def changing():
    s = slapd_server.Server("o=Nest", nested_ldif(), "access to * by * read\n")
    try:
        yield s.start()
    finally:
        s.stop()


def person(dn):
    cn = dn.split(",", 1)[0].split("=", 1)[1]
    return f"dn: {dn}\nobjectClass: inetOrgPerson\ncn: {cn}\nsn: New\nmail: {cn}@example.com\n\n"


# Entries added after some were listed (by child steps and by a walk below one unit): a walk
# then shows those below entries not yet listed, and keeps the listings held, as steps one at a
# time do.
def test_entries_added_after_some_listings_answer_as_steps_one_at_a_time(changing):
    walked, stepped = _tolvo.open(changing.url()), _tolvo.open(changing.url())
    for doc in (walked, stepped):
        doc.nodes('/"ou=a"/*')
        doc.nodes('/"ou=b"/"ou=y"/"ou=deep"/*')
    assert walked.values('/"ou=a"/"ou=x"//*::mail')
    listed_one_by_one(stepped, '/"ou=a"/"ou=x"')
    ldap_tool(changing, "ldapadd", text="".join(person(dn) for dn in (
        "cn=na,ou=a,o=Nest",                      # below a unit listed: not shown
        "cn=nbx,ou=deep,ou=x,ou=b,o=Nest",        # below a unit not yet known: shown
        "cn=nby,cn=pby1,ou=deep,ou=y,ou=b,o=Nest",  # below a person known, not listed: shown
        "ou=new,o=Nest", "cn=nn,ou=new,o=Nest")))  # below the base, listed: not shown
    below = walked.nodes("//*")
    assert below == listed_one_by_one(stepped)
    assert {"/ou=b/ou=x/ou=deep/cn=nbx", "/ou=b/ou=y/ou=deep/cn=pby1/cn=nby"} <= set(below)
    assert "/ou=a/cn=na" not in below and "/ou=new" not in below
    assert walked.values("//*::mail") == stepped.values("//*::mail")
    # A document opened after the changes shows every entry.
    fresh = _tolvo.open(changing.url())
    everything = fresh.nodes("//*")
    assert everything == listed_one_by_one(_tolvo.open(changing.url()))
    assert {"/ou=a/cn=na", "/ou=new/cn=nn", "/ou=b/ou=y/ou=deep/cn=pby1/cn=nby"} <= set(everything)


# A server that went away fails the walk, which answers whole once it is back; the entries read
# before keep their places.
def test_a_walk_while_the_server_is_down_fails_and_answers_once_it_is_back(changing):
    walked = _tolvo.open(changing.url())
    walked.nodes('/"ou=a"/*')
    changing.halt()
    try:
        for query in ("//*", '/"ou=a"//*::mail'):
            with pytest.raises(ValueError) as raised:
                walked.values(query)
            assert "Can't contact LDAP server" in str(raised.value)
    finally:
        changing.resume()
    assert walked.nodes("//*") == listed_one_by_one(_tolvo.open(changing.url()))
    assert walked.values('/"ou=a"//*::mail') == _tolvo.open(changing.url()).values('/"ou=a"//*::mail')


# One server for the tests that kill it: each starts it again on the same database before it ends.
@pytest.fixture(scope="module")
def many_units():
    out = ["dn: o=Many\nobjectClass: organization\no: Many\n"]
    for u in range(200):
        out.append(f"dn: ou=u{u},o=Many\nobjectClass: organizationalUnit\nou: u{u}\n")
        out.extend(f"dn: cn=p{u}-{p},ou=u{u},o=Many\nobjectClass: person\ncn: p{u}-{p}\nsn: S{p}\n"
                   for p in range(100))
    s = slapd_server.Server("o=Many", "\n".join(out), "access to * by * read\n",
                            "limits * size=unlimited time=unlimited")
    try:
        yield s.start()
    finally:
        s.stop()


# The server killed at some point of a walk whose listings are in flight: the walk fails, or had
# answered whole before; it never answers a part. Once the server is back it answers whole.
@pytest.mark.parametrize("in_flight", [None, "32"])
@pytest.mark.parametrize("delay", [0.01, 0.05, 0.15, 0.4])
def test_a_server_killed_during_a_walk_fails_it_or_it_answered_whole(monkeypatch, many_units, delay, in_flight):
    if in_flight:
        monkeypatch.setenv("TOLVO_LDAP_TEST_IN_FLIGHT", in_flight)
    doc = _tolvo.open(many_units.url())
    killer = subprocess.Popen(["sh", "-c", f"sleep {delay}; kill -9 {many_units.process.pid}"])
    try:
        try:
            answer = doc.values("//*::sn")
        except ValueError as raised:
            answer = None
            assert "Can't contact LDAP server" in str(raised)
    finally:
        killer.wait()
        many_units.halt()
        many_units.resume()
    whole = [None] * 200 + [f"S{p}" for p in range(100)] * 200
    if answer is not None:
        assert sorted(answer, key=str) == sorted(whole, key=str)
    assert sorted(doc.values("//*::sn"), key=str) == sorted(whole, key=str)
    assert doc.nodes("//*") == listed_one_by_one(_tolvo.open(many_units.url()))
