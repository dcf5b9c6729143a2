"""Times Tolvo over a slapd holding 100,000 entries (or the number given) against ldapsearch in the
same run, whole processes alternating: a fresh Python process that opens the directory and answers,
against `ldapsearch -s sub` of the base asking the attributes the job needs.

- count: every entry below the base (`//* @| count`) against ldapsearch asking no attribute (`1.1`),
  its entries counted;
- mail: the `mail` of every entry below it (`//*::mail`) against ldapsearch asking `mail`;
- every: the same `mail` against ldapsearch asking every attribute (`*` and `+`), which Tolvo's
  listings ask of every entry.

The entries are people in a hundred organizational units (or the number of units given: 10,000
units of ten people is a directory whose walk asks 10,001 listings). slapd runs as the tests run it, with no
size or time limit. The answers are compared (the count; the sorted mail values) before any timing;
the figures are medians of the rounds, wall and CPU time, with peak memory, by bench/peers.py.
With DELAY_MS, both reach slapd through tests/python/delay_proxy.py, which holds what passes that long
each way, as a server across a network answers (a walk's searches are paced by that distance).
With SIZE_LIMIT, slapd answers a search with at most that many entries but lets pages go past it,
as a directory that lets its users list it is set up, and ldapsearch asks pages of 1,000
(`-E pr=1000`), as Tolvo's listings do.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/ldap_vs_ldapsearch.py [ROUNDS] [ENTRIES] [DELAY_MS] [UNITS]
[SIZE_LIMIT]
With TOLVO_BEFORE naming the folder of another build's module, that build runs too, as "before".
It is a benchmark, not a test: it prints the figures.
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "python"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import delay_proxy  # noqa: E402
import peers  # noqa: E402
import slapd_server  # noqa: E402

UNITS = 100
BASE = "o=Bench"

TOLVO_WORKER = """
import sys, _tolvo
print("\\n".join(str(v) for v in _tolvo.open(sys.argv[1]).values(sys.argv[2])))
"""


def ldif(entries, units=UNITS):
    people = max(entries // units, 1)
    out = [f"dn: {BASE}\nobjectClass: organization\no: Bench\n"]
    for u in range(units):
        out.append(f"dn: ou=u{u},{BASE}\nobjectClass: organizationalUnit\nou: u{u}\n")
        for p in range(people):
            out.append(f"dn: cn=p{u}-{p},ou=u{u},{BASE}\nobjectClass: inetOrgPerson\ncn: p{u}-{p}\nsn: S{p}\n"
                       f"mail: p{u}-{p}@example.org\n")
    return "\n".join(out)


def count_of_tolvo(text):
    return int(text.split()[0])


def count_of_ldif(text):
    # The base itself is no descendant.
    return sum(line.startswith("dn: ") for line in text.split("\n")) - 1


def mails_of_tolvo(text):
    # The units and the base hold no mail.
    return sorted(line for line in text.split("\n") if line and line != "None")


def mails_of_ldif(text):
    return sorted(line[len("mail: "):] for line in text.split("\n") if line.startswith("mail: "))


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    entries = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000
    delay_ms = float(sys.argv[3]) if len(sys.argv) > 3 else 0.0
    units = int(sys.argv[4]) if len(sys.argv) > 4 else UNITS
    size_limit = int(sys.argv[5]) if len(sys.argv) > 5 else None
    limits = f"size={size_limit} size.prtotal=unlimited" if size_limit else "size=unlimited"
    server = slapd_server.Server(BASE, ldif(entries, units), "access to * by * read\n",
                                 f"limits * {limits} time=unlimited", maxsize=2 ** 31).start()
    proxy = None
    try:
        port = server.port
        if delay_ms:
            proxy, port = delay_proxy.started(server.port, delay_ms / 1000)
        url = f"ldap://127.0.0.1:{port}/{BASE}"
        search = ["ldapsearch", "-x", "-LLL", "-o", "ldif-wrap=no", "-H", f"ldap://127.0.0.1:{port}",
                  "-b", BASE, "-s", "sub", "(objectClass=*)"]
        if size_limit:
            search[-3:-3] = ["-E", "pr=1000/noprompt"]
        jobs = {
            "count": ("//* @| count", count_of_tolvo, ["1.1"], count_of_ldif),
            "mail": ("//*::mail", mails_of_tolvo, ["mail"], mails_of_ldif),
            "every": ("//*::mail", mails_of_tolvo, ["*", "+"], mails_of_ldif),
        }
        for job, (query, ours, asked, theirs) in jobs.items():
            systems = {
                "tolvo": ([sys.executable, "-c", TOLVO_WORKER, url, query], ours),
                "ldapsearch": (search + asked, theirs),
            }
            figures = peers.compare(peers.with_before(systems), job, None, rounds)
            wall0, cpu0, _ = figures["ldapsearch"]
            far = f", {delay_ms:g} ms each way" if delay_ms else ""
            far += f", at most {size_limit} entries a search, in pages" if size_limit else ""
            print(f"\n{job}: {query} over {entries} entries in {units} units against ldapsearch {' '.join(asked)} "
                  f"({rounds} rounds, medians{far})")
            print(f"  {'system':<10} {'wall s':>8} {'/peer':>7} {'CPU s':>8} {'/peer':>7} {'peak MB':>8}")
            for name, (wall, cpu, peak) in figures.items():
                print(f"  {name:<10} {wall:8.3f} {wall / wall0:6.2f}x {cpu:8.3f} {cpu / cpu0:6.2f}x {peak / 1e6:8.0f}")
            sys.stdout.flush()
    finally:
        if proxy:
            proxy.kill()
            proxy.wait()
        server.stop()


if __name__ == "__main__":
    main()
