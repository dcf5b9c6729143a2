"""Times Tolvo over a slapd holding 100,000 entries (or the number given) against ldapsearch in the
same run: the count of every entry below the base (`//* @| count` from the open), against
`ldapsearch -s sub` of the base asking for the same attributes, `*` and `+`, its entries counted.
The entries are people in a hundred organizational units. slapd runs as the tests run it, with no
size or time limit. Each side runs three times; the best time of each counts.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/ldap_vs_ldapsearch.py [entries]
It is a benchmark, not a test: it prints the figures.
"""
import pathlib
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "python"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import _tolvo  # noqa: E402
import slapd_server  # noqa: E402
from best_of import best  # noqa: E402

UNITS = 100
BASE = "o=Bench"


def ldif(entries):
    people = max(entries // UNITS, 1)
    out = [f"dn: {BASE}\nobjectClass: organization\no: Bench\n"]
    for u in range(UNITS):
        out.append(f"dn: ou=u{u},{BASE}\nobjectClass: organizationalUnit\nou: u{u}\n")
        for p in range(people):
            out.append(f"dn: cn=p{u}-{p},ou=u{u},{BASE}\nobjectClass: inetOrgPerson\ncn: p{u}-{p}\nsn: S{p}\n"
                       f"mail: p{u}-{p}@example.org\n")
    return "\n".join(out)


def main():
    entries = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    server = slapd_server.Server(BASE, ldif(entries), "access to * by * read\n",
                                 "limits * size=unlimited time=unlimited", maxsize=2 ** 31).start()
    try:
        def ours():
            [count] = _tolvo.open(server.url()).values("//* @| count")
            return count

        def peer():
            out = subprocess.run(["ldapsearch", "-x", "-LLL", "-o", "ldif-wrap=no", "-H",
                                  f"ldap://127.0.0.1:{server.port}", "-b", BASE, "-s", "sub", "(objectClass=*)",
                                  "*", "+"], check=True, capture_output=True).stdout
            # The base itself is no descendant.
            return out.count(b"\ndn: ") + out.startswith(b"dn: ") - 1

        t, got = best(ours)
        p, theirs = best(peer)
        print(f"subtree count of {entries} entries: tolvo {t:.3f} s ({got} entries), "
              f"ldapsearch -s sub {p:.3f} s ({theirs} entries), ratio {t / p:.2f}")
    finally:
        server.stop()


if __name__ == "__main__":
    main()
