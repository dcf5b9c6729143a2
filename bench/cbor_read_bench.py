"""Times Tolvo's CBOR reading against cbor2's C decoder on one generated CBOR
file of about 100 MB (or the megabytes given), in MB/s (1 MB = 10^6 bytes).

Each side reads the whole file into its tree: `_tolvo.open` in the plain form
(every item a node) and under "json2:" (scalars kept as properties), and
`cbor2.load` into Python objects. Each is timed once, after the file was
written, so the page cache holds it for all three.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/cbor_read_bench.py [MB]
It is a benchmark, not a test: it prints the rates and the ratios.
"""
import os
import random
import sys
import tempfile
import time

import _tolvo

try:
    import cbor2
    from _cbor2 import load as _c_load  # noqa: F401  the C decoder, not the pure-Python one
except ImportError:
    sys.exit("cbor2 with its C extension is not installed (apt-get install python3-cbor2)")


def generate(path, megabytes):
    """An indefinite-length array of records: repeated keys, texts, integers
    of several widths, floats, booleans, nulls, byte strings, tagged dates and
    nested arrays and maps."""
    rng = random.Random(7)
    target = megabytes * 1_000_000
    with open(path, "wb") as out:
        out.write(b"\x9f")
        written = 1
        batch = []
        i = 0
        while written < target:
            r = rng.getrandbits(63)
            batch.append({
                "id": i,
                "name": f"user{r % 100000}",
                "email": f"someone{r % 977}@example.org",
                "score": (r % 1000000) / 1000.0,
                "active": bool(r & 1),
                "parent": None,
                "digest": r.to_bytes(8, "big"),
                "seen": cbor2.CBORTag(1, 1_700_000_000 + r % 10_000_000),
                "tags": ["alpha", "beta", f"gamma{r % 13}"],
                "pos": {"x": r % 20001 - 10000, "y": -(r % 777) - 0.25},
            })
            i += 1
            if len(batch) == 1000:
                data = b"".join(cbor2.dumps(record) for record in batch)
                out.write(data)
                written += len(data)
                batch.clear()
        out.write(b"".join(cbor2.dumps(record) for record in batch) + b"\xff")


def rate(size, fn):
    start = time.perf_counter()
    result = fn()
    seconds = time.perf_counter() - start
    return size / 1e6 / seconds, result


def main():
    megabytes = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "records.cbor")
        generate(path, megabytes)
        size = os.path.getsize(path)

        def cbor2_run():
            with open(path, "rb") as f:
                return len(cbor2.load(f))

        plain, plain_count = rate(size, lambda: _tolvo.open(path).value("/* @| count"))
        json2, json2_count = rate(size, lambda: _tolvo.open("json2:" + path).value("/* @| count"))
        peer, peer_count = rate(size, cbor2_run)
        print(f"file: {size / 1e6:.1f} MB, {peer_count} records")
        print(f"tolvo plain form:   {plain:7.1f} MB/s  {plain_count}")
        print(f"tolvo json2 form:   {json2:7.1f} MB/s  {json2_count}")
        print(f"cbor2 (C decoder):  {peer:7.1f} MB/s  {peer_count}")
        if not plain_count == json2_count == peer_count:
            print("the readers disagree on the record count")
        print(f"tolvo plain / cbor2: {plain / peer:.2f}x, tolvo json2 / cbor2: {json2 / peer:.2f}x")


if __name__ == "__main__":
    main()
