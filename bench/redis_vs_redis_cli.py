"""Times the listing of a redis-server's keys by Tolvo against `redis-cli --scan` in the same run,
whole processes alternating: a fresh Python process that opens the server and prints
`/k/*/* @| count` (the open lists every key and builds the tree of their segments) against
redis-cli printing every key name, once with `KEYS *` (one reply holding every name) and once with
`--scan` (which asks the server's default of 10 keys a page; Debian's redis-cli has no option for
more, Tolvo asks 1,000). The keys are k:B:N, a hundred blocks B, at 100,000
and 1,000,000 keys. The answers are compared (the count against the number of names redis-cli
printed, which must be distinct) before any timing; the figures are medians of the rounds, wall and
CPU time, with peak memory, by bench/peers.py.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/redis_vs_redis_cli.py [ROUNDS] [KEYS...]
With TOLVO_BEFORE naming the folder of another build's module, that build runs too, as "before".
It is a benchmark, not a test: it prints the times and the ratios.
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "python"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import peers  # noqa: E402
import redis_server  # noqa: E402
from redis_vs_redispy import fill  # noqa: E402

WORKER = """
import sys, _tolvo
print(_tolvo.open(sys.argv[1]).values("/k/*/* @| count")[0])
"""


def count_line(text):
    return int(text.split()[0])


def distinct_names(text):
    names = [line for line in text.split("\n") if line]
    if len(set(names)) != len(names):
        sys.exit("redis-cli printed a name twice")
    return len(names)


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    sizes = [int(a) for a in sys.argv[2:]] or [100_000, 1_000_000]
    server = redis_server.started()
    try:
        for keys in sizes:
            fill(server, keys)
            cli = ["redis-cli", "-p", str(server.port), "--scan"]
            systems = {
                "tolvo": ([sys.executable, "-c", WORKER, server.url()], count_line),
                "cli-keys": (["redis-cli", "-p", str(server.port), "KEYS", "*"], distinct_names),
                "cli-scan": (cli, distinct_names),
            }
            figures = peers.compare(peers.with_before(systems), "list", None, rounds)
            wall0, cpu0, _ = figures["tolvo"]
            print(f"\nlist {keys} keys ({rounds} rounds, medians)")
            print(f"  {'system':<9} {'wall s':>8} {'tolvo/it':>9} {'CPU s':>8} {'tolvo/it':>9} {'peak MB':>8}")
            for name, (wall, cpu, peak) in figures.items():
                print(f"  {name:<9} {wall:8.3f} {wall0 / wall:8.2f}x {cpu:8.3f} {cpu0 / cpu:8.2f}x {peak / 1e6:8.0f}")
    finally:
        server.stop()


if __name__ == "__main__":
    main()
