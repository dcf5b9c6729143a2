"""Short texts that repeat are held once by the JSON reader: each still reads back as the text
it was, among more distinct ones than the reader remembers at once, beside texts of other
lengths and texts with escapes or non-ASCII letters, in either reading of the document."""
import json
import random

import pytest

import _tolvo


def records():
    rng = random.Random(7)
    # Lengths about the remembered limit (eight bytes), texts that differ only in their
    # length or last byte, and far more distinct ones than slots, so that slots are retaken.
    words = ["", "a", "ab", "ab ", "abc", "abcdefg", "abcdefgh", "abcdefgi", "abcdefghi", "ABCDEFGH"]
    words += ["w%d" % i for i in range(3000)] + ["%07d" % i for i in range(0, 3000, 7)]
    unusual = ["a\"b", "caf\u00e9", "tab\there", "x" * 15, "y" * 16, "z" * 300]
    out = []
    for i in range(20_000):
        pick = rng.choice(words) if i % 11 else rng.choice(unusual)
        out.append({"t": pick, "l": [rng.choice(words) for _ in range(i % 4)], "n": i})
    return out


@pytest.mark.parametrize("fmt", ["json", "json2"])
def test_repeated_short_texts_read_back(tmp_path, fmt):
    items = records()
    path = tmp_path / "items.json"
    path.write_text(json.dumps(items), encoding="utf-8")
    doc = _tolvo.load(str(path), format=fmt)
    assert doc.values("/*::t") == [r["t"] for r in items]
    assert doc.values("/*::l") == [r["l"] for r in items]
    assert doc.values("/*[::t == 'abcdefgh'] @| count") == [sum(r["t"] == "abcdefgh" for r in items)]
