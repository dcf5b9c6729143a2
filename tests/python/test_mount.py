import pytest

import _tolvo

DASH = "\u2014"


@pytest.fixture
def files(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "a.json").write_text('{"x": 1, "list": [1, 2]}')
    (tmp_path / "b.yaml").write_text("x: two\ny: {z: 3}\n")
    (tmp_path / "c.toml").write_text("x = 3\n")
    (tmp_path / "d").mkdir()
    (tmp_path / "d" / "a.json").write_text("{}")
    return tmp_path


def test_sources_under_their_stems(files):
    doc = _tolvo.mount(["a.json", "b.yaml"])
    assert doc.format == "mount"
    assert doc.nodes("/*") == ["/a", "/b"]
    assert doc.nodes("/b/x") == ["/b/x"]
    assert doc.nodes("/b/y/z") == ["/b/y/z"]
    assert doc.values("/*::x") == [1, "two"]
    assert doc.values("/a/list/*:: @| sum") == [3]


def test_one_path_is_open(files):
    doc = _tolvo.mount(["a.json"], no_graft=True)
    assert doc.format == "json"
    assert doc.nodes("/x") == ["/x"]


@pytest.mark.parametrize("paths, message", [
    ([], "mount needs at least one path"),
    (["a.json", "d/a.json"], f'input "d/a.json" mounts as "a", colliding with an earlier input of the same stem '
                             f"{DASH} give each a distinct basename"),
    (["a.json", "git:a"], f'input "git:a" mounts as "a", colliding with an earlier input of the same stem '
                          f"{DASH} give each a distinct basename"),
    (["b.yaml", "redis://u:pw@h/b"], f'input "redis://u:***@h/b" mounts as "b", colliding with an earlier input '
                                     f"of the same stem {DASH} give each a distinct basename"),
    (["a.json", "missing.json"], "reading missing.json: No such file or directory (os error 2)"),
])
def test_refusals(files, paths, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.mount(paths)
    assert str(raised.value) == message


def test_at_most_254_sources(files):
    for i in range(255):
        (files / f"s{i}.json").write_text(f'{{"i": {i}}}')
    doc = _tolvo.mount([f"s{i}.json" for i in range(254)])
    assert doc.values("/s253::i") == [253]
    with pytest.raises(ValueError) as raised:
        _tolvo.mount([f"s{i}.json" for i in range(255)])
    assert str(raised.value) == "mount: 255 mounts; at most 254 can be mounted together"


def test_plan_at_the_root_is_exact(files):
    doc = _tolvo.mount(["a.json", "b.yaml", "c.toml"])
    assert "nodes-min=3\n!int\nnodes-max=3\n" in doc.plan("/*")
    assert "nodes-min=0\n!int\nnodes-max=1\n" in doc.plan("/b")
