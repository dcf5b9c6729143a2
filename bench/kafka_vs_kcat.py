"""Times Tolvo over librdkafka's mock cluster holding one topic of 600 records (or the number given),
against kcat in the same run: every record (`/events/* @| count` on a freshly opened document, the
opening included) against `kcat -C -e` reading the topic to its end. Each side runs three times;
the best time counts.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/kafka_vs_kcat.py [records]
It needs kcat (scripts/install-deps.sh installs it). It is a benchmark, not a test: it prints the
figures.
"""
import json
import os
import pathlib
import subprocess
import sys
import tempfile

import _tolvo

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from best_of import best  # noqa: E402

HELPER = pathlib.Path(_tolvo.__file__).resolve().parents[1] / "fakes" / "kafka_mock"


def main():
    total = int(sys.argv[1]) if len(sys.argv) > 1 else 600
    with tempfile.TemporaryDirectory() as folder:
        spec = pathlib.Path(folder) / "spec.json"
        spec.write_text(json.dumps({"topics": [{"name": "events", "partitions": 1, "records": [
            {"key": "k%d" % i, "value": '{"n": %d}' % i, "timestamp": 1000 + i} for i in range(total)]}]}))
        env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
        cluster = subprocess.Popen([str(HELPER), str(spec)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                   env=env)
        try:
            bootstrap = cluster.stdout.readline().strip()
            assert cluster.stdout.readline().strip() == "ready"
            ours, [count] = best(lambda: _tolvo.open("kafka://" + bootstrap).values("/events/* @| count"))
            theirs, lines = best(lambda: subprocess.run(
                ["kcat", "-C", "-b", bootstrap, "-t", "events", "-e", "-q", "-f", "%k\\n"],
                check=True, capture_output=True).stdout.splitlines())
            assert count == len(lines) == total, (count, len(lines))
            print(f"Kafka {total} records: Tolvo {ours:.3f} s, kcat {theirs:.3f} s, ratio {ours / theirs:.2f}x")
        finally:
            cluster.stdin.close()
            cluster.wait(timeout=30)


if __name__ == "__main__":
    main()
