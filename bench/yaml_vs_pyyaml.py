"""Times Tolvo's YAML reading against PyYAML's libyaml loader (CSafeLoader)
on one generated YAML file of about 5 MB.

Each side does the same work in one process run: read the file into its
tree, then count the items whose "qty" is above 50.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/yaml_vs_pyyaml.py [MB]
It is a benchmark, not a test: it prints the times and the ratio.
"""
import os
import random
import sys
import tempfile
import time

import _tolvo

try:
    import yaml
    yaml.CSafeLoader
except (ImportError, AttributeError):
    sys.exit("PyYAML with libyaml is not installed (apt-get install python3-yaml)")


def generate(path, megabytes):
    rng = random.Random(7)
    target = megabytes * 1_000_000
    with open(path, "w") as out:
        out.write("defaults: &defaults\n  currency: EUR\n  vat: 0.2\norders:\n")
        written = 0
        while written < target:
            lines = [f"- id: {rng.randrange(10**9)}\n",
                     f"  customer: c{rng.randrange(50_000):05d}\n",
                     "  terms: {<<: *defaults, days: 30}\n",
                     "  note: |\n    first line\n    second line\n",
                     "  items:\n"]
            for _ in range(rng.randrange(1, 6)):
                lines.append(f"  - {{sku: s{rng.randrange(10**6):06d}, qty: {rng.randrange(100)}, "
                             f"price: {round(rng.random() * 500, 2)}}}\n")
            text = "".join(lines)
            out.write(text)
            written += len(text)


def timed(fn):
    start = time.perf_counter()
    result = fn()
    return time.perf_counter() - start, result


def main():
    megabytes = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "orders.yaml")
        generate(path, megabytes)
        size = os.path.getsize(path)

        def tolvo_run():
            return _tolvo.load(path).value("/orders/*/items/*[::qty > 50] @| count")

        def pyyaml_run():
            with open(path, encoding="utf-8") as f:
                tree = yaml.load(f, Loader=yaml.CSafeLoader)
            return sum(1 for order in tree["orders"] for item in order["items"] if item["qty"] > 50)

        t_tolvo, r_tolvo = timed(tolvo_run)
        t_peer, r_peer = timed(pyyaml_run)
        print(f"file: {size / 1e6:.1f} MB")
        print(f"tolvo:                {t_tolvo:.2f} s  {r_tolvo}")
        print(f"PyYAML CSafeLoader:   {t_peer:.2f} s  {r_peer}")
        if r_tolvo != r_peer:
            print("the two disagree on the count")
        print(f"PyYAML / tolvo: {t_peer / t_tolvo:.2f}x")


if __name__ == "__main__":
    main()
