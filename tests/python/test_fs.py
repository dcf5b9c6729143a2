import os
import subprocess

import pytest

import _tolvo


def tree(root, files):
    for rel, content in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        if content is None:
            path.mkdir(exist_ok=True)
        elif isinstance(content, bytes):
            path.write_bytes(content)
        else:
            path.write_text(content)
    return root


@pytest.fixture
def home(tmp_path, monkeypatch):
    # No ignore file of the machine's user reaches these tests.
    home = tmp_path / "home"
    home.mkdir()
    monkeypatch.setenv("HOME", str(home))
    monkeypatch.delenv("XDG_CONFIG_HOME", raising=False)
    return home


def names(doc, query="//*"):
    return [n.rsplit("/", 1)[1] for n in doc.nodes(query)]


def test_empty_directory_is_a_root(home, tmp_path):
    (tmp_path / "empty").mkdir()
    doc = _tolvo.open(str(tmp_path / "empty"))
    assert doc.format == "fs"
    assert doc.nodes("//*") == []
    assert doc.values("^::::is-dir") == [True]


def test_walk_order_is_bytes_and_hidden_entries_are_left_out(home, tmp_path):
    root = tree(tmp_path / "r", {"b/x": "", "B": "", "a": "", "ab": "", ".hidden/y": "", ".dot": ""})
    doc = _tolvo.open(str(root))
    assert doc.nodes("//*") == ["/B", "/a", "/ab", "/b", "/b/x"]


@pytest.mark.parametrize("name, is_dir, traits", [
    ("REPORT.PDF", False, ["file", "document"]),
    ("data.json", True, ["dir", "data"]),
    ("build.h", False, ["file", "code", "c"]),
    ("app.ts", False, ["file", "code"]),
    ("a.tar.gz", False, ["file", "archive"]),
    ("lib.rs", False, ["file", "code", "rust"]),
    ("x.mjs", False, ["file", "code", "javascript"]),
    ("README", False, ["file"]),
])
def test_traits_by_type_and_extension(home, tmp_path, name, is_dir, traits):
    root = tmp_path / "r"
    root.mkdir()
    (root / name).mkdir() if is_dir else (root / name).write_text("x")
    doc = _tolvo.open(str(root))
    for trait in ["file", "dir", "symlink", "code", "text", "document", "data", "archive", "c", "rust",
                  "javascript", "python", "hidden"]:
        assert (doc.nodes(f"/*<{trait}>") != []) == (trait in traits), trait


def test_metadata(home, tmp_path):
    root = tree(tmp_path / "r", {"d": None, "REPORT.PDF": "12345", "bin": b"\xff\xfe\x00"})
    os.chmod(root / "d", 0o755)
    os.chmod(root / "REPORT.PDF", 0o644)
    os.utime(root / "bin", (-100, -100))
    doc = _tolvo.open(str(root))
    assert doc.values('/d::::mode') == [16877]
    assert doc.values('/d::::permissions') == ["755"]
    assert doc.values('/d::::is-dir') == [True]
    assert doc.values('/"REPORT.PDF"::::mode') == [33188]
    assert doc.values('/"REPORT.PDF"::::extension') == ["PDF"]
    assert doc.values('/"REPORT.PDF"::::size') == [_tolvo.Quantity(5, "B")]
    assert doc.values('/"REPORT.PDF"::') == ["12345"]
    assert doc.values('/"REPORT.PDF"::::is-file') == [True]
    # Not UTF-8: no value, while its size is still there; before 1970: no time.
    assert doc.values("/bin::") == [None]
    assert doc.values("/bin::::size") == [_tolvo.Quantity(3, "B")]
    assert doc.values("/bin::::modified") == [None]
    assert doc.values("/d::::extension") == [None]


def test_links_inside_and_outside_the_tree(home, tmp_path):
    outside = tmp_path / "secret.txt"
    outside.write_text("secret")
    root = tree(tmp_path / "r", {"dir/inner.txt": "inner"})
    os.symlink("dir", root / "to_dir")
    os.symlink(str(outside), root / "out.txt")
    os.symlink("missing", root / "dangling.txt")
    doc = _tolvo.open(str(root))
    assert names(doc, "/*") == ["dangling.txt", "dir", "out.txt", "to_dir"]
    assert names(doc, "/*<symlink>") == ["dangling.txt", "out.txt", "to_dir"]
    assert doc.values("/to_dir::::is-dir") == [True]
    assert doc.nodes("/to_dir->target") == doc.nodes("/dir")
    assert doc.nodes("/dir<-target") == doc.nodes("/to_dir")
    # A step through a link to a directory of the tree goes on among its children.
    assert doc.values('/to_dir/"inner.txt"::') == ["inner"]
    # Nothing outside the listed tree is read through a link.
    assert doc.values('/"out.txt"::') == [None]
    assert doc.values('/"out.txt"::::size') == [None]
    assert doc.nodes('/"out.txt"->*') == []
    assert doc.values('/"dangling.txt"::') == [None]
    assert doc.values('/"dangling.txt"::::size') == [None]
    assert doc.nodes('/"dangling.txt"<text>') != []


def test_links_find_their_targets_by_name_at_any_depth(home, tmp_path):
    root = tree(tmp_path / "r", {"B/x.txt": "", "a/x.txt": "", "ab/x.txt": "ab", "ab/deep/er/y.txt": "y",
                                 "ab/deep/erX/y.txt": "", "links/z": ""})
    cases = [("links/to_ab", "../ab", "/ab"), ("links/to_y", "../ab/deep/er/y.txt", "/ab/deep/er/y.txt"),
             ("links/to_a", str(root / "a"), "/a"), ("links/to_B_x", "../B/x.txt", "/B/x.txt"),
             ("links/to_root", "..", "/"), ("links/to_missing", "../ab/deep/e", None),
             ("links/to_link", "to_ab", "/ab")]
    for link, target, _ in cases:
        os.symlink(target, root / link)
    doc = _tolvo.open(str(root))
    for link, _, reached in cases:
        assert doc.nodes(f"/{link}->target") == ([] if reached is None else [reached]), link
    assert doc.nodes("/ab<-target") == ["/links/to_ab", "/links/to_link"]
    assert doc.values('/links/to_ab/"x.txt"::') == ["ab"]


def test_trait_tests_agree_with_the_traits_of_every_kind_of_entry(home, tmp_path):
    root = tree(tmp_path / "r", {"d.json": None, "f.py": "x", "plain": "x"})
    os.mkfifo(root / "pipe")
    os.symlink("f.py", root / "l.rs")
    os.symlink("nowhere", root / "dangling")
    doc = _tolvo.open(str(root))
    expected = {"d.json": ["dir", "data"], "f.py": ["file", "code", "python"], "plain": ["file"], "pipe": [],
                "l.rs": ["symlink", "code", "rust"], "dangling": ["symlink"]}
    for name, traits in expected.items():
        for trait in ["file", "dir", "symlink", "code", "data", "python", "rust", "hidden", "*", "!*", "!file"]:
            if trait == "*":
                wanted = bool(traits)
            elif trait == "!*":
                wanted = not traits
            elif trait.startswith("!"):
                wanted = trait[1:] not in traits
            else:
                wanted = trait in traits
            assert (doc.nodes(f'/"{name}"<{trait}>') != []) == wanted, (name, trait)


def test_an_entry_keeps_the_status_first_read(home, tmp_path):
    root = tree(tmp_path / "r", {"a.txt": "12345", "b.txt": "1"})
    doc = _tolvo.open(str(root))
    assert doc.values('/"a.txt"::::size') == [_tolvo.Quantity(5, "B")]
    (root / "a.txt").write_text("1234567890")
    assert doc.values('/"a.txt"::::size') == [_tolvo.Quantity(5, "B")]
    assert _tolvo.open(str(root)).values('/"a.txt"::::size') == [_tolvo.Quantity(10, "B")]


def test_a_file_that_became_a_link_is_not_read_through(home, tmp_path):
    outside = tmp_path / "secret.txt"
    outside.write_text("secret")
    root = tree(tmp_path / "r", {"a.txt": "inside"})
    doc = _tolvo.open(str(root))
    (root / "a.txt").unlink()
    os.symlink(str(outside), root / "a.txt")
    assert doc.values('/"a.txt"::') == [None]
    assert doc.values('/"a.txt"::::is-file') == [False]
    assert doc.values('/"a.txt"::::size') != [_tolvo.Quantity(6, "B")]
    # Its type stays the one the walk saw.
    assert doc.nodes('/"a.txt"<file>') == ["/a.txt"]


def test_a_file_past_the_read_bound_is_refused(home, tmp_path):
    root = tmp_path / "r"
    root.mkdir()
    with open(root / "huge.txt", "wb") as f:
        f.truncate(1073741825)  # sparse: takes no room on disk
    doc = _tolvo.open(str(root))
    assert doc.values('/"huge.txt"::::size') == [_tolvo.Quantity(1073741825, "B")]
    with pytest.raises(ValueError) as raised:
        doc.values('/"huge.txt"::')
    assert f"fs: {root / 'huge.txt'}: 1073741825 bytes exceeds the 1073741824-byte bound on a file read into memory" \
        in str(raised.value)


def test_root_through_a_link_is_canonical(home, tmp_path):
    root = tree(tmp_path / "real", {"a.txt": "a"})
    os.symlink(root, tmp_path / "alias")
    doc = _tolvo.open(str(tmp_path / "alias" / ".." / "alias"))
    assert doc.values('/"a.txt"::') == ["a"]


IGNORES = {
    ".gitignore": "*.log\n!keep.log\n**/build/\n/only-top.txt\n",
    "a.log": "", "keep.log": "", "only-top.txt": "", "sub/only-top.txt": "",
    "sub/build/out.o": "", "build.txt": "", "sub/.ignore": "*.tmp\n", "sub/x.tmp": "", "x.tmp": "",
    "sub/.gitignore": "!a.log\n", "sub/a.log": "",
}


def test_ignore_files_outside_a_repository(home, tmp_path):
    root = tree(tmp_path / "r", IGNORES)
    doc = _tolvo.open(str(root))
    assert doc.nodes("//*") == ["/build.txt", "/keep.log", "/sub", "/sub/a.log", "/sub/only-top.txt", "/x.tmp"]


def test_ignore_files_of_ancestors_repository_and_user(home, tmp_path):
    repo = tree(tmp_path / "repo", {
        ".gitignore": "*.anc\n",
        ".git/info/exclude": "*.excl\n",
        "proj/a.anc": "", "proj/a.excl": "", "proj/a.glob": "", "proj/a.xdg": "", "proj/kept.txt": ""})
    (home / ".gitconfig").write_text("[user]\n\tname = x\n[core]\n\texcludesFile = ~/global-ignore\n")
    (home / "global-ignore").write_text("*.glob\n")
    doc = _tolvo.open(str(repo / "proj"))
    assert names(doc) == ["a.xdg", "kept.txt"]


def test_global_excludes_fall_back_to_the_config_folder(home, tmp_path, monkeypatch):
    root = tree(tmp_path / "r", {"a.xdg": "", "a.cfg": "", "kept": ""})
    tree(home, {".config/git/ignore": "*.cfg\n"})
    assert names(_tolvo.open(str(root))) == ["a.xdg", "kept"]
    xdg = tree(tmp_path / "xdg", {"git/ignore": "*.xdg\n"})
    monkeypatch.setenv("XDG_CONFIG_HOME", str(xdg))
    assert names(_tolvo.open(str(root))) == ["a.cfg", "kept"]


def test_unreadable_directory_keeps_its_entry(home, tmp_path):
    if os.geteuid() == 0:
        pytest.skip("root reads every directory")
    root = tree(tmp_path / "r", {"locked/x": ""})
    os.chmod(root / "locked", 0)
    try:
        assert names(_tolvo.open(str(root))) == ["locked"]
    finally:
        os.chmod(root / "locked", 0o755)


def test_walk_estimate_counts_entries(home, tmp_path):
    root = tree(tmp_path / "r", {f"d/{i}.txt": "" for i in range(5)})
    plan = _tolvo.open(str(root)).plan("/d/*")
    estimate = plan.split("(/plan/estimate)")[1]
    assert "nodes-max=5\n" in estimate and "confidence=exact" in estimate
