"""Every example of docs/guide.md runs and answers what the guide shows, the examples of remote
sources against servers this test starts on 127.0.0.1 and hands to the page by name."""
import doctest
import os
import pathlib
import sys

import pg_server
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


# The shop the page says its PostgreSQL database holds: the tables of its SQLite example.
SHOP = """\
CREATE TABLE users (id integer PRIMARY KEY, name text, email text);
CREATE TABLE orders (id integer PRIMARY KEY, customer integer REFERENCES users, total numeric(6,2));
INSERT INTO users VALUES (7, 'Ann', 'ann@example.com'), (42, 'Bob', NULL);
INSERT INTO orders VALUES (1, 42, 9.5), (2, 7, 20), (3, 42, 5.25);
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


def run_page(globs):
    """(failed, attempted) of the page's examples, run in a forked child: libldap reads its TLS
    settings once per process, so the page's directory example must not fix them for the tests
    that run after this one."""
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(read_end)
            failed, attempted = doctest.testfile(
                str(GUIDE), module_relative=False, optionflags=doctest.NORMALIZE_WHITESPACE, verbose=False,
                globs=globs)
            os.write(write_end, f"{failed} {attempted}".encode())
        finally:
            sys.stdout.flush()
            os._exit(0)
    os.close(write_end)
    with os.fdopen(read_end) as answer:
        text = answer.read()
    os.waitpid(pid, 0)
    assert text, "the child that ran the page's examples ended without an answer"
    failed, attempted = map(int, text.split())
    return failed, attempted


def test_guide_examples_answer_as_shown():
    kv = redis_server.started()
    directory = slapd_server.Server("o=Example", PEOPLE, "access to * by * read\n")
    sql = pg_server.Server()
    try:
        fill_redis(kv)
        directory.start()
        sql.start()
        sql.create_database("shop", SHOP)
        failed, attempted = run_page({"redis_url": kv.url(), "ldap_url": directory.url(), "pg_url": sql.url("shop")})
    finally:
        sql.stop()
        directory.stop()
        kv.stop()
    assert attempted > 0
    assert failed == 0
