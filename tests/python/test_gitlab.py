"""GitLab through the `api` command of its client, played by tests/fakes/fake_glab from routes."""
import datetime
import time

import pytest

import _tolvo
from forge_kit import FAKES, Forge, b64_lines, silent_client

UTC = datetime.timezone.utc
CLI = "projects/acme%2Ftools%2Fcli"

ROUTES = {
    "version": {"version": "16.0.0"},
    "groups/acme": {"full_path": "acme", "name": "Acme", "path": "acme", "visibility": "public",
                    "web_url": "https://gitlab.example/acme", "created_at": "2020-01-02T03:04:05.5+01:00"},
    "groups/acme/subgroups?all_available=true": [{"full_path": "acme/tools", "name": "Tools"}, {"full_path": "acme/Zed"},
                                                 {"full_path": "acme/apps"}, {"name": "no path"}],
    "groups/acme/projects": [
        {"path_with_namespace": "acme/web", "name": "web", "namespace": {"kind": "group"}, "visibility": "private",
         "topics": ["site", 3]},
        {"path_with_namespace": "acme/api", "name": "api", "namespace": {"kind": "group"}},
    ],
    "groups/acme/members": [{"username": "ann", "access_level": 30}],
    "groups/acme%2Ftools": {"full_path": "acme/tools", "name": "Tools"},
    "groups/acme%2Ftools/subgroups?all_available=true": [],
    "groups/acme%2Ftools/projects": [
        {"path_with_namespace": "acme/tools/cli", "name": "cli", "namespace": {"kind": "group"}, "archived": True,
         "default_branch": "main", "forked_from_project": {"path_with_namespace": "ann/cli"},
         "last_activity_at": "2024-05-01T00:00:00Z"},
    ],
    CLI: {"path_with_namespace": "acme/tools/cli", "name": "cli", "namespace": {"kind": "group"}, "archived": True,
          "default_branch": "main", "star_count": 4, "forks_count": 1, "open_issues_count": 2,
          "forked_from_project": {"path_with_namespace": "ann/cli", "namespace": {"kind": "user"}},
          "web_url": "https://gitlab.example/acme/tools/cli"},
    CLI + "/repository/tree": [
        {"name": "README.md", "path": "README.md", "type": "blob"},
        {"name": "src", "path": "src", "type": "tree"},
        {"name": "vendor", "path": "vendor", "type": "commit"},
        {"name": "tab.txt", "path": "tab.txt", "type": "blob"},
        {"name": "dash.txt", "path": "dash.txt", "type": "blob"},
    ],
    CLI + "/repository/tree?path=src": [{"name": "a b?.c", "path": "src/a b?.c", "type": "blob"}],
    CLI + "/repository/files/README.md?ref=main": {"content": b64_lines("# cli\n" * 20), "encoding": "base64"},
    CLI + "/repository/files/src%2Fa%20b%3F.c?ref=main": {"content": b64_lines("odd\n"), "encoding": "base64"},
    CLI + "/repository/files/vendor?ref=main": {"content": "", "encoding": "base64"},
    CLI + "/repository/files/tab.txt?ref=main": {"content": "aGVs\tbG8=", "encoding": "base64"},
    CLI + "/repository/files/dash.txt?ref=main": {"content": "aGVs-bG8=", "encoding": "base64"},
    CLI + "/issues?state=opened": [
        {"iid": 1, "title": "Test plan", "state": "opened", "labels": ["bug", "p1"], "author": {"username": "ann"},
         "assignees": [{"username": "bob"}, {"name": "x"}], "description": "Broken", "user_notes_count": 2,
         "confidential": True, "created_at": "2024-03-01T10:00:00Z", "weight": -5, "upvotes": 2 ** 63},
        {"title": "no iid"},
    ],
    CLI + "/issues/9": {"iid": 9, "title": "Old", "state": "closed"},
    CLI + "/merge_requests?state=opened": [
        {"iid": 3, "source_branch": "feat", "target_branch": "main", "draft": True, "state": "opened",
         "author": {"username": "bob"}, "reviewers": [{"username": "cy"}]},
    ],
    CLI + "/releases": [{"tag_name": "v1.0", "name": "One", "released_at": "2024-04-01T00:00:00Z"},
                        {"tag_name": "rel/2", "upcoming_release": True}],
    CLI + "/pipelines": [{"id": 77, "status": "success", "ref": "main", "sha": "abc"}],
    CLI + "/pipelines/77/jobs": [{"name": "build", "status": "success", "duration": 12.5},
                                 {"name": "test", "status": "failed"}],
    CLI + "/pipelines/78": {"id": 78, "status": "running"},
    CLI + "/members": [{"username": "ann", "access_level": 50}, {"username": "bob", "access_level": 40},
                       {"username": "cy", "access_level": 15}, {"username": "dee", "access_level": 5},
                       {"username": "eve"}],
    CLI + "/forks": [{"path_with_namespace": "bob/cli", "namespace": {"kind": "user"}}],
    "users?username=ann": [{"id": 5, "username": "ann", "name": "Ann Lee", "state": "active"}],
    "users?username=ghost": [],
    "users/5/projects": [{"path_with_namespace": "ann/cli", "name": "cli", "namespace": {"kind": "user"}}],
    "projects/acme%2Fbig": {"path_with_namespace": "acme/big", "namespace": {"kind": "group"}},
    "projects/acme%2Fbig/issues?state=opened": [{"iid": n} for n in range(1, 251)],
    "projects/acme%2Fbig/merge_requests?state=opened": [{"iid": n} for n in range(1, 201)],
    "projects/acme%2Fbig/repository/tree": [{"name": "f", "path": "f", "type": "blob"}],
    "projects/acme%2Fbig/repository/files/f?ref=HEAD": {"content": b64_lines("head\n"), "encoding": "base64"},
}

# A lookup by path or number asks for the one record.
ROUTES.update({"projects/" + p["path_with_namespace"].replace("/", "%2F"): p for p in ROUTES["groups/acme/projects"]})
ROUTES.update({f"{CLI}/{kind}/{item[key]}": item
               for kind, listing, key in (("issues", "issues?state=opened", "iid"),
                                          ("merge_requests", "merge_requests?state=opened", "iid"),
                                          ("pipelines", "pipelines", "id"))
               for item in ROUTES[f"{CLI}/{listing}"] if key in item})


@pytest.fixture
def glab(tmp_path, monkeypatch):
    return Forge(tmp_path, monkeypatch, "TOLVO_GLAB", "fake_glab", dict(ROUTES))


@pytest.fixture
def doc(glab):
    d = _tolvo.open("gitlab:acme")
    glab.requests()
    return d


P = "/acme/tools/cli"

TREE = [
    ("/*", ["/acme"]),
    # Subgroups, then projects, each in byte order of their paths.
    ("/acme/*", ["/acme/Zed", "/acme/apps", "/acme/tools", "/acme/api", "/acme/web"]),
    ("/acme/*<project>", ["/acme/api", "/acme/web"]),
    ("/acme/*<private>", ["/acme/web"]),
    ("/acme/*<site>", ["/acme/web"]),
    (P + "/*", [P + "/files", P + "/issues", P + "/mrs", P + "/releases", P + "/pipelines"]),
    (P + "/files/*", [P + "/files/README.md", P + "/files/src", P + "/files/vendor", P + "/files/tab.txt",
                      P + "/files/dash.txt"]),
    (P + "/files/*<dir>", [P + "/files/src"]),
    (P + "/files/*<submodule>", [P + "/files/vendor"]),
    (P + "/files/src/*", [P + "/files/src/a b?.c"]),
    (P + "/issues/*", [P + "/issues/1"]),
    (P + "/issues/*<confidential>", [P + "/issues/1"]),
    (P + "/issues/*<p1>", [P + "/issues/1"]),
    (P + "/issues/9", [P + "/issues/9"]),
    (P + "/issues/+09", [P + "/issues/9"]),
    (P + "/issues/abc", []),
    (P + "/mrs/*<mr>", [P + "/mrs/3"]),
    (P + "/mrs/*<draft>", [P + "/mrs/3"]),
    (P + "/releases/*", [P + "/releases/v1.0", P + "/releases/rel/2"]),
    (P + "/releases/*<upcoming>", [P + "/releases/rel/2"]),
    (P + "/pipelines/*", [P + "/pipelines/77"]),
    (P + "/pipelines/77/*", [P + "/pipelines/77/build", P + "/pipelines/77/test"]),
    (P + "/pipelines/77/*<failed>", [P + "/pipelines/77/test"]),
    (P + "/pipelines/78<running>", [P + "/pipelines/78"]),
    ("/ann", ["/ann"]),
    ("/ann/*", ["/ann/cli"]),
    ("/ghost", []),
]


@pytest.mark.parametrize("query,expected", TREE)
def test_tree(doc, query, expected):
    assert doc.nodes(query) == expected


VALUES = [
    ("/acme::name", ["Acme"]),
    ("/acme::created", [datetime.datetime(2020, 1, 2, 2, 4, 5, 500000, tzinfo=UTC)]),
    ("/acme::::url", ["https://gitlab.example/acme"]),
    ("/acme/web::topics", [["site"]]),
    ("/acme/web::visibility", ["private"]),
    (P + "::stars", [4]),
    (P + "::open-issues", [2]),
    (P + "::parent", ["ann/cli"]),
    (P + "::default-branch", ["main"]),
    ("/ann::name", ["Ann Lee"]),
    ("/ann::state", ["active"]),
    (P + "/issues/1::title", ["Test plan"]),
    (P + "/issues/1::labels", [["bug", "p1"]]),
    (P + "/issues/1::author", ["ann"]),
    (P + "/issues/1::comments", [2]),
    (P + "/issues/1::weight", [-5]),
    (P + "/issues/1::upvotes", [2.0 ** 63]),
    (P + "/issues/1::created", [datetime.datetime(2024, 3, 1, 10, 0, tzinfo=UTC)]),
    (P + "/issues/1::", ["Broken"]),
    (P + "/mrs/3::source-branch", ["feat"]),
    (P + "/releases/v1.0::released", [datetime.datetime(2024, 4, 1, tzinfo=UTC)]),
    (P + "/pipelines/77::sha", ["abc"]),
    (P + "/pipelines/77/build::duration", [12.5]),
    (P + "/pipelines/77/build::::path", [P + "/pipelines/77/build"]),
    (P + '/files/"README.md"::', ["# cli\n" * 20]),
    (P + '/files/src/"a b?.c"::', ["odd\n"]),
    (P + "/files/vendor::", [""]),
    (P + '/files/"tab.txt"::', [None]),
    (P + '/files/"dash.txt"::', [None]),
]


@pytest.mark.parametrize("query,expected", VALUES)
def test_values(doc, query, expected):
    assert doc.values(query) == expected


LINKS = [
    ("/acme->member", ["/ann"]),
    (P + "->member", ["/ann", "/bob", "/cy", "/dee", "/eve"]),
    (P + '->member[$-::role = "owner"]', ["/ann"]),
    (P + '->member[$-::role = "maintainer"]', ["/bob"]),
    (P + '->member[$-::role = "guest"]', ["/cy"]),
    (P + '->member[$-::role = "minimal"]', ["/dee"]),
    (P + "->member[$-::access = 40]", ["/bob"]),
    (P + "->parent", ["/ann/cli"]),
    (P + "::parent-->", ["/ann/cli"]),
    (P + "<-parent", ["/bob/cli"]),
    (P + "/issues/1->author", ["/ann"]),
    (P + "/issues/1->assignee", ["/bob"]),
    (P + "/mrs/3->reviewer", ["/cy"]),
]


@pytest.mark.parametrize("query,expected", LINKS)
def test_links(doc, query, expected):
    assert doc.nodes(query) == expected


def test_a_pipeline_met_twice_is_one_node(glab, doc):
    doc.nodes(P + "/pipelines")
    glab.requests()
    for _ in range(2):
        assert doc.nodes(P + "/pipelines/78") == [P + "/pipelines/78"]
    assert glab.requests() == [CLI + "/pipelines/78"]
    # Listed after a lookup, a pipeline is the node the lookup made.
    assert doc.nodes(P + "/pipelines/77") == [P + "/pipelines/77"]
    assert doc.values(P + "/pipelines/* @| count") == [1]
    assert glab.requests() == [CLI + "/pipelines/77", CLI + "/pipelines?per_page=100&page=1"]
    assert doc.nodes(P + "/pipelines/77") == [P + "/pipelines/77"] and glab.requests() == []


def test_a_name_unknown_to_the_forge_makes_no_node(glab, doc):
    for _ in range(2):
        assert doc.nodes("/ghost") == []
        assert glab.requests() == ["groups/ghost", "users?username=ghost"]


def test_requests_and_their_encoding(glab, doc):
    assert doc.nodes(P + '/files/src/"a b?.c"') == [P + "/files/src/a b?.c"]
    # A project's and a group's path are each one segment, their "/" written "%2F".
    assert glab.requests() == ["projects/acme%2Ftools", "groups/acme%2Ftools", CLI,
                               CLI + "/repository/tree?per_page=100&page=1",
                               CLI + "/repository/tree?path=src&per_page=100&page=1"]
    assert doc.values(P + '/files/src/"a b?.c"::') == ["odd\n"]
    assert glab.requests() == [CLI + "/repository/files/src%2Fa%20b%3F.c?ref=main"]
    # A looked-up name holding "?" or "&" adds no parameter.
    assert doc.nodes('/"a?b&c"') == []
    assert glab.requests() == ["groups/a%3Fb%26c", "users?username=a%3Fb%26c"]
    assert doc.nodes('/".."') == [] and glab.requests() == []


def test_a_project_target(glab):
    d = _tolvo.open("gitlab:acme/tools/cli")
    assert glab.requests() == [CLI]
    assert d.nodes("/*") == [P]
    # The group named first and the project under it reach the listed node.
    assert d.nodes(P) == [P]
    assert d.values(P + "::stars") == [4]
    assert glab.requests() == []


def test_a_file_of_a_project_without_default_branch_reads_head(glab):
    d = _tolvo.open("gitlab:acme/big")
    assert d.values("/acme/big/files/f::") == ["head\n"]
    assert glab.requests()[-1] == "projects/acme%2Fbig/repository/files/f?ref=HEAD"


def test_listings_of_250_and_200_take_three_pages(glab):
    d = _tolvo.open("gitlab:acme/big")
    glab.requests()
    assert d.values("/acme/big/issues/* @| count") == [250]
    assert glab.requests() == [f"projects/acme%2Fbig/issues?state=opened&per_page=100&page={n}" for n in (1, 2, 3)]
    assert d.values("/acme/big/mrs/* @| count") == [200]
    assert len(glab.requests()) == 3


def test_a_failed_third_page_is_told(glab):
    glab.errors["projects/acme%2Fbig/issues?state=opened&per_page=100&page=3"] = "glab: 500 Internal Server Error"
    glab.write()
    d = _tolvo.open("gitlab:acme/big")
    with pytest.raises(ValueError) as raised:
        d.nodes("/acme/big/issues/*")
    assert str(raised.value) == ("refused: gitlab: listing projects/acme%2Fbig/issues?state=opened truncated at page "
                                 "3: api projects/acme%2Fbig/issues?state=opened&per_page=100&page=3: glab: 500 "
                                 "Internal Server Error")
    glab.errors.clear()
    glab.write()
    assert d.values("/acme/big/issues/* @| count") == [250]


def test_a_failed_first_page_is_told_not_shown_as_empty(glab):
    glab.errors["projects/acme%2Fbig/releases"] = "glab: 403 Forbidden"
    glab.write()
    d = _tolvo.open("gitlab:acme/big")
    with pytest.raises(ValueError) as raised:
        d.nodes("/acme/big/releases/*")
    assert str(raised.value) == ("refused: gitlab: listing projects/acme%2Fbig/releases failed: api "
                                 "projects/acme%2Fbig/releases?per_page=100&page=1: glab: 403 Forbidden")


@pytest.mark.parametrize("target,message", [
    ("gitlab:nope/x", "connecting to GitLab: glab: no such project, group, or user: nope/x"),
    ("gitlab:ghost", "connecting to GitLab: glab: no such project, group, or user: ghost"),
])
def test_opening_failures(glab, target, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    assert str(raised.value) == message


# Each kind is asked while glab answers that the one before is not found; a glab that fails otherwise,
# or is ended at its limit, says so, and nothing more is asked.
@pytest.mark.parametrize("target,path,stderr,asked", [
    ("gitlab:ghost", "groups/ghost", "glab: 401 Unauthorized", ["groups/ghost"]),
    ("gitlab:ghost", "users?username=ghost", "glab: could not reach gitlab.example", ["groups/ghost", "users?username=ghost"]),
    ("gitlab:nope/x", "projects/nope%2Fx", "glab: 403 Forbidden (HTTP 403)", ["projects/nope%2Fx"]),
])
def test_a_failing_glab_is_no_missing_path(glab, target, path, stderr, asked):
    glab.errors[path] = stderr
    glab.write()
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    assert str(raised.value) == f"connecting to GitLab: glab: api {path}: {stderr}"
    assert glab.requests() == asked


def test_a_glab_that_never_answers_is_no_missing_path(glab, monkeypatch, tmp_path):
    silent = silent_client(tmp_path, monkeypatch, "TOLVO_GLAB")
    started = time.monotonic()
    with pytest.raises(ValueError) as raised:
        _tolvo.open("gitlab:ghost")
    assert str(raised.value) == f"connecting to GitLab: glab: api groups/ghost: {silent}: no answer within 1 s"
    # The user is not asked of a glab that never answered.
    assert time.monotonic() - started < 1.9


def test_a_user_target(glab):
    d = _tolvo.open("gitlab:ann")
    assert glab.requests() == ["groups/ann", "users?username=ann"]
    assert d.nodes("/*/*") == ["/ann/cli"]


def test_a_bare_target_and_its_probe(glab):
    d = _tolvo.open("gitlab:")
    assert glab.requests() == ["version"]
    assert d.nodes("/*") == [] and d.nodes("/acme") == ["/acme"]
    glab.errors["version"] = "glab: 401 Unauthorized"
    glab.write()
    with pytest.raises(ValueError) as raised:
        _tolvo.open("gitlab:")
    assert str(raised.value) == ("connecting to GitLab: glab: api version: glab: 401 Unauthorized "
                                 "(is `glab auth login` done?)")


def test_a_missing_program(glab, monkeypatch):
    monkeypatch.setenv("TOLVO_GLAB", "/nonexistent/glab")
    with pytest.raises(ValueError) as raised:
        _tolvo.open("gitlab:")
    assert str(raised.value) == ("connecting to GitLab: glab: running /nonexistent/glab: No such file or directory "
                                 "(os error 2) (is `glab auth login` done?)")


@pytest.mark.parametrize("setting", [None, "\udcff"])
def test_glab_on_the_search_path_by_default(glab, monkeypatch, tmp_path, setting):
    # Unset, or set to bytes that are no UTF-8, the variable names nothing.
    if setting is None:
        monkeypatch.delenv("TOLVO_GLAB")
    else:
        monkeypatch.setenv("TOLVO_GLAB", setting)
    (tmp_path / "bin").mkdir()
    (tmp_path / "bin" / "glab").symlink_to(FAKES / "fake_glab")
    monkeypatch.setenv("PATH", f"{tmp_path / 'bin'}:/usr/bin:/bin")
    assert _tolvo.open("gitlab:acme").nodes("/*") == ["/acme"]
