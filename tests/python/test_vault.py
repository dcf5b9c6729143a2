"""Fact vaults (`cv:PATH`): states, the head, entries, paths and facts, over vaults the tests build with `b3sum`."""
import datetime
import json
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import threading

import pytest

import _tolvo
from vault_kit import Vault, blake3_hex, entry_id

E1, E2, E3, E4, E5 = (entry_id(n) for n in range(1, 6))
NS = 1_000_000_000


def utc(seconds, nanos=0):
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc) + datetime.timedelta(microseconds=nanos // 1000)


@pytest.fixture(scope="module")
def vault(tmp_path_factory):
    v = Vault(tmp_path_factory.mktemp("vault"))
    v.content = v.put("hello\n")
    v.latin = v.put(b"caf\xe9\n")
    s = []
    s.append(v.commit([v.fact("core/path", E1, {"path": "a/b/c", "linked": True}),
                       v.fact("core/mime", E1, {"mime_type": "text/plain"}),
                       v.fact("core/path", E2, {"path": "a/b/d", "linked": True})], 1 * NS))
    s.append(v.commit([v.fact("core/blob-ref", E1, {"blob": v.content, "size": 6}),
                       v.fact("core/fs-metadata", E2, {"mode": 420, "mtime_ns": -1, "source_path": "/src/d"}),
                       v.fact("core/path", E3, {"path": "a/e", "linked": True}),
                       v.fact("core/path", E3, {"path": "x", "linked": True})], 2 * NS))
    s.append(v.commit([v.fact("core/mime", E1, {"mime_type": "text/markdown"}),
                       v.fact("x/note", E3, {"a": 1, "b": [2, 3]}),
                       v.fact("core/path", E4, {"path": "cafe\u0301", "linked": True}),
                       v.fact("core/path", E2, {"path": "x", "linked": True})], 3 * NS))
    # The entry that no longer holds "x" unlinks it: the path stays with E2.
    s.append(v.commit([v.fact("core/path", E2, {"path": "a/b/d", "linked": False}),
                       v.fact("core/path", E3, {"path": "x", "linked": False})], 4 * NS))
    s.append(v.commit([v.fact("core/path", E4, {"path": "cafe\u0301", "linked": False}),
                       v.fact("core/path", E5, {"path": "f", "linked": True}),
                       v.fact("core/blob-ref", E5, {"blob": v.latin, "size": 18446744073709551615})], 5 * NS))
    v.s = s  # oldest first
    return v


@pytest.fixture(scope="module")
def doc(vault):
    return _tolvo.open(vault.target())


def fill(vault, text):
    for i, name in enumerate(vault.s, 1):
        text = text.replace("{s%d:12}" % i, name[:12]).replace("{s%d}" % i, name)
    return text.replace("{content}", vault.content)


def filled(vault, expected):
    if isinstance(expected, str):
        return fill(vault, expected)
    if isinstance(expected, list):
        return [filled(vault, e) for e in expected]
    return expected


TREE = [
    ("/*", ["/states", "/head", "/entries", "/paths"]),
    ("/states/*", ["/states/{s5}", "/states/{s4}", "/states/{s3}", "/states/{s2}", "/states/{s1}"]),
    ("/head/*", ["/head/entries", "/head/paths"]),
    ("/entries/*", [f"/entries/{e}" for e in (E1, E2, E3, E4, E5)]),
    ("/paths/*", ["/paths/a", "/paths/f", "/paths/x"]),
    ("/paths/a/*", ["/paths/a/b", "/paths/a/e"]),
    ("/paths/a/b/*", ["/paths/a/b/c"]),
    ("/states/{s1}/paths/a/b/*", ["/states/{s1}/paths/a/b/c", "/states/{s1}/paths/a/b/d"]),
    ("/states/{s2}/entries/*", [f"/states/{{s2}}/entries/{e}" for e in (E1, E2, E3)]),
    ('/states/"~1"/paths/*', ["/states/{s4}/paths/a", "/states/{s4}/paths/café", "/states/{s4}/paths/x"]),
    ("/states/{s4:12}/paths/x", ["/states/{s4}/paths/x"]),
    ("/states/current", ["/states/{s5}"]),
    ("/states/2024-01-01", ["/states/{s5}"]),
    ("/states/*<genesis>", ["/states/{s1}"]),
    ("/states/*<head>", ["/states/{s5}"]),
    ("/entries/*<orphan>", [f"/entries/{E4}"]),
    ("/entries/*<changed>", [f"/entries/{E4}", f"/entries/{E5}"]),
    ("/paths/*<dir>", ["/paths/a"]),
    (f"/entries/{E1}/*<fact>", 4),
    (f"/states/{{s1}}/entries/{E1}/*", 2),
    ("/entries/nope", []),
    (f"/entries/{entry_id(9)}", []),
    (f"/states/{{s2}}/entries/{E4}", []),
]


@pytest.mark.parametrize("query,expected", TREE)
def test_tree(vault, doc, query, expected):
    found = doc.nodes(fill(vault, query))
    if isinstance(expected, int):  # facts, always under the head's entry
        assert len(found) == expected and all(f.startswith(f"/entries/{E1}/") for f in found)
    else:
        assert found == filled(vault, expected)


VALUES = [
    ("/states/*::at", [utc(5), utc(4), utc(3), utc(2), utc(1)]),
    ("/states/*::::seq", [4, 3, 2, 1, 0]),
    ("/states/*::n-facts", [3, 2, 4, 4, 3]),
    ("/head::previous", ["{s4}"]),
    ("/states/{s1}::previous", [None]),
    ("/head::::short", ["{s5:12}"]),
    ("/states/{s3}->previous::hash", ["{s2}"]),
    ("/states/{s3}<-previous::hash", ["{s4}"]),
    ("/states/{s5}<-previous::hash", []),
    (f"/entries/{E1}::mime", ["text/markdown"]),
    (f"/states/{{s2}}/entries/{E1}::mime", ["text/plain"]),
    (f"/entries/{E1}::blob", ["{content}"]),
    (f"/entries/{E1}::", ["hello\n"]),
    (f"/entries/{E5}::", [None]),
    (f"/entries/{E5}::size", [None]),
    (f"/entries/{E1}::path", ["a/b/c"]),
    (f"/entries/{E2}::path", ["x"]),
    (f"/entries/{E2}::paths", [["x"]]),
    (f"/states/{{s3}}/entries/{E2}::paths", [["a/b/d", "x"]]),
    (f"/entries/{E2}::mode", [420]),
    (f"/entries/{E2}::mtime", [datetime.datetime(1969, 12, 31, 23, 59, 59, 999999, datetime.timezone.utc)]),
    (f"/entries/{E2}::source-path", ["/src/d"]),
    (f'/entries/{E1}::"core/mime"', ["text/markdown"]),
    (f'/entries/{E3}::"x/note"', ['{"a":1,"b":[2,3]}']),
    (f"/entries/{E3}::::n-facts", [4]),
    (f"/states/{{s2}}/entries/{E3}::::n-facts", [2]),
    (f"/entries/{E3}::::first-at", [utc(2)]),
    (f"/entries/{E3}::::last-at", [utc(4)]),
    (f"/entries/{E4}::path", [None]),
    (f"/entries/{E4}::paths", [[]]),
    (f"/entries/{E4}::::n-paths", [0]),
    (f'/states/"~1"/entries/{E4}::path', ["café"]),
    ('/states/"~1"/paths/café::id', [E4]),
    (f"/entries/{E1}/*::kind", ["core/path", "core/mime", "core/blob-ref", "core/mime"]),
    (f"/entries/{E1}/*::at", [utc(1), utc(1), utc(2), utc(3)]),
    (f"/entries/{E1}/*[::kind = \"core/blob-ref\"]::size", [_tolvo.Quantity(6, "B")]),
    (f"/entries/{E3}/*[::kind = \"x/note\"]::b", ["[2,3]"]),
    (f"/entries/{E1}/*[1]::", ['{"kind":"core/path","entry":"%s","body":{"path":"a/b/c","linked":true}}' % E1]),
    (f"/entries/{E1}/*[1]::::state", ["{s1}"]),
    (f"/entries/{E1}/*[1]->state::hash", ["{s1}"]),
    (f"/entries/{E1}/*[1]->entry::id", [E1]),
    ("/head->added::kind", ["core/path", "core/path", "core/blob-ref"]),
]


@pytest.mark.parametrize("query,expected", VALUES)
def test_values(vault, doc, query, expected):
    assert doc.values(fill(vault, query)) == filled(vault, expected)


def test_an_encoding_label_decodes_blobs(vault):
    latin = _tolvo.open(vault.target() + "?encoding=latin1")
    assert latin.values(f"/entries/{E5}::") == ["café\n"]


def facts_in_index(vault):
    with sqlite3.connect(vault.path / "index.db") as db:
        return db.execute("SELECT count(*), count(DISTINCT body || entry_id || state_ns) FROM facts").fetchone(), \
            db.execute("SELECT head_hash, fact_count FROM vault_state").fetchall()


def test_the_index_catches_up_without_duplicates(tmp_path):
    v = Vault(tmp_path)
    v.commit([v.fact("core/path", E1, {"path": "p", "linked": True})], NS)
    _tolvo.open(v.target())
    assert facts_in_index(v) == ((1, 1), [(v.head, 1)])
    _tolvo.open(v.target())
    assert facts_in_index(v) == ((1, 1), [(v.head, 1)])
    v.commit([v.fact("core/path", E2, {"path": "q", "linked": True})], 2 * NS)
    v.commit([v.fact("core/mime", E2, {"mime_type": "text/plain"}), v.put("not json")], 3 * NS)
    doc = _tolvo.open(v.target())
    assert facts_in_index(v) == ((3, 3), [(v.head, 4)])
    assert doc.nodes("/paths/*") == ["/paths/p", "/paths/q"]


def test_the_heads_entries_and_their_values_come_from_the_index(tmp_path):
    # Listing the head reads no fact blob: with the facts gone after opening,
    # the head still lists its entries and their media types, while an older
    # state, which has no index of its own, finds none.
    v = Vault(tmp_path)
    mime = v.fact("core/mime", E1, {"mime_type": "text/plain"})
    v.commit([mime], NS)
    path = v.fact("core/path", E2, {"path": "q", "linked": True})
    v.commit([path], 2 * NS)
    doc = _tolvo.open(v.target())
    for name in (mime, path):
        shutil.rmtree(v.cella / "deposita" / name)
    assert doc.nodes("/entries/*") == [f"/entries/{E1}", f"/entries/{E2}"]
    assert doc.values("/entries/*::mime") == ["text/plain", None]
    assert doc.nodes('/states/"~1"/entries/*') == []


def one_entry_state(vault, n, mime="text/plain"):
    """A state that adds the entry n, with its path pn and a media type of E1."""
    return vault.commit([vault.fact("core/path", entry_id(n), {"path": f"p{n}", "linked": True}),
                         vault.fact("core/mime", E1, {"mime_type": mime})], n * NS)


def test_an_opening_answers_from_its_head_after_another_moves_the_index(tmp_path):
    # The index is shared: a later opening brings it to a newer head, and the earlier opening
    # still answers from its own head, from the facts where the index no longer stands there.
    v = Vault(tmp_path)
    for n in (1, 2, 3):
        one_entry_state(v, n)
    early = _tolvo.open(v.target())
    one_entry_state(v, 4, "text/html")
    late = _tolvo.open(v.target())
    for doc, n, mime in ((early, 3, "text/plain"), (late, 4, "text/html")):
        assert doc.values("/states/* @| count") == [n]
        assert doc.values("/entries/* @| count") == [n]
        assert doc.nodes("/paths/*") == [f"/paths/p{k}" for k in range(1, n + 1)]
        assert doc.values(f"/entries/{E1}::mime") == [mime]
        assert len(doc.nodes(f"/entries/{entry_id(4)}")) == n - 3


def test_a_state_that_fails_midway_is_applied_whole_later(tmp_path):
    v = Vault(tmp_path)
    v.commit([v.fact("core/path", E1, {"path": "p", "linked": True})], NS)
    _tolvo.open(v.target())
    late = json.dumps({"type": "fact", "version": 1, "kind": "core/mime", "entry": E1, "body": {"mime_type": "a/b"}})
    v.commit([v.fact("core/path", E2, {"path": "q", "linked": True}), blake3_hex(late.encode())], 2 * NS)
    with pytest.raises(ValueError, match="not found: fact " + blake3_hex(late.encode())):
        _tolvo.open(v.target())
    v.put(late)
    _tolvo.open(v.target())
    assert facts_in_index(v) == ((3, 3), [(v.head, 3)])


def test_a_rewound_head_and_an_old_schema_rebuild_the_index(tmp_path):
    v = Vault(tmp_path)
    first = v.commit([v.fact("core/path", E1, {"path": "p", "linked": True})], NS)
    v.commit([v.fact("core/path", E2, {"path": "q", "linked": True})], 2 * NS)
    _tolvo.open(v.target())
    v.set_head(first)
    v.commit([v.fact("core/path", E3, {"path": "r", "linked": True})], 3 * NS)
    assert _tolvo.open(v.target()).nodes("/paths/*") == ["/paths/p", "/paths/r"]
    assert facts_in_index(v) == ((2, 2), [(v.head, 2)])
    with sqlite3.connect(v.path / "index.db") as db:
        db.execute("PRAGMA user_version = 1")
        db.execute("DELETE FROM paths")
    assert _tolvo.open(v.target()).nodes("/paths/*") == ["/paths/p", "/paths/r"]


def test_a_vault_path_beginning_with_file_passes_no_parameters(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    v = Vault(tmp_path / "file:v?mode=ro")
    v.commit([v.fact("core/path", E1, {"path": "p", "linked": True})], NS)
    assert _tolvo.open("cv:file:v?mode=ro").nodes("/paths/*") == ["/paths/p"]
    assert (tmp_path / "file:v?mode=ro" / "index.db").is_file()


def broken(tmp_path, how):
    v = Vault(tmp_path / "v")
    good = v.commit([v.fact("core/path", E1, {"path": "p", "linked": True})], NS)
    if how == "newline":
        (v.cella / "pinakes" / "head").write_text(good + "\n")
    elif how == "missing":
        v.set_head("0" * 64)
    elif how == "malformed":
        v.set_head(v.put(json.dumps({"type": "state", "version": 1, "added_facts": [], "created_at_ns": 1})))
    elif how == "tampered":
        (v.cella / "deposita" / good / "bytes").write_bytes(b"{}")
    elif how == "forged":
        data = b'{"type":"state","version":1,"previous":null,"added_facts":[],"created_at_ns":7}'
        import hashlib
        (v.cella / "deposita" / good / "bytes").write_bytes(data)
        (v.cella / "deposita" / good / "meta").write_text(f"size {len(data)}\nsha256 {hashlib.sha256(data).hexdigest()}\n")
    elif how == "meta":
        (v.cella / "deposita" / good / "meta").write_text("size 007\n")
    return v, good


@pytest.mark.parametrize("how,message", [
    ("newline", "integrity error: head pinax bytes are not 64 lowercase hex digits"),
    ("missing", "not found: state " + "0" * 64),
    ("malformed", "malformed: state blob: missing previous"),
    ("tampered", "integrity error: state {good}"),
    ("forged", "integrity error: state {good}"),
    ("meta", "substrate error: malformed meta file in cella"),
])
def test_opening_failures(tmp_path, how, message):
    v, good = broken(tmp_path, how)
    with pytest.raises(ValueError) as raised:
        _tolvo.open(v.target())
    assert str(raised.value) == "opening corvanel vault: corvanel: " + message.replace("{good}", good)


def test_a_directory_that_is_no_vault_is_left_untouched(tmp_path):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(f"cv:{tmp_path}")
    assert str(raised.value) == f"opening corvanel vault: corvanel: not found: no vault at {tmp_path} (missing cella/)"
    (tmp_path / "cella").mkdir()
    with pytest.raises(ValueError) as raised:
        _tolvo.open(f"corvanel:{tmp_path}")
    assert str(raised.value) == "opening corvanel vault: corvanel: not found: head pinax (not a vault?)"
    assert sorted(os.listdir(tmp_path)) == ["cella"] and os.listdir(tmp_path / "cella") == []


def test_an_unknown_encoding_fails_before_the_vault_is_read(tmp_path):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(f"cv:{tmp_path}?encoding=nope")
    assert str(raised.value) == 'opening corvanel vault: unknown encoding label "nope"'


def test_decomposed_paths_are_indexed_as_they_are_looked_up(tmp_path):
    v = Vault(tmp_path)
    v.commit([v.fact("core/path", E1, {"path": "cafe\u0301/menu", "linked": True})], NS)
    doc = _tolvo.open(v.target())
    assert doc.nodes("/paths/*/*") == ["/paths/caf\u00e9/menu"]
    assert doc.values(f"/entries/{E1}::path") == ["caf\u00e9/menu"]
    with sqlite3.connect(v.path / "index.db") as db:
        assert db.execute("SELECT path FROM paths").fetchall() == [("caf\u00e9/menu",)]


# A child that opens the vault and counts its entries once the file `go` exists, so that several
# start their opening within a millisecond of each other.
OPENER = """
import os, sys, time
import _tolvo
print("ready", flush=True)
while not os.path.exists(sys.argv[2]):
    time.sleep(0.001)
try:
    print(_tolvo.open("cv:" + sys.argv[1]).values("/entries/* @| count"))
except ValueError as e:
    print(e)
"""

ENTRIES = 4000


@pytest.fixture(scope="module")
def wide_vault(tmp_path_factory):
    """4,000 entries, each given its path by a fact of its own, in 40 states."""
    v = Vault(tmp_path_factory.mktemp("wide"))
    facts = v.put_many([Vault.fact_bytes("core/path", entry_id(n), {"path": f"p/{n}", "linked": True})
                        for n in range(1, ENTRIES + 1)])
    for k in range(40):
        v.commit(facts[k * 100:(k + 1) * 100], (k + 1) * NS)
    return v


def drop_index(vault):
    for name in ("index.db", "index.db-journal"):
        (vault.path / name).unlink(missing_ok=True)


def openers(vault, go, count):
    children = [subprocess.Popen([sys.executable, "-c", OPENER, str(vault.path), str(go)], stdout=subprocess.PIPE,
                                 text=True) for _ in range(count)]
    for child in children:
        assert child.stdout.readline() == "ready\n"
    return children


def test_processes_that_open_a_vault_at_once_see_its_index_whole(wide_vault, tmp_path):
    # Each round the index is missing, and four processes build it at once: one builds it, the
    # others wait for it and find it made, none sees it half made.
    for round in range(15):
        drop_index(wide_vault)
        go = tmp_path / f"go{round}"
        children = openers(wide_vault, go, 4)
        go.touch()
        answers = [child.communicate(timeout=120)[0] for child in children]
        assert answers == [f"[{ENTRIES}]\n"] * 4, round
    assert facts_in_index(wide_vault) == ((ENTRIES, ENTRIES), [(wide_vault.head, ENTRIES)])


@pytest.mark.parametrize("delay", [0.0, 0.02, 0.05, 0.1, 0.2])
def test_a_process_killed_while_it_builds_the_index_leaves_it_sound(wide_vault, tmp_path, delay):
    drop_index(wide_vault)
    go = tmp_path / "go"
    [child] = openers(wide_vault, go, 1)
    go.touch()
    threading.Event().wait(delay)
    child.send_signal(signal.SIGKILL)
    child.wait()
    assert _tolvo.open(wide_vault.target()).values("/entries/* @| count") == [ENTRIES]
    assert facts_in_index(wide_vault) == ((ENTRIES, ENTRIES), [(wide_vault.head, ENTRIES)])


# A writer that moves the head pinax on to the next of the states made beforehand every few
# milliseconds, each by a rename, as a writer keeps readers safe.
HEAD_MOVER = """
import os, sys, time
cella, states = sys.argv[1], sys.argv[2:]
for state in states:
    with open(os.path.join(cella, "tmp", "head"), "w") as out:
        out.write(state)
    os.replace(os.path.join(cella, "tmp", "head"), os.path.join(cella, "pinakes", "head"))
    time.sleep(0.01)
"""

# A child that opens the vault over and over while the head moves, and prints each opening's
# count of states and of entries.
COUNTER = """
import json, sys, time
import _tolvo
seen = []
end = time.monotonic() + float(sys.argv[2])
while time.monotonic() < end:
    doc = _tolvo.open("cv:" + sys.argv[1])
    seen.append((doc.values("/states/* @| count")[0], doc.values("/entries/* @| count")[0]))
print(json.dumps(seen))
"""


def test_openings_while_the_head_moves_each_answer_from_one_head(tmp_path):
    # Each state adds one entry: an answer from one head has as many entries as states.
    v = Vault(tmp_path)
    one_entry_state(v, 1)
    heads = [one_entry_state(v, n) for n in range(2, 121)]
    v.set_head(v.states[0])
    mover = subprocess.Popen([sys.executable, "-c", HEAD_MOVER, str(v.cella), *heads])
    counters = [subprocess.Popen([sys.executable, "-c", COUNTER, str(v.path), "1.5"], stdout=subprocess.PIPE,
                                 text=True) for _ in range(4)]
    seen = [pair for child in counters for pair in json.loads(child.communicate(timeout=120)[0])]
    mover.wait(timeout=60)
    assert seen and all(states == entries for states, entries in seen), seen

