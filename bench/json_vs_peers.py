"""Times Tolvo against jq on one generated JSON file of about 100 MB.

Each side does the same work in one process run: read the file, then
(1) every "price" anywhere in the document, counted, and
(2) the items whose "qty" is above 50, counted.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/json_vs_jq.py [MB]
It is a benchmark, not a test: it prints the times and the ratios.
"""
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

import _tolvo


def generate(path, megabytes):
    rng = random.Random(7)
    target = megabytes * 1_000_000
    with open(path, "w") as out:
        out.write('{"orders": [')
        written, first = 12, True
        while written < target:
            order = {"id": rng.randrange(10**9), "customer": "c%05d" % rng.randrange(50_000),
                     "items": [{"sku": "s%06d" % rng.randrange(10**6), "qty": rng.randrange(100),
                                "price": round(rng.random() * 500, 2)} for _ in range(rng.randrange(1, 6))]}
            text = ("" if first else ",") + json.dumps(order)
            out.write(text)
            written += len(text)
            first = False
        out.write("]}")


def timed(fn):
    start = time.perf_counter()
    result = fn()
    return time.perf_counter() - start, result


def main():
    megabytes = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    if not shutil.which("jq"):
        sys.exit("jq is not installed (apt-get install jq)")
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "orders.json")
        generate(path, megabytes)
        size = os.path.getsize(path)

        def tolvo_run():
            doc = _tolvo.load(path)
            prices = doc.value("//price @| count")
            busy = doc.value("/orders/*/items/*[::qty > 50] @| count")
            return prices, busy

        def jq_run():
            out = subprocess.run(["jq", "([.. | objects | select(has(\"price\"))] | length),"
                                        " ([.orders[].items[] | select(.qty > 50)] | length)", path],
                                 capture_output=True, text=True, check=True).stdout.split()
            return int(out[0]), int(out[1])

        t_tolvo, r_tolvo = timed(tolvo_run)
        t_jq, r_jq = timed(jq_run)
        print(f"file: {size / 1e6:.1f} MB")
        print(f"tolvo: {t_tolvo:.2f} s  {r_tolvo}")
        print(f"jq:    {t_jq:.2f} s  {r_jq}")
        if r_tolvo != r_jq:
            print("the two disagree on the counts")
        print(f"jq / tolvo: {t_jq / t_tolvo:.2f}x")


if __name__ == "__main__":
    main()
