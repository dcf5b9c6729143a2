"""GitHub through the `api` command of its client, played by tests/fakes/fake_gh from routes."""
import datetime

import pytest

import _tolvo
from forge_kit import FAKES, Forge, b64_lines, silent_client

UTC = datetime.timezone.utc


def issue(n, **more):
    return {"number": n, "title": f"Issue {n}", "state": "open", **more}


ROUTES = {
    "/rate_limit": {"resources": {}},
    "/users/octo": {"login": "octo", "type": "User", "name": "Octo Cat", "created_at": "2011-01-25T18:44:36Z",
                    "public_repos": 2, "followers": 1, "html_url": "https://github.com/octo"},
    "/users/acme": {"login": "acme", "type": "Organization", "created_at": "2012-02-01T00:00:00Z"},
    "/users/octo/repos": [
        {"full_name": "octo/tools", "name": "tools", "archived": True, "fork": False, "topics": ["cli", "c"],
         "owner": {"login": "octo"}, "stargazers_count": 5, "language": "C", "html_url": "https://github.com/octo/tools"},
        {"full_name": "octo/spoon", "name": "spoon", "fork": True, "is_template": True},
        {"name": "no full name"},
    ],
    "/repos/octo/tools": {"full_name": "octo/tools", "name": "tools", "subscribers_count": 7, "stargazers_count": 5,
                          "language": "C",
                          "license": {"spdx_id": "MIT"}, "owner": {"login": "octo", "type": "User"},
                          "default_branch": "main", "archived": True, "topics": ["cli", "c"]},
    "/repos/octo/spoon": {"full_name": "octo/spoon", "name": "spoon", "fork": True, "subscribers_count": 0,
                          "parent": {"full_name": "acme/lib", "name": "lib"}},
    "/repos/octo/tools/contents/": [
        {"name": "README.md", "path": "README.md", "type": "file", "size": 12},
        {"name": "src", "path": "src", "type": "dir", "size": 0},
        {"name": "logo.png", "path": "logo.png", "type": "file"},
        {"name": "tab.txt", "path": "tab.txt", "type": "file"},
        {"name": "huge.bin", "path": "huge.bin", "type": "file"},
        {"name": "link", "path": "link", "type": "symlink"},
        {"name": "vendor", "path": "vendor", "type": "submodule"},
        {"name": "no path", "type": "file"},
    ],
    "/repos/octo/tools/contents/src": [
        {"name": "main.c", "path": "src/main.c", "type": "file"},
        {"name": "we ird?#.c", "path": "src/we ird?#.c", "type": "file"},
    ],
    "/repos/octo/tools/contents/README.md": {"content": b64_lines("# Tools\n\n" + "A line of text. " * 10 + "\n"),
                                             "encoding": "base64"},
    "/repos/octo/tools/contents/src/main.c": {"content": b64_lines("int main;\n"), "encoding": "base64"},
    "/repos/octo/tools/contents/src/we%20ird%3F%23.c": {"content": b64_lines("odd\n"), "encoding": "base64"},
    "/repos/octo/tools/contents/logo.png": {"content": b64_lines(b"\x89PNG\r\n\x1a\n\xff"), "encoding": "base64"},
    "/repos/octo/tools/contents/tab.txt": {"content": "aGVs\tbG8=", "encoding": "base64"},
    "/repos/octo/tools/contents/huge.bin": {"content": "", "encoding": "none", "size": 5000000},
    "/repos/octo/tools/issues": [
        issue(1, labels=[{"name": "bug"}, {"name": "ui"}, {"color": "red"}], user={"login": "ann"}, comments=3,
              body="Crash on start", created_at="2024-03-01T10:00:00Z", assignees=[{"login": "bob"}, {"id": 1}],
              milestone={"title": "v1"}, html_url="https://github.com/octo/tools/issues/1"),
        issue(2, pull_request={"url": "x"}, title="A pull"),
        issue(3, title="Test plan", state="closed", closed_at="2024-03-02T10:00:00+02:00"),
        {"title": "no number"},
    ],
    "/repos/octo/tools/pulls": [
        {"number": 2, "title": "A pull", "state": "open", "head": {"ref": "feat"}, "base": {"ref": "main"},
         "user": {"login": "bob"}, "merged_at": None, "draft": True},
        {"number": 5, "title": "Merged", "state": "closed", "head": {"ref": "x"}, "merged_at": "2024-01-01T00:00:00Z"},
    ],
    "/repos/octo/tools/issues/7": issue(7, pull_request={"url": "y"}, title="Seven"),
    "/repos/octo/tools/issues/9": issue(9, state="closed", title="Old"),
    "/repos/octo/tools/pulls/8": {"number": 8, "title": "Eight", "head": {"ref": "e"}},
    "/repos/octo/tools/releases": [
        {"tag_name": "v1.0", "name": "One", "prerelease": False, "author": {"login": "octo"},
         "published_at": "2024-02-01T00:00:00Z", "body": "Notes"},
        {"tag_name": "v2.0-rc", "prerelease": True},
    ],
    "/repos/octo/tools/contributors": [{"login": "ann", "contributions": 10}, {"login": "bob", "contributions": 3},
                                       {"login": "eve", "contributions": 2 ** 63}],
    "/repos/octo/tools/stargazers": [{"login": "ann"}],
    "/repos/octo/tools/forks": [{"full_name": "bob/tools", "name": "tools"}],
    "/users/octo/following": [{"login": "ann"}],
    "/users/octo/starred": [{"full_name": "acme/lib"}],
    "/users/octo/orgs": [{"login": "acme", "type": "Organization"}],
    "/users/octo/followers": [{"login": "bob", "type": "User"}],
    "/users/acme/followers": [],
    "/orgs/acme/members": [{"login": "octo"}, {"login": "ann"}],
    "/users/acme/repos": [],
    "/repos/octo/spoon/contributors": [],
    "/repos/octo/big": {"full_name": "octo/big", "subscribers_count": 1},
    "/repos/octo/big/issues": [issue(n) for n in range(1, 251)],
    "/repos/octo/big/pulls": [{"number": n, "head": {}} for n in range(1, 101)],
    "/repos/octo/big/releases": [],
}

# A lookup by number asks for the one item.
ROUTES.update({f"/repos/octo/tools/{kind}/{item['number']}": item
               for kind in ("issues", "pulls") for item in ROUTES[f"/repos/octo/tools/{kind}"] if "number" in item})


@pytest.fixture
def gh(tmp_path, monkeypatch):
    return Forge(tmp_path, monkeypatch, "TOLVO_GH", "fake_gh", dict(ROUTES))


@pytest.fixture
def doc(gh):
    d = _tolvo.open("github:octo")
    gh.requests()
    return d


TREE = [
    ("/*", ["/octo"]),
    ("/octo/*", ["/octo/tools", "/octo/spoon"]),
    ("/octo/tools/*", ["/octo/tools/files", "/octo/tools/issues", "/octo/tools/pulls", "/octo/tools/releases"]),
    ("/octo/tools/files/*", ["/octo/tools/files/README.md", "/octo/tools/files/src", "/octo/tools/files/logo.png",
                             "/octo/tools/files/tab.txt", "/octo/tools/files/huge.bin", "/octo/tools/files/link",
                             "/octo/tools/files/vendor"]),
    ("/octo/tools/files/*<dir>", ["/octo/tools/files/src"]),
    ("/octo/tools/files/*<symlink>", ["/octo/tools/files/link"]),
    ("/octo/tools/files/src/*", ["/octo/tools/files/src/main.c", "/octo/tools/files/src/we ird?#.c"]),
    # Pull requests listed among the issues are left to the pulls section.
    ("/octo/tools/issues/*", ["/octo/tools/issues/1", "/octo/tools/issues/3"]),
    ("/octo/tools/issues/*<open>", ["/octo/tools/issues/1"]),
    ("/octo/tools/issues/*<bug>", ["/octo/tools/issues/1"]),
    ("/octo/tools/pulls/*", ["/octo/tools/pulls/2", "/octo/tools/pulls/5"]),
    ("/octo/tools/pulls/*<merged>", ["/octo/tools/pulls/5"]),
    ("/octo/tools/pulls/*<draft>", ["/octo/tools/pulls/2"]),
    ("/octo/tools/releases/*<prerelease>", ["/octo/tools/releases/v2.0-rc"]),
    ("/octo/*<archived>", ["/octo/tools"]),
    ("/octo/*<template>", ["/octo/spoon"]),
    ("/octo/*<cli>", ["/octo/tools"]),
    # Closed issues and pull requests are found by number; the forms +9 and 009 name 9.
    ("/octo/tools/issues/9", ["/octo/tools/issues/9"]),
    ("/octo/tools/issues/+9", ["/octo/tools/issues/9"]),
    ("/octo/tools/issues/009", ["/octo/tools/issues/9"]),
    ("/octo/tools/pulls/8", ["/octo/tools/pulls/8"]),
    ("/octo/tools/issues/abc", []),
    ("/octo/tools/issues/404", []),
    ("/acme", ["/acme"]),
    ("/acme/*", []),
    ("/ghost", []),
]


@pytest.mark.parametrize("query,expected", TREE)
def test_tree(doc, query, expected):
    assert doc.nodes(query) == expected


VALUES = [
    ("/octo::name", ["Octo Cat"]),
    ("/octo::created", [datetime.datetime(2011, 1, 25, 18, 44, 36, tzinfo=UTC)]),
    ("/octo::repos", [2]),
    ("/octo::nickname", [None]),
    ("/octo::::url", ["https://github.com/octo"]),
    ("/octo::::path", ["/octo"]),
    ("/octo/tools::stars", [5]),
    ("/octo/tools::language", ["C"]),
    ("/octo/tools::topics", [["cli", "c"]]),
    ("/octo/tools::owner", ["octo"]),
    ("/octo/tools::license", ["MIT"]),
    ("/octo/tools::watchers", [7]),
    ("/octo/spoon::parent", ["acme/lib"]),
    ("/octo/tools::parent", [None]),
    ("/octo/tools/issues/1::title", ["Issue 1"]),
    ("/octo/tools/issues/1::labels", [["bug", "ui"]]),
    ("/octo/tools/issues/1::author", ["ann"]),
    ("/octo/tools/issues/1::comments", [3]),
    ("/octo/tools/issues/1::milestone", ["v1"]),
    ("/octo/tools/issues/1::created", [datetime.datetime(2024, 3, 1, 10, 0, tzinfo=UTC)]),
    ("/octo/tools/issues/1::", ["Crash on start"]),
    ("/octo/tools/issues/1::::url", ["https://github.com/octo/tools/issues/1"]),
    # A title holding a "T" that is no date stays a text.
    ("/octo/tools/issues/3::title", ["Test plan"]),
    ("/octo/tools/issues/3::closed", [datetime.datetime(2024, 3, 2, 8, 0, tzinfo=UTC)]),
    ("/octo/tools/issues/3::labels", [None]),
    ("/octo/tools/pulls/2::head", ["feat"]),
    ("/octo/tools/pulls/2::base", ["main"]),
    ("/octo/tools/pulls/2::merged", [None]),
    ("/octo/tools/releases/v1.0::author", ["octo"]),
    ("/octo/tools/releases/v1.0::", ["Notes"]),
    ("/octo/tools/releases/v1.0::::path", ["/octo/tools/releases/v1.0"]),
    ('/octo/tools/files/"README.md"::size', [12]),
    ('/octo/tools/files/"README.md"::', ["# Tools\n\n" + "A line of text. " * 10 + "\n"]),
    ('/octo/tools/files/src/"main.c"::', ["int main;\n"]),
    ('/octo/tools/files/src/"we ird?#.c"::', ["odd\n"]),
    ('/octo/tools/files/src/"we ird?#.c"::::path', ["/octo/tools/files/src/we ird?#.c"]),
    # Bytes that are no text, a tab inside the base64, and a file too large for the reply.
    ('/octo/tools/files/"logo.png"::', [None]),
    ('/octo/tools/files/"tab.txt"::', [None]),
    ('/octo/tools/files/"huge.bin"::', [None]),
]


@pytest.mark.parametrize("query,expected", VALUES)
def test_values(doc, query, expected):
    assert doc.values(query) == expected


LINKS = [
    ("/octo->follows", ["/ann"]),
    ("/octo->starred", ["/acme/lib"]),
    ("/octo->org", ["/acme"]),
    ("/octo<-follows", ["/bob"]),
    ("/acme<-org", ["/octo", "/ann"]),
    ("/octo/tools->owner", ["/octo"]),
    ("/octo/tools->contributor", ["/ann", "/bob", "/eve"]),
    ("/octo/tools->contributor[$-::contributions = 10]", ["/ann"]),
    ("/octo/tools<-starred", ["/ann"]),
    ("/octo/tools<-parent", ["/bob/tools"]),
    ("/octo/spoon->parent", ["/acme/lib"]),
    ("/octo/spoon::parent-->", ["/acme/lib"]),
    ("/octo/tools/issues/1->author", ["/ann"]),
    ("/octo/tools/issues/1->assignee", ["/bob"]),
    ("/octo/tools/issues/1::author-->", ["/ann"]),
    ("/octo/tools/releases/v1.0->author", ["/octo"]),
]


@pytest.mark.parametrize("query,expected", LINKS)
def test_links(doc, query, expected):
    assert doc.nodes(query) == expected


def test_contributions_are_known_once_the_links_were_read(doc):
    assert doc.values("/octo/tools->contributor[$-::contributions > 2]::::path") == ["/ann", "/bob"]
    assert doc.values("/octo/tools->contributor[$-::contributions = 3]::::path") == ["/bob"]


def test_requests_are_exact_and_kept(gh, doc):
    assert doc.nodes("/octo/*") == ["/octo/tools", "/octo/spoon"]
    assert doc.nodes("/octo/tools/issues/*") == ["/octo/tools/issues/1", "/octo/tools/issues/3"]
    assert gh.requests() == ["/users/octo/repos?per_page=100&page=1", "/repos/octo/tools/issues?per_page=100&page=1"]
    # Children, records and file texts are read once; a repository's watchers need its full record once.
    doc.nodes("/octo/tools/issues/*")
    assert doc.values("/octo/tools::watchers") == [7] and doc.values("/octo/tools::watchers") == [7]
    assert gh.requests() == ["/repos/octo/tools"]
    for _ in range(2):
        assert doc.values('/octo/tools/files/"logo.png"::') == [None]
    assert gh.requests() == ["/repos/octo/tools/contents/", "/repos/octo/tools/contents/logo.png"]
    # Traits of a listed repository come from its listing element.
    assert doc.nodes("/octo/*<fork>") == ["/octo/spoon"] and gh.requests() == []


def test_a_pull_found_first_under_pulls_is_the_same_node_under_issues(gh, doc):
    assert doc.nodes("/octo/tools/pulls/*") == ["/octo/tools/pulls/2", "/octo/tools/pulls/5"]
    gh.requests()
    assert doc.nodes("/octo/tools/issues/2") == ["/octo/tools/pulls/2"]
    assert gh.requests() == []
    # Looked up under issues first, a pull request hangs there, with the issue form's record.
    assert doc.nodes("/octo/tools/issues/7<pull>") == ["/octo/tools/issues/7"]
    assert doc.nodes("/octo/tools/pulls/7") == ["/octo/tools/issues/7"]
    assert gh.requests() == ["/repos/octo/tools/issues/7"]


def test_a_login_unknown_to_the_forge_makes_no_node(gh, doc):
    for _ in range(2):
        assert doc.nodes("/ghost") == []
        assert gh.requests() == ["/users/ghost"]
    assert doc.nodes("/octo/nothing") == [] and doc.nodes("/octo/nothing") == []
    assert gh.requests() == ["/repos/octo/nothing"] * 2
    # No node was left behind by the lookups: the next listed one takes the next place.
    assert doc.values("/octo/*::::path") == ["/octo/tools", "/octo/spoon"]


def test_names_never_change_the_request(gh, doc):
    assert doc.nodes('/"a b?c&d"') == [] and doc.nodes('/octo/"x/../y"') == []
    assert doc.nodes('/octo/tools/files/src/"we ird?#.c"') == ["/octo/tools/files/src/we ird?#.c"]
    assert gh.requests() == ["/users/a%20b%3Fc%26d", "/repos/octo/x%2F..%2Fy", "/repos/octo/tools",
                             "/repos/octo/tools/contents/",
                             "/repos/octo/tools/contents/src"]
    # A name that a path would read as another resource is never sent.
    assert doc.nodes('/".."') == [] and doc.nodes('/octo/"."') == []
    assert gh.requests() == []


def test_a_listing_of_250_takes_three_pages(gh):
    d = _tolvo.open("github:octo/big")
    assert d.values("/octo/big/issues/* @| count") == [250]
    assert gh.requests() == ["/repos/octo/big", *(f"/repos/octo/big/issues?per_page=100&page={n}" for n in (1, 2, 3))]
    # Exactly 100 costs a second request that answers an empty page.
    assert d.values("/octo/big/pulls/* @| count") == [100]
    assert gh.requests() == [f"/repos/octo/big/pulls?per_page=100&page={n}" for n in (1, 2)]


def test_a_failed_third_page_is_told_and_asked_again(gh):
    gh.errors["/repos/octo/big/issues?per_page=100&page=3"] = "gh: HTTP 502: Bad Gateway"
    gh.write()
    d = _tolvo.open("github:octo/big")
    with pytest.raises(ValueError) as raised:
        d.values("/octo/big/issues/* @| count")
    assert str(raised.value) == ("refused: github: listing /repos/octo/big/issues truncated at page 3: api "
                                 "/repos/octo/big/issues?per_page=100&page=3: gh: HTTP 502: Bad Gateway")
    gh.errors.clear()
    gh.write()
    assert d.values("/octo/big/issues/* @| count") == [250]


def test_a_failed_first_page_is_told_not_shown_as_empty(gh, doc):
    gh.errors["/repos/octo/tools/releases"] = "gh: Issues are disabled (HTTP 410)"
    gh.write()
    with pytest.raises(ValueError) as raised:
        doc.nodes("/octo/tools/releases/*")
    assert str(raised.value) == ("refused: github: listing /repos/octo/tools/releases failed: api "
                                 "/repos/octo/tools/releases?per_page=100&page=1: gh: Issues are disabled (HTTP 410)")
    gh.errors.clear()
    gh.write()
    assert doc.nodes("/octo/tools/releases/*") == ["/octo/tools/releases/v1.0", "/octo/tools/releases/v2.0-rc"]


def test_a_failed_file_read_is_told_and_asked_again(gh, doc):
    doc.nodes("/octo/tools/files/src/*")
    gh.errors["/repos/octo/tools/contents/src/main.c"] = "gh: HTTP 500"
    gh.write()
    with pytest.raises(ValueError, match="^refused: github: reading /repos/octo/tools/contents/src/main.c failed: "
                                         "api /repos/octo/tools/contents/src/main.c: gh: HTTP 500$"):
        doc.values('/octo/tools/files/src/"main.c"::')
    gh.errors.clear()
    gh.write()
    assert doc.values('/octo/tools/files/src/"main.c"::') == ["int main;\n"]


def test_a_repository_target(gh):
    d = _tolvo.open("github:octo/tools")
    assert gh.requests() == ["/repos/octo/tools"]
    assert d.nodes("/*") == ["/octo/tools"]
    assert d.values("/*::::path") == ["/octo/tools"]
    # A name step from the root names a login, not the listed repository.
    assert d.nodes("/tools") == [] and gh.requests() == ["/users/tools"]
    assert d.nodes("/octo/tools") == ["/octo/tools"] and gh.requests() == []


def test_a_bare_target_lists_nothing_and_finds_users(gh):
    d = _tolvo.open("github:")
    assert gh.requests() == ["/rate_limit"]
    assert d.nodes("/*") == []
    assert d.nodes("/acme<org>") == ["/acme"]


@pytest.mark.parametrize("target,message", [
    ("github:ghost", "connecting to GitHub: gh: no such user: ghost"),
    ("github:octo/tools/extra", "connecting to GitHub: gh: no such repository: octo/tools/extra"),
])
def test_opening_failures(gh, target, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    assert str(raised.value) == message


# Only gh's own not-found answer reads as a missing owner or repository; a gh that fails otherwise says
# what it said, cut to a few hundred characters, and one ended at its limit says which limit.
@pytest.mark.parametrize("target,path,stderr,told", [
    ("github:octo", "/users/octo", "gh: Bad credentials (HTTP 401)", "gh: Bad credentials (HTTP 401)"),
    ("github:octo/tools", "/repos/octo/tools",
     "error connecting to api.github.com\ncheck your internet connection or https://githubstatus.com",
     "error connecting to api.github.com\ncheck your internet connection or https://githubstatus.com"),
    ("github:octo", "/users/octo", "gh: " + "x" * 5000, "gh: " + "x" * 296 + "\u2026 (4704 bytes left out)"),
    ("github:octo", "/users/octo", "", "exit status: 1"),
])
def test_a_failing_gh_is_no_missing_owner(gh, target, path, stderr, told):
    gh.errors[path] = stderr
    gh.write()
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    assert str(raised.value) == f"connecting to GitHub: gh: api {path}: {told}"


def test_a_gh_that_never_answers_is_no_missing_owner(gh, monkeypatch, tmp_path):
    silent = silent_client(tmp_path, monkeypatch, "TOLVO_GH")
    with pytest.raises(ValueError) as raised:
        _tolvo.open("github:octo")
    assert str(raised.value) == f"connecting to GitHub: gh: api /users/octo: {silent}: no answer within 1 s"


@pytest.mark.parametrize("stderr,told", [
    ("To get started with GitHub CLI, please run:  gh auth login",
     "To get started with GitHub CLI, please run:  gh auth login"),
    # A client that fails without a word is named by how it ended.
    ("", "exit status: 1"),
])
def test_a_failed_login_probe(gh, stderr, told):
    gh.errors["/rate_limit"] = stderr
    gh.write()
    with pytest.raises(ValueError) as raised:
        _tolvo.open("github:")
    assert str(raised.value) == f"connecting to GitHub: gh: api /rate_limit: {told} (is `gh auth login` done?)"


def test_output_that_is_no_json(gh):
    gh.routes["/rate_limit"] = {"$raw": "<html>"}
    gh.write()
    with pytest.raises(ValueError, match=r"^connecting to GitHub: gh: decoding /rate_limit: "):
        _tolvo.open("github:")


@pytest.mark.parametrize("program,message", [
    ("/nonexistent/gh", "running /nonexistent/gh: No such file or directory (os error 2)"),
    ("", "running : No such file or directory (os error 2)"),
])
def test_a_missing_program(gh, monkeypatch, program, message):
    monkeypatch.setenv("TOLVO_GH", program)
    with pytest.raises(ValueError) as raised:
        _tolvo.open("github:")
    assert str(raised.value) == f"connecting to GitHub: gh: {message} (is `gh auth login` done?)"
    with pytest.raises(ValueError) as raised:
        _tolvo.open("github:octo")
    assert str(raised.value) == f"connecting to GitHub: gh: {message}"


def test_gh_on_the_search_path_by_default(gh, monkeypatch, tmp_path):
    monkeypatch.delenv("TOLVO_GH")
    (tmp_path / "bin").mkdir()
    (tmp_path / "bin" / "gh").symlink_to(FAKES / "fake_gh")
    monkeypatch.setenv("PATH", f"{tmp_path / 'bin'}:/usr/bin:/bin")
    assert _tolvo.open("github:octo").nodes("/*") == ["/octo"]
