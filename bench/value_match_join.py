"""Times a value join of N orders against N people (default 20,000 x 20,000).

Three forms of the same join over one document, each counted:
(1) Tolvo's value match: /orders/*::c=>(/people/*::id)::n, answered from a per-run hash
    index of the scope, one lookup per order;
(2) Tolvo's nested predicate: /people/*[::id = ^/orders/*::c]::n, which evaluates the inner
    path for every person (quadratic; run over the first NESTED people only, default 2,000,
    and scaled up to N in the printout);
(3) jq as the named peer: INDEX of the people by id, one lookup per order.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/value_match_join.py [N] [NESTED]
It is a benchmark, not a test: it prints the times.
"""
import json
import random
import shutil
import subprocess
import sys
import tempfile
import time

import _tolvo


def document(n, people=None):
    rng = random.Random(5)
    ids = list(range(1, n + 1))
    rng.shuffle(ids)
    people = n if people is None else people
    return json.dumps({"orders": [{"c": c} for c in ids],
                       "people": [{"id": i, "n": "p%d" % i} for i in range(1, people + 1)]})


def timed(fn):
    start = time.perf_counter()
    result = fn()
    return time.perf_counter() - start, result


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 20_000
    nested = int(sys.argv[2]) if len(sys.argv) > 2 else 2_000
    text = document(n)
    doc = _tolvo.loads(text, "json")
    t_match, got = timed(lambda: doc.values("/orders/*::c=>(/people/*::id)::n @| count"))
    print(f"tolvo  =>          {n} x {n}: {t_match:8.3f} s  count {got}")
    small = _tolvo.loads(document(n, nested), "json")
    t_nested, got = timed(lambda: small.values("/people/*[::id = ^/orders/*::c]::n @| count"))
    print(f"tolvo  predicate   {nested} x {n}: {t_nested:8.3f} s  count {got}"
          f"  (about {t_nested * n / nested:.1f} s at {n} x {n})")
    with tempfile.NamedTemporaryFile("w", suffix=".json") as f:
        f.write(text)
        f.flush()
        program = "INDEX(.people[]; .id) as $p | [.orders[] | $p[.c | tostring].n] | length"
        for peer in ("jq",):
            if not shutil.which(peer):
                continue
            t_peer, out = timed(lambda: subprocess.run([peer, program, f.name], capture_output=True,
                                                       text=True, check=True).stdout.strip())
            print(f"{peer:6} INDEX       {n} x {n}: {t_peer:8.3f} s  count [{out}]  (includes reading the file)")

if __name__ == "__main__":
    main()
