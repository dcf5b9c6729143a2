"""Times Tolvo over a redis-server against redis-py (Debian's python3-redis) in the same run, on
two jobs: every value of 100,000 string keys (`/k/*/*::` from the open, which lists the keys,
against redis-py listing them with `scan_iter(count=1000)` and reading them with `mget` in chunks
of 1,000), and the listing of 1,000,000 keys (`/k/*/* @| count` from the open, against counting
`scan_iter()`), the listing also at 100,000 keys to show the cost per key. The keys are k:B:N, a
hundred blocks B. Each side runs three times; the best time of each counts.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/redis_vs_redispy.py [value-keys [listed-keys]]
It is a benchmark, not a test: it prints the figures.
"""
import pathlib
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "python"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import _tolvo  # noqa: E402
import redis  # noqa: E402
import redis_server  # noqa: E402
from best_of import best  # noqa: E402

BLOCKS = 100


def fill(server, keys):
    c = server.client()
    c.call("FLUSHALL")
    c.close()
    block = max(keys // BLOCKS, 1)
    protocol = b"".join(redis_server.encode("SET", f"k:{i // block}:{i}", f"value-{i}") for i in range(keys))
    subprocess.run(["redis-cli", "-p", str(server.port), "--pipe"], input=protocol, check=True,
                   capture_output=True)


def ours_values(server):
    return _tolvo.open(server.url()).values("/k/*/*::")


def peer_values(client):
    keys = list(client.scan_iter(count=1000))
    values = []
    for at in range(0, len(keys), 1000):
        values.extend(client.mget(keys[at:at + 1000]))
    return values


def ours_count(server):
    [count] = _tolvo.open(server.url()).values("/k/*/* @| count")
    return count


def peer_count(client):
    return sum(1 for _ in client.scan_iter())


def main():
    value_keys = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    listed_keys = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    server = redis_server.started()
    try:
        client = redis.Redis(host="127.0.0.1", port=server.port)
        fill(server, value_keys)
        t, got = best(lambda: ours_values(server))
        p, theirs = best(lambda: peer_values(client))
        print(f"every value of {value_keys} string keys: tolvo {t:.3f} s ({len(got)} values), "
              f"redis-py mget {p:.3f} s ({len(theirs)} values), ratio {t / p:.2f}")
        for keys in (listed_keys // 10, listed_keys):
            fill(server, keys)
            t, got = best(lambda: ours_count(server))
            p, theirs = best(lambda: peer_count(client))
            print(f"list {keys} keys: tolvo {t:.3f} s ({got} keys, {t / keys * 1e6:.2f} us a key), "
                  f"redis-py scan_iter {p:.3f} s ({theirs} keys), ratio {t / p:.2f}")
    finally:
        server.stop()


if __name__ == "__main__":
    main()
