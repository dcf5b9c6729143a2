import pytest

import _tolvo
import mail_kit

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


@pytest.mark.parametrize("target, name", [
    ("mail:box", "box"),
    ("text:notes.txt", "notes"),
    ("code:lib.py", "lib"),
    ("corpus:notes.txt", "notes"),
    # The options after a '?' are no part of the stem.
    ("text:README?encoding=latin1", "README"),
])
def test_a_prefixed_input_mounts_under_its_stem(files, target, name):
    mail_kit.write_maildir(files / "box")
    (files / "notes.txt").write_text("One line.\n")
    (files / "README").write_text("Read me.\n")
    (files / "lib.py").write_text("def f():\n    return 1\n")
    doc = _tolvo.mount(["a.json", target])
    assert doc.nodes("/*") == ["/a", "/" + name]
    assert doc.nodes(f"/{name}/*") != []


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


def plan_estimate(doc, query):
    """The plan's estimate of the whole query: nodes-min, nodes-max (None when unbounded) and the
    confidence word; None when the plan has no estimate."""
    text = doc.plan(query)
    if "(/plan/estimate)\n" not in text:
        return None
    fields = {}
    for line in text.split("(/plan/estimate)\n", 1)[1].split("()", 1)[0].splitlines():
        if "=" in line:
            key, value = line.split("=", 1)
            fields[key] = value
    high = fields.get("nodes-max")
    return int(fields["nodes-min"]), None if high is None else int(high), fields["confidence"]


MOUNT_SHAPES = {
    "json_json_csv": {"a.json": '{"x": [1, 2]}', "b.json": '{"y": 1}', "c.csv": "h\n1\n"},
    "one_json": {"a.json": '{"x": {"x": [1, {"x": 2}]}}'},
    "json_yaml_toml": {"a.json": '{"x": 1, "list": [1, 2]}', "b.yaml": "x: two\ny: {z: 3}\n", "c.toml": "x = 3\n"},
    "empty_sources": {"a.json": "{}", "b.csv": "h\n"},
    "named_like_members": {"x.json": '{"x": 1}', "y.csv": "x\n1\n2\n"},
}
# Steps without brackets, whose answers are the nodes the steps reach (a plan prices what a step
# visits, before its brackets keep some).
MOUNT_QUERIES = ["//*", "/*", "/a", "/a//*", "//x", "/*/*", "/x", "//x/*", "//y", "/*//*"]


@pytest.mark.parametrize("shape", sorted(MOUNT_SHAPES))
def test_plan_bounds_hold_the_nodes_reached(tmp_path, monkeypatch, shape):
    monkeypatch.chdir(tmp_path)
    for name, text in MOUNT_SHAPES[shape].items():
        (tmp_path / name).write_text(text)
    doc = _tolvo.mount(sorted(MOUNT_SHAPES[shape]))
    # Every shape has a cost estimate for the step that reaches into all the sources.
    assert plan_estimate(doc, "//*") is not None
    for query in MOUNT_QUERIES:
        estimate = plan_estimate(doc, query)
        if estimate is None:
            continue
        low, high, _ = estimate
        reached = len(doc.nodes(query))
        assert low <= reached, (query, estimate, reached)
        assert high is None or reached <= high, (query, estimate, reached)


def test_a_descendant_budget_counts_the_sources_themselves(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    for name, text in MOUNT_SHAPES["json_json_csv"].items():
        (tmp_path / name).write_text(text)
    doc = _tolvo.mount(["a.json", "b.json", "c.csv"])
    assert plan_estimate(doc, "//*") == (8, 8, "exact")
    assert len(doc.nodes("//*")) == 8
    with pytest.raises(ValueError) as raised:
        doc.values("//*", budget="nodes=7")
    assert str(raised.value) == "refused: the plan estimates 8 nodes; the budget allows 7"
    assert len(doc.nodes("//*", budget="nodes=8")) == 8


# A mounted source keeps its own roads (a count, a filter, a sum the database gives, JSON Lines
# it streams): each answers as the source opened alone does, nodes named under the mount.
ROAD_QUERIES = [
    "{r}[::qty > 40] @| count",
    "{r} @| count",
    "{r}[::qty > 40]::name",
    "{r}::qty @| sum",
    "{r}::qty @| max",
    "{r}::name @| jsonl",
    "{r} | %(id = ::id; q = ::qty) @| jsonl",
]


@pytest.mark.parametrize("query", ROAD_QUERIES)
def test_a_mounted_source_answers_as_it_does_alone(tmp_path, monkeypatch, query):
    import sqlite3
    monkeypatch.chdir(tmp_path)
    rows = [(i, (i * 37) % 100, f"n{i}") for i in range(1, 41)]
    (tmp_path / "t.csv").write_text("id,qty,name\n" + "".join(f"{i},{'' if i == 7 else q},{n}\n" for i, q, n in rows))
    db = sqlite3.connect(tmp_path / "s.db")
    db.executescript("CREATE TABLE t (id INTEGER PRIMARY KEY, qty INTEGER, name TEXT);")
    db.executemany("INSERT INTO t VALUES (?, ?, ?)", rows)
    db.commit()
    db.close()
    mounted = _tolvo.mount(["t.csv", "s.db"])
    for alone, under, inside in [(_tolvo.open("t.csv"), "/t/row", "/row"), (_tolvo.open("s.db"), "/s/t/*", "/t/*")]:
        assert mounted.values(query.format(r=under)) == alone.values(query.format(r=inside)), under
