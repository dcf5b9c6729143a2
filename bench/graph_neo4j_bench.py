"""Times Tolvo over a Neo4j graph of 100,000 nodes and 300,000 relationships
(or the numbers given) served by the loopback fake of the tests, against a
bare Python client that sends the same statements to the same fake, in the
same run: the peer's time is what the fake itself costs, so the ratio shows
what the adapter adds.

Two tasks on a freshly opened database: listing the label (`/Person/* @|
count`), and one hop from 10,000 of its nodes (`/Person/*[::n < 10000]->KNOWS
@| count`). It reports the wall times and the requests each side sent; the
hop's relationships go in requests of 500 nodes.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/graph_neo4j_bench.py [nodes rels]
It is a benchmark, not a test: it prints the figures.
"""
import json
import pathlib
import subprocess
import sys
import time
import urllib.request

import _tolvo

FAKE = pathlib.Path(__file__).resolve().parents[1] / "tests" / "fakes" / "neo4j_http.py"
HOP = 10_000


def post(port, statement, parameters):
    body = json.dumps({"statements": [{"statement": statement, "parameters": parameters}]}).encode()
    request = urllib.request.Request(f"http://127.0.0.1:{port}/db/neo4j/tx/commit", data=body,
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request) as reply:
        return [d["row"] for d in json.load(reply)["results"][0]["data"]]


def requests(port):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/_stats") as reply:
        return json.load(reply)["requests"]


def peer(port):
    """The statements the adapter sends for both tasks, by a plain client."""
    start = time.perf_counter()
    post(port, "CALL db.labels()", {})
    post(port, "CALL db.relationshipTypes()", {})
    rows = post(port, "MATCH (m:`Person`) RETURN elementId(m), labels(m), properties(m) "
                      "ORDER BY coalesce(m.`name`, toString(id(m)))", {})
    listed = time.perf_counter() - start
    ids = [r[0] for r in rows if r[2]["n"] < HOP]
    reached = set()
    for at in range(0, len(ids), 500):
        for row in post(port, "MATCH (n) WHERE elementId(n) IN $eids MATCH (n)-[r]->(m) RETURN elementId(n), "
                              "type(r), properties(r), elementId(m), labels(m), properties(m) "
                              "ORDER BY elementId(n), type(r), id(m)", {"eids": ids[at:at + 500]}):
            if row[1] == "KNOWS":
                reached.add(row[3])
    return listed, time.perf_counter() - start, len(rows), len(reached)


def ours(port):
    start = time.perf_counter()
    db = _tolvo.open(f"neo4j://127.0.0.1:{port}?key=name")
    [count] = db.values("/Person/* @| count")
    listed = time.perf_counter() - start
    [reached] = db.values(f"/Person/*[::n < {HOP}]->KNOWS @| count")
    return listed, time.perf_counter() - start, count, reached


def main():
    nodes, rels = (int(sys.argv[1]), int(sys.argv[2])) if len(sys.argv) > 2 else (100_000, 300_000)
    fake = subprocess.Popen([sys.executable, str(FAKE), "--generate", str(nodes), str(rels)],
                            stdout=subprocess.PIPE, text=True)
    try:
        port = int(fake.stdout.readline())
        before = requests(port)
        p_list, p_all, p_count, p_reached = peer(port)
        p_requests = requests(port) - before
        before = requests(port)
        t_list, t_all, t_count, t_reached = ours(port)
        t_requests = requests(port) - before
    finally:
        fake.kill()
        fake.wait()
    if (t_count, t_reached) != (p_count, p_reached):
        sys.exit(f"answers differ: tolvo {t_count}, {t_reached}; peer {p_count}, {p_reached}")
    print(f"graph: {nodes} nodes, {rels} relationships; hop from {min(HOP, nodes)} nodes reaches {t_reached}")
    print(f"list the label:  tolvo {t_list:.2f} s, bare client {p_list:.2f} s, ratio {t_list / p_list:.2f}")
    print(f"list and hop:    tolvo {t_all:.2f} s, bare client {p_all:.2f} s, ratio {t_all / p_all:.2f}")
    print(f"requests:        tolvo {t_requests}, bare client {p_requests}")


if __name__ == "__main__":
    main()
