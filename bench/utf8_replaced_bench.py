"""A file that is mostly UTF-8 but not wholly (Latin-1 letters in it, as a file saved in the wrong
encoding has them), opened with ?encoding=utf-8: every byte that is no UTF-8 becomes U+FFFD, and
the UTF-8 check runs again after each. Reports the open and a paragraph count of about 20 MB (or a
given size in MB) against the same file opened as windows-1252, which decodes every byte alike,
and against CPython's bytes.decode("utf-8", "replace") of the same bytes, best of three in the
same run, for a fault every few bytes and one every few hundred.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/utf8_replaced_bench.py [megabytes]
It is a benchmark, not a test: it prints the figures.
"""
import os
import sys
import tempfile

import _tolvo
from best_of import best

# A paragraph of Latin-1 words (é, ï: no UTF-8), and one of ASCII words with one Latin-1 letter.
DENSE = "caf\xe9 na\xefve r\xe9sum\xe9 ".encode("latin-1") * 8 + b"\n\n"
SPARSE = b"plain words " * 40 + "caf\xe9".encode("latin-1") + b"\n\n"


def main():
    megabytes = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    with tempfile.TemporaryDirectory() as folder:
        for name, paragraph in (("a fault every 4 bytes", DENSE), ("a fault every 480 bytes", SPARSE)):
            data = paragraph * (megabytes * 1_000_000 // len(paragraph))
            path = os.path.join(folder, "latin.txt")
            with open(path, "wb") as out:
                out.write(data)
            count = lambda label: _tolvo.open(f"{path}?encoding={label}").values("/* @| count")
            utf8, counted = best(lambda: count("utf-8"))
            single, counted_single = best(lambda: count("windows-1252"))
            assert counted == counted_single, (counted, counted_single)
            peer, _ = best(lambda: data.decode("utf-8", "replace").count("\n\n"))
            mb = len(data) / 1e6
            print(f"{name}, {mb:.0f} MB: utf-8 {mb / utf8:.0f} MB/s, windows-1252 {mb / single:.0f} MB/s, "
                  f"CPython decode alone {mb / peer:.0f} MB/s")


if __name__ == "__main__":
    main()
