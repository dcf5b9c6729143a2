# CBOR files through `open`: the plain form by the extension, the member-key
# form through "json2:", and hostile files that must fail cleanly.
import datetime
import struct

import pytest

import _tolvo


class Tag:
    def __init__(self, number, item):
        self.number, self.item = number, item


class Pairs:
    """A map given as (key, value) pairs, so that keys may be of any type or repeat."""

    def __init__(self, *pairs):
        self.pairs = pairs


def head(major, n):
    if n < 24:
        return bytes([major << 5 | n])
    for info, fmt in ((24, ">B"), (25, ">H"), (26, ">I"), (27, ">Q")):
        if n < 1 << (8 * struct.calcsize(fmt)):
            return bytes([major << 5 | info]) + struct.pack(fmt, n)
    raise ValueError(n)


def cbor(item):
    if item is None:
        return b"\xf6"
    if item is True or item is False:
        return b"\xf5" if item else b"\xf4"
    if isinstance(item, int):
        return head(0, item) if item >= 0 else head(1, -1 - item)
    if isinstance(item, float):
        return b"\xfb" + struct.pack(">d", item)
    if isinstance(item, bytes):
        return head(2, len(item)) + item
    if isinstance(item, str):
        data = item.encode()
        return head(3, len(data)) + data
    if isinstance(item, list):
        return head(4, len(item)) + b"".join(cbor(x) for x in item)
    if isinstance(item, dict):
        item = Pairs(*item.items())
    if isinstance(item, Pairs):
        return head(5, len(item.pairs)) + b"".join(cbor(k) + cbor(v) for k, v in item.pairs)
    if isinstance(item, Tag):
        return head(6, item.number) + cbor(item.item)
    raise TypeError(item)


PLAIN = {
    "a": [True, b"\x01"],
    "n": 2**63,
    "m": -1,
    "d": Tag(1, 1.5),
    "y": Tag(0, "yesterday"),
    "t": Tag(55799, {"x": None}),
    "k": Pairs((1, "one"), (b"\x00\xff", "hex"), (1.0, "float"), (True, "t"), (None, "z"), ([1], "list")),
    "a/b": "slash",
}

MEMBER_KEYS = {"a": 1, "b": [1, 2], "c": {"d": None}, "e": [{"f": 1}, 2]}


@pytest.fixture
def cbor_files(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "plain.cbor").write_bytes(cbor(PLAIN))
    (tmp_path / "keys.cbor").write_bytes(cbor(MEMBER_KEYS))
    (tmp_path / "list.cbor").write_bytes(cbor([1, 2, 3]))
    (tmp_path / "date.cbor").write_bytes(cbor(Tag(0, "2024-02-29T12:00:00Z")))
    return tmp_path


@pytest.mark.parametrize("query, values", [
    ("/*::::type", ["array", "number", "number", "instant", "string", "map", "map", "string"]),
    ("/a/*::::type", ["boolean", "bytes"]),
    ("/a/*::", [True, "01"]),
    ("/a/1::::length", [1]),
    ("/a::::length", [2]),
    ("/n::", ["9223372036854775808"]),
    ("/m::", [-1]),
    ("/d::::tag", [1]),
    ("/y::", ["yesterday"]),
    ("/y::::tag", [0]),
    ("/t::::tag", [55799]),
    ("/t::::type", ["map"]),
    ("/a::0", [True]),
    ("/k/*::", ["one", "hex", "float", "t", "z", "list"]),
    ("/k/1::", ["one", "float"]),
    ("/k/00ff::", ["hex"]),
    ("^::::type", ["map"]),
    ("^::::length", [8]),
])
def test_plain_form(cbor_files, query, values):
    doc = _tolvo.open("plain.cbor")
    assert doc.format == "json"
    assert doc.values(query) == values


def test_plain_form_names_and_instants(cbor_files):
    doc = _tolvo.open("plain.cbor")
    assert doc.nodes("/a/*") == ["/a/0", "/a/1"]
    assert doc.values("/d::") == [datetime.datetime(1970, 1, 1, 0, 0, 1, 500000, tzinfo=datetime.timezone.utc)]


@pytest.mark.parametrize("target, query, values", [
    ("json2:keys.cbor", "^::a", [1]),
    ("json2:keys.cbor", "^::b", [[1, 2]]),
    ("json2:keys.cbor", "/c::d", [None]),
    ("json2:keys.cbor", "/*::::type", ["map", "array"]),
    ("json2:keys.cbor", "/e::", [[2]]),
    ("json2:keys.cbor", "/e/0::f", [1]),
    ("json2:keys.cbor", "^::::length", [4]),
    # the single node of an array of scalars counts its elements
    ("json2:list.cbor", "^::", [[1, 2, 3]]),
    ("json2:list.cbor", "^::::length", [3]),
    # a tagged date at the root is an instant, not the text it was written as
    ("json2:date.cbor", "^::::type", ["instant"]),
    ("date.cbor", "^::::type", ["instant"]),
])
def test_member_key_form(cbor_files, target, query, values):
    assert _tolvo.open(target).values(query) == values


@pytest.mark.parametrize("label, data, message", [
    ("empty file", b"", "Io(end of input inside an item)"),
    ("two items", cbor(1) + cbor(2), "Semantic(1, trailing bytes after the first item)"),
    ("2^32 - 1 items over 5 bytes", b"\x9a\xff\xff\xff\xff", "Io(end of input inside an item)"),
    ("2^32 items over 9 bytes", b"\x9b\x00\x00\x00\x01\x00\x00\x00\x00", "Io(end of input inside an item)"),
    ("200,000 nested arrays", b"\x81" * 200_000, "RecursionLimitExceeded"),
    ("200,000 nested tags", b"\xc7" * 200_000 + b"\x00", "RecursionLimitExceeded"),
    ("cut item", cbor({"a": "abc"})[:-1], "Io(end of input inside an item)"),
    ("simple value", b"\xf0", "Semantic(0, unsupported simple value 16)"),
    ("reserved header", b"\x82\x01\x1c", "Syntax(2)"),
])
@pytest.mark.parametrize("scheme", ["", "json2:"])
def test_hostile_files_raise(tmp_path, monkeypatch, label, data, message, scheme):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "x.cbor").write_bytes(data)
    with pytest.raises(ValueError) as raised:
        _tolvo.open(scheme + "x.cbor")
    assert str(raised.value) == "parsing CBOR: " + message
