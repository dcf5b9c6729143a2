"""Google Sheets spreadsheets as tables of the relational engine, against the loopback fake
tests/fakes/gsheet_rest.py."""
import json
import pathlib
import subprocess
import sys
import urllib.request

import pytest

import _tolvo

FAKE = pathlib.Path(__file__).resolve().parents[1] / "fakes" / "gsheet_rest.py"


class Fake:
    def __init__(self):
        self.process = subprocess.Popen([sys.executable, str(FAKE)], stdout=subprocess.PIPE, text=True)
        self.host = "127.0.0.1:" + self.process.stdout.readline().strip()

    def log(self):
        with urllib.request.urlopen("http://%s/_log" % self.host) as answer:
            return json.load(answer)

    def stop(self):
        self.process.terminate()
        self.process.wait()


@pytest.fixture(scope="module")
def fake():
    server = Fake()
    yield server
    server.stop()


@pytest.fixture(autouse=True)
def environment(monkeypatch, fake):
    monkeypatch.setenv("TOLVO_GSHEET_TEST_HOST", fake.host)
    monkeypatch.delenv("TOLVO_GCP_TOKEN", raising=False)
    monkeypatch.delenv("TOLVO_GSHEET_KEY", raising=False)


@pytest.fixture(scope="module")
def book(fake):
    with pytest.MonkeyPatch.context() as patch:
        patch.setenv("TOLVO_GSHEET_TEST_HOST", fake.host)
        patch.delenv("TOLVO_GCP_TOKEN", raising=False)
        patch.delenv("TOLVO_GSHEET_KEY", raising=False)
        return _tolvo.open("gsheet://book")


@pytest.mark.parametrize("query, expected", [
    # A sheet list element without a title is skipped; the title "Q1" is a sheet, not a cell.
    ("/*", ["/People", "/Q1", "/Zoë x"]),
    # Rows are named by their position in the sheet, the header being row 1.
    ("/People/*", ["/People/2", "/People/3", "/People/4", "/People/5"]),
    # Trimmed texts, JSON texts of other values (2.5 stays 2.5), "c" and the position for an
    # empty or repeated name, and past a generated name that is taken.
    ("/People/2/*", ["/People/2/Name", "/People/2/c2", "/People/2/c3", "/People/2/2024", "/People/2/c7",
                     "/People/2/c9", "/People/2/c9_"]),
    ("/People/3/*", []),
    ("/People/4/*", ["/People/4/Name"]),
    ('/"Zoë x"/*', []),
    ('/Q1/*[::k = "b"]', ["/Q1/3"]),
])
def test_tree(book, query, expected):
    assert book.nodes(query) == expected


@pytest.mark.parametrize("query, expected", [
    ("/People/2::Name", ["Ann"]),
    ("/People/2::c2", [3]),
    ("/People/2::c3", [3.5]),
    # Texts stay texts, the empty text is null, and cells past the header are dropped.
    ("/People/2::2024", ["007"]),
    ("/People/2::true", [None]),
    ("/People/2::c7", ['[1,"a"]']),
    ("/People/2::c9", ['{"k":1}']),
    ("/People/2::c9_", [9223372036854775808.0]),
    ("/People::::columns", [["Name", "c2", "c3", "2024", "true", "2.5", "c7", "c9", "c9_"]]),
    ('/"Zoë x"::::columns', [[]]),
    ("/People/5::::rowid", [5]),
    ("/People/2::::rowid", [2]),
    ("/People/4::Name", ["Bob"]),
    ('/Q1/*[::k = "b"]::v', [-2]),
    # A cell written "-0" is an integer.
    ('/Q1/*[::k = "z"]::v', [0]),
    ("/Q1/*::v @| sum", [-1]),
])
def test_values(book, query, expected):
    got = book.values(query)
    assert got == expected
    assert [type(v) for v in got] == [type(v) for v in expected]


def test_every_sheet_is_read_at_open_by_its_quoted_title(fake):
    before = len(fake.log())
    doc = _tolvo.open("gsheet://book")
    assert [path for path, _ in fake.log()[before:]] == [
        "/v4/spreadsheets/book?fields=sheets.properties.title",
        "/v4/spreadsheets/book/values/%27People%27?valueRenderOption=UNFORMATTED_VALUE",
        "/v4/spreadsheets/book/values/%27Q1%27?valueRenderOption=UNFORMATTED_VALUE",
        "/v4/spreadsheets/book/values/%27Zo%C3%AB%20x%27?valueRenderOption=UNFORMATTED_VALUE",
    ]
    assert doc.values("/Q1/*::k") == ["a", "b", "z"]
    assert len(fake.log()) == before + 4


@pytest.mark.parametrize("target, key, token, query, authorization", [
    ("gsheet://book?key=K1&key=K2", None, None, "&key=K1", None),
    ("gsheet://book?x=1", "ENVKEY", None, "&key=ENVKEY", None),
    # An empty key is a key: the variable is not read.
    ("gsheet://book?key=", "ENVKEY", None, "&key=", None),
    # The token is trimmed, as for every Google store.
    ("gsheet://book?key=K", None, "  tok\n", "&key=K", "Bearer tok"),
    ("gsheet://book", None, "", "", None),
])
def test_credentials(fake, monkeypatch, target, key, token, query, authorization):
    if key is not None:
        monkeypatch.setenv("TOLVO_GSHEET_KEY", key)
    if token is not None:
        monkeypatch.setenv("TOLVO_GCP_TOKEN", token)
    before = len(fake.log())
    _tolvo.open(target)
    asked = fake.log()[before:]
    assert asked[0] == ["/v4/spreadsheets/book?fields=sheets.properties.title" + query, authorization]
    assert all(path.endswith(query) and header == authorization for path, header in asked)


def test_a_token_with_a_control_character_is_refused(monkeypatch):
    monkeypatch.setenv("TOLVO_GCP_TOKEN", "tok\x07en")
    with pytest.raises(ValueError) as raised:
        _tolvo.open("gsheet://book")
    assert str(raised.value) == "connecting to Google Sheets: gsheet: TOLVO_GCP_TOKEN holds a control character"


@pytest.mark.parametrize("target, message", [
    ("gsheet://errbook", "gsheet: Requested entity was not found."),
    ("gsheet://denied?key=SEKRET",
     "gsheet: http://{host}/v4/spreadsheets/denied?fields=sheets.properties.title&key=REDACTED: status code 403"),
    ("gsheet://brokenbook",
     "gsheet: http://{host}/v4/spreadsheets/brokenbook/values/%27Q1%27?valueRenderOption=UNFORMATTED_VALUE: "
     "status code 500"),
    ("gsheet://", "gsheet target: gsheet:// (expected gsheet://SPREADSHEET_ID[?key=APIKEY])"),
    ("gsheet://?key=SEKRET", "gsheet target: gsheet://?key=*** (expected gsheet://SPREADSHEET_ID[?key=APIKEY])"),
    ("gsheet://..", "gsheet: a spreadsheet id may not be \".\" or \"..\""),
])
def test_failed_opens(fake, target, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    assert str(raised.value) == "connecting to Google Sheets: " + message.format(host=fake.host)


def test_only_a_local_peer_takes_the_service_place(monkeypatch):
    monkeypatch.setenv("TOLVO_GSHEET_TEST_HOST", "sheets.example:443")
    with pytest.raises(ValueError) as raised:
        _tolvo.open("gsheet://book")
    assert str(raised.value).startswith("connecting to Google Sheets: gsheet: TOLVO_GSHEET_TEST_HOST: ")
