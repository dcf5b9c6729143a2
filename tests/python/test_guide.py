"""Every example of docs/guide.md runs and answers what the guide shows, the examples of remote
sources against servers this test starts on 127.0.0.1 and hands to the page by name."""
import doctest
import pathlib

import redis_server
import slapd_server

GUIDE = pathlib.Path(__file__).resolve().parents[2] / "docs" / "guide.md"

# What the page says the directory it is handed holds.
PEOPLE = """\
dn: o=Example
objectClass: organization
o: Example

dn: ou=People,o=Example
objectClass: organizationalUnit
ou: People

dn: cn=Ann Lee,ou=People,o=Example
objectClass: inetOrgPerson
cn: Ann Lee
sn: Lee
mail: ann@example.org

dn: cn=Bob Ray,ou=People,o=Example
objectClass: inetOrgPerson
cn: Bob Ray
sn: Ray
mail: bob@example.org
manager: cn=Ann Lee,ou=People,o=Example
"""


def fill_redis(server):
    """The keys the page says its Redis server holds."""
    client = server.client()
    try:
        client.call("HSET", "user:42", "name", "Ann", "city", "Oslo")
        client.call("HSET", "user:7", "name", "Bob", "city", "Rome")
        client.call("HSET", "order:1", "owner", "42", "total", "9.5")
    finally:
        client.close()


def test_guide_examples_answer_as_shown():
    kv = redis_server.started()
    directory = slapd_server.Server("o=Example", PEOPLE, "access to * by * read\n")
    try:
        fill_redis(kv)
        directory.start()
        failed, attempted = doctest.testfile(
            str(GUIDE), module_relative=False, optionflags=doctest.NORMALIZE_WHITESPACE, verbose=False,
            globs={"redis_url": kv.url(), "ldap_url": directory.url()})
    finally:
        directory.stop()
        kv.stop()
    assert attempted > 0
    assert failed == 0
