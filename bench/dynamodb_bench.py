"""Times Tolvo over a DynamoDB table of 100,000 items (or the number given) in npm dynalite
on 127.0.0.1, against botocore sending the same operations to the same emulator, in the
same run: both sides wait on the same emulator, so the ratio shows what each client adds.

Two tasks, each on a freshly opened region: listing and counting the table (`/items/* @|
count`: ListTables, DescribeTable and a Scan to the end, against botocore's list_tables,
describe_table and paginated scan), and 1,000 keyed reads (`/refs/*::item-->items @| count`
over a table of 1,000 references: a scan of it and one GetItem a reference, against
botocore's scan and get_item). Every item has a text, numbers, a set, a list and a map.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/dynamodb_bench.py [items]
It is a benchmark, not a test: it prints the figures. dynalite comes from
scripts/install-deps.sh.
"""
import os
import pathlib
import sys
import tempfile
import time

import _tolvo

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "fakes"))
import dynalite_server  # noqa: E402

READS = 1_000


def item(i):
    return {"id": {"S": "i%06d" % i}, "n": {"N": str(i)}, "price": {"N": "%d.%02d" % (i % 997, i % 100)},
            "name": {"S": "item number %d" % i}, "tags": {"SS": ["t%d" % (i % 7), "all"]},
            "sizes": {"L": [{"N": "1"}, {"S": "xl"}]},
            "address": {"M": {"city": {"S": "c%d" % (i % 50)}, "zip": {"N": str(10000 + i % 9000)}}}}


def fill(server, items):
    server.table("items", "id")
    server.put("items", [item(i) for i in range(items)])
    server.table("refs", "id")
    step = max(1, items // READS)
    server.put("refs", [{"id": {"S": "r%04d" % k}, "item": {"S": "i%06d" % (k * step % items)}}
                        for k in range(READS)])


def peer(client):
    start = time.perf_counter()
    client.list_tables()
    client.describe_table(TableName="items")
    count = sum(len(page["Items"]) for page in client.get_paginator("scan").paginate(TableName="items"))
    listed = time.perf_counter() - start

    start = time.perf_counter()
    client.list_tables()
    client.describe_table(TableName="refs")
    refs = [i for page in client.get_paginator("scan").paginate(TableName="refs") for i in page["Items"]]
    client.describe_table(TableName="items")
    found = sum(1 for ref in refs
                if "Item" in client.get_item(TableName="items", Key={"id": {"S": ref["item"]["S"]}}))
    return listed, time.perf_counter() - start, count, found


def ours(endpoint):
    start = time.perf_counter()
    [count] = _tolvo.open("dynamodb:%s?endpoint=%s" % (dynalite_server.REGION, endpoint)).values(
        "/items/* @| count")
    listed = time.perf_counter() - start
    start = time.perf_counter()
    [found] = _tolvo.open("dynamodb:%s?endpoint=%s" % (dynalite_server.REGION, endpoint)).values(
        "/refs/*::item-->items @| count")
    return listed, time.perf_counter() - start, count, found


def main():
    items = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    os.environ["AWS_ACCESS_KEY_ID"] = dynalite_server.KEY_ID
    os.environ["AWS_SECRET_ACCESS_KEY"] = dynalite_server.SECRET
    os.environ.pop("AWS_SESSION_TOKEN", None)
    with tempfile.TemporaryDirectory() as workdir:
        server = dynalite_server.Dynalite(workdir)
        try:
            start = time.perf_counter()
            fill(server, items)
            filled = time.perf_counter() - start
            # Once each, untimed, so that neither side pays for a cold emulator.
            ours(server.endpoint)
            p_list, p_reads, p_count, p_found = peer(server.client)
            t_list, t_reads, t_count, t_found = ours(server.endpoint)
        finally:
            server.stop()
    if (t_count, t_found) != (p_count, p_found):
        sys.exit(f"answers differ: tolvo {t_count}, {t_found}; botocore {p_count}, {p_found}")
    print(f"dynalite: {items} items filled in {filled:.1f} s; {READS} references, {t_found} found")
    print(f"list and count:  tolvo {t_list:.2f} s, botocore {p_list:.2f} s, ratio {t_list / p_list:.2f}")
    print(f"{READS} keyed reads: tolvo {t_reads:.2f} s, botocore {p_reads:.2f} s, ratio {t_reads / p_reads:.2f}")


if __name__ == "__main__":
    main()
