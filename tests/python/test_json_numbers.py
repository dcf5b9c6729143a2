"""Every road a JSON number can take gives back the number Python's json reads: a short decimal
held in its node, a float or int held in the list of numbers, a value kept by its container (the
json2 mode), a line of JSON Lines; and a file read through open() or load(), whose passed pages go
back to the system as it reads, gives the values of the text given whole."""
import json
import random
import struct

import pytest

import _tolvo


def exact(v):
    # an integer past 64 bits is read as a float
    if isinstance(v, int) and not -2**63 <= v < 2**63:
        v = float(v)
    return (type(v).__name__, struct.pack("<d", v) if isinstance(v, float) else v)


def with_point(digits, places):
    """`digits` written with `places` of them after a decimal point."""
    if places == 0:
        return digits
    digits = digits.rjust(places + 1, "0")
    return digits[:-places] + "." + digits[-places:]


def number_texts():
    rng = random.Random(20261231)
    texts = set()
    # the digits a node can hold and those just past it, at every place of the point
    for d in (1, 9, 10, 99999999, 2**28 - 2, 2**28 - 1, 2**28, 2**28 + 1, 10**8, 2**31, 2**53 + 1, 10**17,
              10**18 + 1):
        for places in range(0, 10):
            for sign in ("", "-"):
                texts.add(sign + with_point(str(d), places))
    # numbers of every shape: sign, integer digits, places (with trailing zeros), exponent
    for _ in range(4000):
        length = rng.choice([1, 1, 2, 3, 4, 6, 8, 9, 10, 12, 16, 19, 20, 25])
        digits = str(rng.randrange(10**(length - 1), 10**length)) if rng.random() < 0.9 else "0"
        if rng.random() < 0.2 and digits != "0":
            digits = digits.rstrip("0") + "0" * rng.randrange(1, 4)
        places = rng.choice([0, 1, 2, 2, 3, 4, 5, 6, 7, 7, 8, 9, 12])
        text = ("-" if rng.random() < 0.4 else "") + with_point(digits, min(places, len(digits) + 3))
        if rng.random() < 0.25:
            text += rng.choice("eE") + rng.choice(["", "+", "-"]) + str(rng.choice([0, 1, 2, 3, 7, 8, 22, 280]))
        texts.add(text)
    texts.update(["-0.0", "0.0", "0", "-0.0000000", "0e0", "-0e-5", "1e-7", "1e-8", "5e-324", "1e-400",
                  "-1e-400", "1.7976931348623157e308", "0.30000000000000004", "9007199254740993.0",
                  "-9223372036854775808", "9223372036854775808", "18446744073709551616", "0.1e1", "100e-2",
                  "-0.00", "9.9999999", "0.00000001", "26843545.5", "26843546.5", "-26843546.5", "2684354.55",
                  "268435455", "268435456", "0.30000001", "2147483648", "-2147483648", "1e308", "-1e308",
                  "2.2250738585072014e-308", "0.1000000000000000055511151231257827",
                  "123456789012345678901234567890", "4.35", "1.015", "-7.0000001", "99999.999"])
    # Python's reader gives the integer 0 for "-0", this reader a float that keeps the sign
    texts.discard("-0")
    return sorted(texts)


NUMBERS = number_texts()
EXPECTED = [exact(v) for v in json.loads("[" + ", ".join(NUMBERS) + "]")]


def as_members(numbers):
    return "[" + ", ".join('{"p": %s}' % n for n in numbers) + "]"


ROADS = {
    "node": lambda: _tolvo.loads(as_members(NUMBERS), "json").values("/*::p"),
    "item": lambda: _tolvo.loads("[" + ", ".join(NUMBERS) + "]", "json").values("/*::"),
    "kept by the object": lambda: _tolvo.loads(as_members(NUMBERS), "json2").values("/*::p"),
    # the root's item is a node that keeps its own items, given as one list
    "kept by the array": lambda: _tolvo.loads("[[" + ", ".join(NUMBERS) + "]]", "json2").values("/*::")[0],
    "lines": lambda: _tolvo.loads("\n".join('{"p": %s}' % n for n in NUMBERS), "jsonl").values("/*::p"),
}


@pytest.mark.parametrize("road", ROADS)
def test_numbers_read_as_the_python_reader_reads_them(road):
    got = [exact(v) for v in ROADS[road]()]
    assert len(got) == len(EXPECTED)
    wrong = [(n, g, e) for n, g, e in zip(NUMBERS, got, EXPECTED) if g != e]
    assert not wrong, wrong[:10]


def test_a_number_alone_is_read_as_in_a_container():
    for n, e in zip(NUMBERS[::37], EXPECTED[::37]):
        assert [exact(v) for v in _tolvo.loads(n, "json").values("::")] == [e], n


def big_document(seed, megabytes):
    """Records whose texts (with escapes and characters past ASCII) and numbers fall across every
    page and megabyte boundary of a text of some megabytes."""
    rng = random.Random(seed)
    records = []
    size = 0
    while size < megabytes * 1_000_000:
        text = "".join(rng.choice(["a", "b", "é", "\\n", "\u4e2d", '"', "x" * 50]) for _ in range(rng.randrange(0, 900)))
        record = {"s": text, "p": rng.choice(NUMBERS[:400] + NUMBERS[-400:])}
        records.append(record)
        size += len(json.dumps(record)) + 2
    return records


def test_a_file_read_as_it_is_passed_gives_the_values_of_the_text(tmp_path):
    records = big_document(7, 5)
    text = json.dumps({"items": records}, ensure_ascii=False)
    path = tmp_path / "big.json"
    path.write_text(text, encoding="utf-8")
    expected_p = [exact(r["p"]) for r in json.loads(text)["items"]]
    expected_s = [r["s"] for r in json.loads(text)["items"]]
    for doc in (_tolvo.open(str(path)), _tolvo.load(str(path)), _tolvo.loads(text, "json")):
        assert [exact(v) for v in doc.values("/items/*::p")] == expected_p
        assert doc.values("/items/*::s") == expected_s


def test_lines_read_again_after_a_first_line_passed_as_json(tmp_path):
    # A first line of megabytes is read as JSON, whose pages go back as it passes them; the
    # second line fails it, and JSON Lines reads the whole mapping again from the start.
    first = {"items": big_document(8, 3)}
    second = {"items": big_document(9, 1)}
    text = json.dumps(first, ensure_ascii=False) + "\n" + json.dumps(second, ensure_ascii=False) + "\n"
    path = tmp_path / "lines.json"
    path.write_text(text, encoding="utf-8")
    expected = [[exact(r["p"]) for r in line["items"]] for line in (first, second)]
    expected_s = [[r["s"] for r in line["items"]] for line in (first, second)]
    doc = _tolvo.open(str(path))
    assert [[exact(v) for v in doc.values(f"/{i}/items/*::p")] for i in (0, 1)] == expected
    assert [doc.values(f"/{i}/items/*::s") for i in (0, 1)] == expected_s
