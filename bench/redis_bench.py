"""Times Tolvo over a redis-server holding 100,000 string keys (or the number given), against
redis-cli in the same run: listing the key tree (`/k/*/* @| count` on a freshly opened database,
against `redis-cli --scan`, which
leaves SCAN's page size to the server's default of 10 where Tolvo asks for 1000) and reading 10,000 values (`/k/0/*::`, against one
redis-cli reading the 10,000 GET commands from its standard input). The keys are k:B:N, ten
blocks B of a tenth of the keys each, so block 0 holds the values read. Each side runs three
times; the best time of each counts.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/redis_bench.py [keys]
It is a benchmark, not a test: it prints the figures.
"""
import pathlib
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "python"))

import _tolvo  # noqa: E402
import redis_server  # noqa: E402

ROUNDS = 3


def fill(server, keys):
    block = keys // 10
    protocol = b"".join(redis_server.encode("SET", f"k:{i // block}:{i}", f"value-{i}") for i in range(keys))
    subprocess.run(["redis-cli", "-p", str(server.port), "--pipe"], input=protocol, check=True,
                   capture_output=True)
    return [f"k:0:{i}" for i in range(block)]


def timed(work):
    start = time.perf_counter()
    result = work()
    return time.perf_counter() - start, result


def ours(server):
    db = _tolvo.open(server.url())
    listed, [count] = timed(lambda: db.values("/k/*/* @| count"))
    read, values = timed(lambda: db.values("/k/0/*::"))
    return listed, read, count, len(values)


def peer(server, block_keys):
    cli = ["redis-cli", "-p", str(server.port)]
    listed, names = timed(lambda: subprocess.run(cli + ["--scan"], check=True, capture_output=True).stdout.split())
    commands = "".join(f"GET {k}\n" for k in block_keys).encode()
    read, values = timed(lambda: subprocess.run(cli, input=commands, check=True,
                                                capture_output=True).stdout.splitlines())
    return listed, read, len(names), len(values)


def main():
    keys = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    server = redis_server.started()
    try:
        block_keys = fill(server, keys)
        # The listing is timed from the open: it is what opening does.
        mine = min((timed(lambda: ours(server)) for _ in range(ROUNDS)), key=lambda r: r[0])
        theirs = min((timed(lambda: peer(server, block_keys)) for _ in range(ROUNDS)), key=lambda r: r[0])
    finally:
        server.stop()
    total, (listed, read, count, values) = mine
    p_total, (p_listed, p_read, p_count, p_values) = theirs
    print(f"keys: {keys}; values read: {values} (redis-cli: {p_values}); keys listed: {count} (redis-cli: {p_count})")
    print(f"tolvo:     open and list {total - read:.3f} s (count query {listed:.3f} s), read {read:.3f} s, "
          f"total {total:.3f} s")
    print(f"redis-cli: scan {p_listed:.3f} s, get {p_read:.3f} s, total {p_total:.3f} s")
    print(f"ratio (tolvo / redis-cli): {total / p_total:.2f}")


if __name__ == "__main__":
    main()
