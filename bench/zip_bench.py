"""Times Tolvo's zip reading against Python's zipfile on one generated archive
of 100,000 deflated members (or the count given), in the same run.

Two tasks, each on both sides: listing every member (`open` with
`no_graft=True`, the members alone as `infolist` gives them, and
`//* @| count` against `ZipFile` and `infolist`), and reading 1,000 member
texts (`/d000/*::`, the first 1,000 files, against `ZipFile.read` and a
UTF-8 decode). The archive is written once before any timing, so the page
cache holds it for both.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/zip_bench.py [MEMBERS]
It is a benchmark, not a test: it prints the times and the ratios.
"""
import os
import sys
import tempfile
import time
import zipfile

import _tolvo


def generate(path, members):
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED) as z:
        for i in range(members):
            z.writestr(f"d{i // 1000:03d}/member{i:06d}.txt", f"line {i}\n" * 20)


def timed(fn):
    start = time.perf_counter()
    result = fn()
    return time.perf_counter() - start, result


def main():
    members = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "bench.zip")
        generate(path, members)
        directories = (members + 999) // 1000

        ours_list, counted = timed(lambda: _tolvo.open(path, no_graft=True).values("//* @| count"))
        peer_list, listed = timed(lambda: len(zipfile.ZipFile(path).infolist()))
        assert counted == [members + directories] and listed == members

        def ours_read():
            return _tolvo.open(path).values("/d000/*::")

        def peer_read():
            with zipfile.ZipFile(path) as z:
                return [z.read(info).decode("utf-8") for info in z.infolist()[:1000]]

        ours_text, texts = timed(ours_read)
        peer_text, peer_texts = timed(peer_read)
        assert texts == peer_texts

        print(f"members: {members}")
        print(f"list    tolvo {ours_list * 1000:8.1f} ms   zipfile {peer_list * 1000:8.1f} ms   "
              f"ratio {ours_list / peer_list:5.2f}")
        print(f"read 1k tolvo {ours_text * 1000:8.1f} ms   zipfile {peer_text * 1000:8.1f} ms   "
              f"ratio {ours_text / peer_text:5.2f}")


if __name__ == "__main__":
    main()
