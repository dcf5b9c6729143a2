"""Times Tolvo over a Memgraph graph of 100,000 nodes (or the number given)
served by the loopback Bolt fake of the tests, against neo4j-driver (the
Node.js Bolt driver in tests/fakes/node, fetching 200 records at a time as
Tolvo does) sending the same queries to the same fake, in the same run: the
fake's own cost is in both (it packs each node once, in a first listing that
is not timed), so the ratio shows what each client adds.

One task on a freshly opened database: listing the label (`/Item/* @|
count`), after the label list. It reports the wall times and the Bolt
messages each side sent.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/graph_memgraph_bench.py [nodes]
It is a benchmark, not a test: it prints the figures.
"""
import collections
import json
import os
import pathlib
import subprocess
import sys
import time
import urllib.request

import _tolvo

ROOT = pathlib.Path(__file__).resolve().parents[1]
FAKE = ROOT / "tests" / "fakes" / "bolt_server.py"
NODE_MODULES = ROOT / "tests" / "fakes" / "node" / "node_modules"
LABELS = "MATCH (n) UNWIND labels(n) AS l RETURN DISTINCT l ORDER BY l"
LISTING = "MATCH (m:`Item`) RETURN m ORDER BY m.`name`"

PEER = r"""
const neo4j = require('neo4j-driver');
(async () => {
  const start = process.hrtime.bigint();
  const driver = neo4j.driver('bolt://127.0.0.1:' + process.argv[1], neo4j.auth.basic('', ''), {encrypted: false});
  const session = driver.session({database: 'memgraph', fetchSize: 200});
  await session.run(process.argv[2]);
  const result = await session.run(process.argv[3]);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  console.log(JSON.stringify({count: result.records.length, seconds}));
  await session.close();
  await driver.close();
})().catch(e => { console.error(e.message); process.exit(1); });
"""


def messages(control):
    with urllib.request.urlopen(f"http://127.0.0.1:{control}/_stats") as reply:
        return json.load(reply)["messages"]


def peer(port):
    done = subprocess.run(["node", "-e", PEER, str(port), LABELS, LISTING], capture_output=True, text=True, check=True,
                          env={**os.environ, "NODE_PATH": str(NODE_MODULES)})
    answer = json.loads(done.stdout)
    return answer["seconds"], answer["count"]


def ours(port):
    start = time.perf_counter()
    db = _tolvo.open(f"memgraph://127.0.0.1:{port}?key=name")
    [count] = db.values("/Item/* @| count")
    return time.perf_counter() - start, count


def counted(entries):
    return ", ".join(f"{n} {kind}" for kind, n in sorted(collections.Counter(m["type"] for m in entries).items()))


def main():
    nodes = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    fake = subprocess.Popen([sys.executable, str(FAKE), "--generate", str(nodes)], stdout=subprocess.PIPE, text=True)
    try:
        port, control = map(int, fake.stdout.readline().split())
        ours(port)  # the fake packs each node once: both sides then read the same bytes
        before = len(messages(control))
        p_time, p_count = peer(port)
        p_messages = messages(control)[before:]
        before = len(messages(control))
        t_time, t_count = ours(port)
        t_messages = messages(control)[before:]
    finally:
        fake.kill()
        fake.wait()
    if t_count != p_count:
        sys.exit(f"answers differ: tolvo {t_count}, neo4j-driver {p_count}")
    print(f"graph: {nodes} nodes of one label")
    print(f"list the label:  tolvo {t_time:.2f} s, neo4j-driver {p_time:.2f} s, ratio {t_time / p_time:.2f}")
    print(f"messages:        tolvo {counted(t_messages)}; neo4j-driver {counted(p_messages)}")


if __name__ == "__main__":
    main()
