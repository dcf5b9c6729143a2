"""A folder that grafts the documents its files hold, and the sources that compose alike."""
import os
import signal
import sqlite3

import pytest

import _tolvo

CZECH = "Příliš žluťoučký kůň"

FILES = {
    "a.json": '{"items":[{"n":1},{"n":2}]}',
    "b.yaml": "k: v\n",
    "t.csv": "x,y\n1,2\n",
    "notes.txt": "first part\n\nsecond part\n",
    "README": ' {"r":1}',
    "json": "k: v\n",
    "c": "int main(void) { return 0; }\n",
    "x.dat": '{"d":1}',
    "bad.yaml": "k: [unclosed\n",
    "sub/deep.toml": "[a]\nb = 1\n",
    "guide.md": "# Start\n\n| a |\n|---|\n| 1 |\n",
    "index.htm": ('<html><head><meta charset="windows-1250"></head><body><p>' + CZECH + "</p></body></html>")
    .encode("cp1250"),
    "cz.txt": CZECH.encode("cp1250"),
}


def tree(root, files):
    for rel, content in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(content, bytes):
            path.write_bytes(content)
        else:
            path.write_text(content)
    return root


@pytest.fixture
def data(tmp_path, monkeypatch):
    home = tmp_path / "home"
    home.mkdir()
    monkeypatch.setenv("HOME", str(home))
    monkeypatch.delenv("XDG_CONFIG_HOME", raising=False)
    return tree(tmp_path / "data", FILES)


def test_without_graft_the_files_are_childless_leaves(data):
    doc = _tolvo.open(str(data))
    assert doc.format == "fs"
    assert doc.nodes("/a.json/*") == []
    assert doc.values("/README::r") == [None]


def test_grafted_nodes_are_named_by_the_file_and_the_pointer(data):
    doc = _tolvo.open(str(data), graft=True)
    root = os.path.realpath(data)
    assert doc.format == "fs"
    assert doc.nodes("/a.json/items/*") == [f"{root}/a.json!/items/0", f"{root}/a.json!/items/1"]
    assert doc.nodes("/sub/deep.toml/a/b") == [f"{root}/sub/deep.toml!/a/b"]
    # The leaf that holds a document is the document's root: no "!".
    assert doc.nodes("/a.json") == [f"{root}/a.json"]
    assert doc.values("/a.json/items/*/n::") == [1, 2]


@pytest.mark.parametrize("query, expected", [
    ("/b.yaml::k", ["v"]),
    ("/t.csv/row::y", ["2"]),
    ("/notes.txt/paragraph[2]::text", ["second part"]),
    ("/README::r", [1]),
    ("/index.htm//p::", [CZECH]),
    ("/guide.md//h1::", ["Start"]),
    ("/guide.md//td::", ["1"]),
])
def test_documents_read_by_extension_and_content(data, query, expected):
    assert _tolvo.open(str(data), graft=True).values(query) == expected


# A name without "." says nothing of its format: only an unmistakable start
# of JSON or XML is read. Other extensions, bad documents and text that is not
# UTF-8 without a label stay plain.
@pytest.mark.parametrize("leaf", ["json", "c", "x.dat", "bad.yaml", "cz.txt"])
def test_leaves_that_stay_plain(data, leaf):
    doc = _tolvo.open(str(data), graft=True)
    assert doc.nodes(f"/{leaf}/*") == []
    assert doc.nodes(f"/{leaf}") != []


def test_how_a_grafted_file_was_decoded(data):
    doc = _tolvo.open(str(data), graft=True)
    assert doc.values("/index.htm::::encoding") == ["windows-1250"]
    assert doc.values("/a.json::::encoding") == ["UTF-8"]
    assert doc.values("/a.json::::replaced") == [0]


def test_target_options_reach_the_grafted_readers(data):
    doc = _tolvo.open(f"{data}?encoding=windows-1250", graft=True)
    assert doc.values("/cz.txt/paragraph[1]::text") == [CZECH]
    assert doc.values("/cz.txt::") == [CZECH]
    (data / "t.csv").write_text("x;y\n1;2\n")
    assert _tolvo.open(str(data), graft=True).nodes("/t.csv/*") == []
    assert _tolvo.open(f"{data}?delimiter=;", graft=True).values("/t.csv/row::y") == ["2"]


def test_an_unknown_label_fails_the_open(data):
    with pytest.raises(ValueError, match="unknown encoding label"):
        _tolvo.open(f"{data}?encoding=nonesuch", graft=True)


def test_grafted_values_know_their_path_and_file(data):
    doc = _tolvo.open(str(data), graft=True)
    assert doc.values("/a.json/items/1/n:: | $_:::path") == ["/items/1/n"]
    [record] = doc.values("/a.json/items/1:::%provenance")
    assert record["source"] == os.path.realpath(data / "a.json")
    assert record["instant-from"] == "source"
    assert record["instant"].timestamp() == pytest.approx(os.stat(data / "a.json").st_mtime, abs=1e-3)


def test_resolution_answers_alike_before_and_after_a_graft(data):
    # Grafting is lazy; whether a file was entered by an earlier query must not change the answer.
    doc = _tolvo.open(str(data), graft=True)
    assert doc.nodes("/*-->") == []
    assert doc.values("/a.json/items/*/n::") == [1, 2]
    assert doc.nodes("/*-->") == []


def test_descend_is_the_older_name_of_graft(data):
    assert _tolvo.open(str(data), descend=True).values("/README::r") == [1]


def test_code_prefix_grafts_code_models(data):
    tree(data, {"m.py": "def f(x):\n    return x\n"})
    as_code = _tolvo.open(f"code:{data}")
    as_tree = _tolvo.open(str(data), graft=True)
    assert as_code.nodes("/m.py/*") != []
    assert as_tree.nodes("/m.py/*") != []
    assert as_code.nodes("/m.py/*") != as_tree.nodes("/m.py/*")
    with pytest.raises(ValueError, match="no-graft"):
        _tolvo.open(f"code:{data}", no_graft=True)


def test_links_read_only_inside_the_root(data, tmp_path):
    outside = tmp_path / "outside.json"
    outside.write_text('{"o":1}')
    os.symlink("a.json", data / "inside.json")
    os.symlink(outside, data / "out.json")
    doc = _tolvo.open(str(data), graft=True)
    assert doc.values("/inside.json/items/*/n::") == [1, 2]
    assert doc.nodes("/out.json/*") == []


def test_devices_fifos_and_huge_files_stay_plain_at_once(data):
    os.symlink("/dev/zero", data / "z.json")
    os.mkfifo(data / "f.json")
    with open(data / "huge.json", "wb") as f:
        f.truncate(10 << 30)
    doc = _tolvo.open(str(data), graft=True)
    previous = signal.signal(signal.SIGALRM, signal.default_int_handler)
    signal.alarm(20)
    try:
        for leaf in ["z.json", "f.json", "huge.json"]:
            assert doc.nodes(f"/{leaf}/*") == []
            assert doc.values(f"/{leaf}::::encoding") == [None]
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, previous)


def test_sqlite_text_cells_holding_documents_graft(tmp_path):
    path = tmp_path / "d.sqlite"
    con = sqlite3.connect(path)
    con.execute("create table t (id integer primary key, payload)")
    con.executemany("insert into t values (?, ?)", [(1, '{"k":[1,2]}'), (2, "int x;"), (3, 7)])
    con.commit()
    con.close()
    doc = _tolvo.open(str(path))
    assert doc.values("//payload/k/*::") == [1, 2]
    assert _tolvo.open(str(path), no_graft=True).values("//payload/k/*::") == []


def test_archives_graft_their_members_and_nest_in_a_folder(data):
    import zipfile
    with zipfile.ZipFile(data / "bundle.zip", "w") as z:
        z.writestr("in/m.json", '{"v":[7]}')
        z.writestr("inner.zip", b"PK\x05\x06" + b"\0" * 18)
    root = os.path.realpath(data)
    doc = _tolvo.open(str(data), graft=True)
    assert doc.nodes("/bundle.zip/in/m.json/v/*") == [f"{root}/bundle.zip!/in/m.json!/v/0"]
    assert doc.nodes("/bundle.zip/inner.zip/*") == []
    archive = _tolvo.open(str(data / "bundle.zip"))
    assert archive.format == "archive"
    assert archive.values("/in/m.json/v/*::") == [7]
    assert archive.values("/in/m.json::::encoding") == ["UTF-8"]
