"""Times Tolvo listing one container of 100,000 entries (or the number given) of a slapd against
ldapsearch in the same run: the children of ou=People (`/"ou=People"/* @| count`) against
`ldapsearch -s one` of ou=People asking for the same attributes, `*` and `+`, its entries counted.
Each side runs as a whole process, three times, its best wall time and its peak resident memory
(GNU time) counting; Tolvo's held bytes per entry are its peak less that of an open alone, over the
entries. The entries are people of the shape a company directory has (cn, sn, givenName, mail,
telephoneNumber), loaded offline by slapadd into a fresh database. slapd runs as the tests run
it, with no size or time limit.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/ldap_one_container.py [entries]
It is a benchmark, not a test: it prints the figures.
"""
import os
import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "python"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import slapd_server  # noqa: E402
from peers import measured  # noqa: E402

BASE = "o=Example"
CONTAINER = "ou=People," + BASE
ROUNDS = 3


def ldif(entries):
    yield f"dn: {BASE}\nobjectClass: organization\no: Example\n\n"
    yield f"dn: {CONTAINER}\nobjectClass: organizationalUnit\nou: People\n\n"
    for p in range(entries):
        yield (f"dn: cn=Person {p},{CONTAINER}\nobjectClass: inetOrgPerson\ncn: Person {p}\nsn: S{p}\n"
               f"givenName: G{p}\nmail: person{p}@example.org\ntelephoneNumber: +1 555 {p:07d}\n\n")


TOLVO = """
import sys, _tolvo
document = _tolvo.open(sys.argv[1])
if sys.argv[2] == "list":
    print(document.values('/"ou=People"/* @| count')[0])
else:
    print(0)
"""


def best_of(argv):
    runs = [measured(argv) for _ in range(ROUNDS)]
    wall = min(run[0] for run in runs)
    peak = max(run[2] for run in runs)
    return wall, peak, runs[-1][3]


def main():
    entries = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    started = time.perf_counter()
    server = slapd_server.Server(BASE, "".join(ldif(entries)), "access to * by * read\n",
                                 "limits * size=unlimited time=unlimited", maxsize=2 ** 34).start()
    print(f"loaded {entries} entries by slapadd in {time.perf_counter() - started:.1f} s", flush=True)
    try:
        env_python = [sys.executable, "-c", TOLVO, server.url()]
        t, t_peak, got = best_of(env_python + ["list"])
        _, open_peak, _ = best_of(env_python + ["open"])
        p, p_peak, out = best_of(["ldapsearch", "-x", "-LLL", "-o", "ldif-wrap=no", "-H",
                                  f"ldap://127.0.0.1:{server.port}", "-b", CONTAINER, "-s", "one",
                                  "(objectClass=*)", "*", "+"])
        theirs = out.count("\ndn: ") + out.startswith("dn: ")
        mib = 1024 * 1024
        print(f"one container of {entries} entries: tolvo {t:.2f} s, peak {t_peak / mib:.0f} MiB "
              f"({int(got)} entries, {(t_peak - open_peak) / max(entries, 1):.0f} bytes held per entry); "
              f"ldapsearch -s one {p:.2f} s, peak {p_peak / mib:.0f} MiB ({theirs} entries, "
              f"{len(out.encode()) / max(entries, 1):.0f} bytes of LDIF per entry); ratio {t / p:.2f}")
    finally:
        server.stop()


if __name__ == "__main__":
    os.environ.setdefault("TOLVO_HTTP_TIMEOUT", "600")
    main()
