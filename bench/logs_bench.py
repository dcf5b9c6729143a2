"""Times a Datadog Logs window of 200,000 entries (or the count given), served by the loopback
fake of tests/fakes/log_services_http.py, grouped by service and counted: Tolvo's ddl: source
against a Python loop over the same pages, fetched from the same fake in the same run.

Tolvo: `_tolvo.open("ddl:?limit=N&endpoint=…")` (the search, page by page, and the entry
tree), then `/entry @| group(::service) | count | %(…)`, one record per service. The peer: urllib posts the
same request bodies page by page with the cursor, json.loads each reply, and counts
event["attributes"]["service"] in a dict. Both sides' figures include the fake's time to make
and send the pages, which is the same for both; the fake is warmed once first, and the
two sides run in turn twice, the best time of each kept.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/logs_bench.py [COUNT]
It is a benchmark, not a test: it prints the times and the ratio.
"""
import collections
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time
import urllib.request

import _tolvo

FAKE = pathlib.Path(__file__).resolve().parents[1] / "tests" / "fakes" / "log_services_http.py"
ROUNDS = 2  # alternating, the best of each side
KEYS = ("bench-api-key", "bench-app-key", "bench-bearer")


def python_loop(endpoint, count):
    counts = collections.Counter()
    cursor = None
    fetched = 0
    while fetched < count:
        page = {"limit": min(1000, count - fetched)}
        if cursor:
            page["cursor"] = cursor
        body = {"filter": {"from": "now-15m", "to": "now"}, "page": page, "sort": "timestamp"}
        request = urllib.request.Request(
            endpoint + "/api/v2/logs/events/search", data=json.dumps(body, separators=(",", ":")).encode(),
            headers={"DD-API-KEY": KEYS[0], "DD-APPLICATION-KEY": KEYS[1], "Content-Type": "application/json"})
        with urllib.request.urlopen(request) as reply:
            data = json.loads(reply.read())
        for event in data["data"]:
            counts[event["attributes"].get("service")] += 1
        fetched += len(data["data"])
        cursor = data.get("meta", {}).get("page", {}).get("after")
        if not cursor:
            break
    return dict(counts)


def tolvo_run(endpoint, count):
    logs = _tolvo.open("ddl:?limit=%d&endpoint=%s" % (count, endpoint))
    rows = logs.values("/entry @| group(::service) | count | %(service = $.service; n = $_)")
    return {row["service"]: row["n"] for row in rows}


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 200_000
    with tempfile.TemporaryDirectory() as scratch:
        fixture = os.path.join(scratch, "fixture.json")
        with open(fixture, "w") as out:
            json.dump({"datadog": [], "cloudflare": {}, "azure": {}}, out)
        fake = subprocess.Popen([sys.executable, str(FAKE), fixture, *KEYS], stdout=subprocess.PIPE, text=True)
        try:
            endpoint = "http://127.0.0.1:%s" % fake.stdout.readline().strip()
            urllib.request.urlopen(urllib.request.Request(
                endpoint + "/_set", data=json.dumps({"synthetic": count}).encode(), method="POST")).close()
            os.environ["DD_API_KEY"], os.environ["DD_APP_KEY"] = KEYS[0], KEYS[1]
            python_loop(endpoint, 2000)
            peer_seconds, our_seconds = float("inf"), float("inf")
            for _ in range(ROUNDS):
                started = time.perf_counter()
                peer = python_loop(endpoint, count)
                peer_seconds = min(peer_seconds, time.perf_counter() - started)
                started = time.perf_counter()
                ours = tolvo_run(endpoint, count)
                our_seconds = min(our_seconds, time.perf_counter() - started)
        finally:
            fake.kill()
            fake.wait()
    if ours != peer:
        sys.exit("the counts differ: %r against %r" % (ours, peer))
    print("entries: %d, services: %s" % (count, json.dumps(dict(sorted(ours.items())))))
    print("python loop over the pages: %.2f s" % peer_seconds)
    print("tolvo ddl: open + group and count: %.2f s" % our_seconds)
    print("ratio (python / tolvo): %.2f" % (peer_seconds / our_seconds))


if __name__ == "__main__":
    main()
