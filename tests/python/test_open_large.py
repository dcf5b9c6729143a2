# open() reads a large file as load() does (mapped, its passed pages given back by the reader):
# the answers must stay those of load(), also where the JSON reader fails part way through a
# mapped JSON Lines file and the text is read again as lines, and where the bytes are not the
# text as they stand (a mark, another encoding) and come as a string.
import json
import os
import time

import pytest

import _tolvo

ROWS = 60_000  # over a megabyte of CSV: mapped


def csv_text():
    return "id,name,total\n" + "".join(f"{i},Grüße {i},{i * 0.25}\n" for i in range(ROWS))


def json_text():
    return json.dumps([{"id": i, "name": f"Grüße {i}"} for i in range(ROWS)], ensure_ascii=False)


def lines_text():
    # The first record alone is past the reader's first give-back (a few megabytes), so JSON
    # hands pages back before it meets the second record and fails.
    first = json.dumps({"id": -1, "pad": ["x" * 100] * 100_000})
    return first + "\n" + "".join(json.dumps({"id": i}) + "\n" for i in range(1000))


# name, bytes, load() format, queries
CASES = {
    "csv": ("rows.csv", lambda: csv_text().encode(), "csv",
            ["/* @| count", "/*::total @| sum", "/*[-1]::name", "/*[30000]::id"]),
    "csv with a mark": ("rows.csv", lambda: b"\xef\xbb\xbf" + csv_text().encode(), "csv",
                        ["/* @| count", "/*[0]::id", "/*[-1]::name"]),
    "latin-1 csv": ("rows.csv?encoding=latin1", lambda: csv_text().encode("latin-1"), "csv",
                    ["/* @| count", "/*[-1]::name"]),
    "json": ("rows.json", lambda: json_text().encode(), "json",
             ["/* @| count", "/*[-1]::name", "/*::id @| sum"]),
    "json lines under a plain name": ("rows.log", lambda: lines_text().encode(), "jsonl",
                                      ["/* @| count", "/*[-1]::id", "/*[0]::pad @| count"]),
    "json lines with a mark": ("rows.log", lambda: b"\xef\xbb\xbf" + lines_text().encode(), "jsonl",
                               ["/* @| count", "/*[-1]::id", "/*[0]::pad @| count"]),
}


@pytest.mark.parametrize("case", list(CASES))
def test_open_answers_as_load_does(tmp_path, case):
    target, make, fmt, queries = CASES[case]
    name = target.split("?")[0]
    (tmp_path / name).write_bytes(make())
    # A file written a moment ago may still be under a write and is read, not mapped.
    settled = time.time() - 60
    os.utime(tmp_path / name, (settled, settled))
    opened = _tolvo.open(str(tmp_path / target))
    loaded = _tolvo.load(str(tmp_path / target), format=fmt)
    for query in queries:
        assert opened.values(query) == loaded.values(query), query
    assert opened.values("/* @| count") != [0]


STEP = 8 << 20  # a mapped file's text is checked this many bytes at a time


def settled_file(tmp_path, data):
    path = tmp_path / "text.json"
    path.write_bytes(data)
    settled = time.time() - 60
    os.utime(path, (settled, settled))
    return str(path)


# Where a three-byte letter starts about the end of the check's first step.
@pytest.mark.parametrize("start", [STEP - 3, STEP - 2, STEP - 1, STEP])
def test_letters_across_the_checks_steps_read_as_they_are(tmp_path, start):
    texts = ["a" * (start - 8) + "\u20ac" * 3, "b" * STEP + "\u00fc", "c"]
    path = settled_file(tmp_path, json.dumps([{"t": t} for t in texts], ensure_ascii=False).encode())
    for read in (_tolvo.open, _tolvo.load):
        assert read(path).values("/*::t") == texts


# A bad byte past the first step, and a letter cut short at its end: each found, and placed by
# open(); load() says only that the file is not UTF-8.
@pytest.mark.parametrize("place, bad", [(STEP + 5, b"\xff"), (STEP - 1, b"\xe2"), (2 * STEP + 9, b"\xc3")])
def test_bad_bytes_past_the_first_step_are_placed(tmp_path, place, bad):
    data = bytearray(b'["' + b"a" * (2 * STEP + 100) + b'"]')
    data[place:place + 1] = bad
    path = settled_file(tmp_path, bytes(data))
    with pytest.raises(ValueError, match=f"not valid UTF-8 at byte {place} "):
        _tolvo.open(path)
    with pytest.raises(OSError, match="did not contain valid UTF-8"):
        _tolvo.load(path)
