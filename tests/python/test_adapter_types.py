"""What each kind of source answers about references, seen from the queries that depend on it: a
source that declares no references refuses '-->' (and '<--') with the hint to match by value, and
a source that does not open to the walk refuses a '<--' over the whole arbor with the hint to give
the arrow a scope. One row per kind of source that opens here without a remote service of its own;
the log and mail rows run against the stand-ins the log and mail tests use."""
import json
import pathlib
import sqlite3
import subprocess
import sys
import zipfile

import pytest

import _tolvo
import djvu_kit
import git_kit
import mail_kit
import officegen
from test_ofd import content, ofd, text

FIXTURES = pathlib.Path(__file__).resolve().parents[1] / "fixtures"
FAKES = pathlib.Path(__file__).resolve().parents[1] / "fakes"

NO_REFERENCES = "resolution follows references, and this source defines none"
NOT_WALKED = "this source does not open to the walk"


def outcome(doc, query):
    """'no references', 'not walked', or 'answered' for any other result or error."""
    try:
        doc.nodes(query)
    except ValueError as error:
        if NO_REFERENCES in str(error):
            return "no references"
        if NOT_WALKED in str(error):
            return "not walked"
    return "answered"


class Server:
    """A stand-in HTTP service of tests/fakes in a child process, on the port it prints."""

    def __init__(self, script, fixture, *args):
        self.process = subprocess.Popen([sys.executable, str(FAKES / script), str(fixture), *args],
                                        stdout=subprocess.PIPE, text=True, cwd=str(FAKES))
        self.endpoint = "http://127.0.0.1:%d" % int(self.process.stdout.readline())

    def stop(self):
        self.process.kill()
        self.process.wait()


AWS_KEY = ("AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY")
AWS_TEMPORARY = ("ASIAEXAMPLE", "temporary-secret", "session-token")
LOG_KEYS = ("dd-api-key", "dd-app-key", "bearer-token")


@pytest.fixture(scope="module")
def cloudwatch(tmp_path_factory):
    path = tmp_path_factory.mktemp("cwl") / "fixture.json"
    path.write_text(json.dumps({"group_page": 2, "groups": {"g": [{"timestamp": 0, "eventId": "a",
                                                                   "message": "m"}]}}))
    server = Server("cloudwatch_http.py", path, "%s:%s" % AWS_KEY, "%s:%s:%s" % AWS_TEMPORARY)
    yield server
    server.stop()


@pytest.fixture(scope="module")
def log_services(tmp_path_factory):
    path = tmp_path_factory.mktemp("logs") / "fixture.json"
    event = {"id": "a", "attributes": {"timestamp": "2024-05-01T12:00:00Z", "message": "m"}}
    azure = {"tables": [{"name": "PrimaryResult", "columns": [{"name": "TimeGenerated", "type": "datetime"}],
                         "rows": [["2024-05-01T12:00:00Z"]]}]}
    path.write_text(json.dumps({
        "datadog": [event],
        "cloudflare": {"Z1": json.dumps({"RayID": "r", "EdgeStartTimestamp": "2024-05-31T23:00:02Z"}) + "\n"},
        "azure": {"ws1": {"AppRequests": azure}},
    }))
    server = Server("log_services_http.py", path, *LOG_KEYS)
    yield server
    server.stop()


@pytest.fixture(scope="module")
def dovecot():
    server = mail_kit.Dovecot()
    yield server
    server.stop()


@pytest.fixture
def env(monkeypatch, tmp_path):
    monkeypatch.chdir(tmp_path)
    for name in ("AWS_SESSION_TOKEN", "AWS_PROFILE", "AWS_REGION", "AWS_DEFAULT_REGION", "DD_SITE",
                 "TOLVO_HTTP_TIMEOUT"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("HOME", str(tmp_path))
    monkeypatch.setenv("AWS_ACCESS_KEY_ID", AWS_KEY[0])
    monkeypatch.setenv("AWS_SECRET_ACCESS_KEY", AWS_KEY[1])
    monkeypatch.setenv("DD_API_KEY", LOG_KEYS[0])
    monkeypatch.setenv("DD_APP_KEY", LOG_KEYS[1])
    monkeypatch.setenv("CLOUDFLARE_API_TOKEN", LOG_KEYS[2])
    monkeypatch.setenv("AZURE_LOG_TOKEN", LOG_KEYS[2])
    return monkeypatch


def write(name, content):
    path = pathlib.Path(name)
    path.parent.mkdir(parents=True, exist_ok=True)
    if isinstance(content, bytes):
        path.write_bytes(content)
    else:
        path.write_text(content)
    return name


def zip_file(name):
    with zipfile.ZipFile(name, "w") as archive:
        archive.writestr("a.json", '{"id": 1}')
    return name


def sqlite_file(name):
    connection = sqlite3.connect(name)
    connection.execute("create table t (id integer primary key, v text)")
    connection.execute("insert into t values (1, 'a')")
    connection.commit()
    connection.close()
    return name


def gcl(request, env):
    rules = pathlib.Path("rules.json")
    rules.write_text(json.dumps([{"args": ["logging", "read"], "stdout": json.dumps(
        [{"timestamp": "2024-05-01T12:00:00Z", "textPayload": "m"}])}]))
    env.setenv("PROGRAM_FAKE_LOG", str(pathlib.Path("argv.log").resolve()))
    env.setenv("PROGRAM_FAKE_RULES", str(rules.resolve()))
    env.setenv("TOLVO_GCLOUD", str(FAKES / "program_fake.py"))
    return _tolvo.open("gcl:p?limit=10")


def imap(request, env):
    server = request.getfixturevalue("dovecot")
    env.setenv("TOLVO_IMAP_USER", server.USER)
    env.setenv("TOLVO_IMAP_PASS", server.PASSWORD)
    return _tolvo.open("imap://127.0.0.1:%d/INBOX" % server.port)


def git(request, env):
    repo = git_kit.Repo(pathlib.Path("repo").resolve(), pathlib.Path(".").resolve())
    repo.commit("first", "2024-01-01T00:00:00+00:00", files={"a.txt": "a\n"})
    return _tolvo.open("git:" + repo.path)


def djvu(request, env):
    return _tolvo.open("text:" + str(djvu_kit.djvu_document(pathlib.Path("djvu").resolve())))


def ofd_text(request, env):
    write("d.ofd", officegen.package(ofd([content(text("10 20 20 5", "line", 0, 4))])))
    return _tolvo.open("text:d.ofd")


def served(name):
    def opener(request, env):
        fake = request.getfixturevalue("cloudwatch" if name == "cwl" else "log_services")
        return _tolvo.open({
            "cwl": "cwl:g?limit=10&endpoint=%s/",
            "ddl": "ddl:?since=2024-05-01T00:00:00Z&until=2024-05-02T00:00:00Z&endpoint=%s/",
            "cfl": "cfl:Z1?since=2024-05-31T00:00:00Z&until=2024-06-01T00:00:00Z&endpoint=%s//",
            "azl": "azl:ws1?table=AppRequests&since=2024-05-01T00:00:00Z&until=2024-05-02T00:00:00Z&endpoint=%s/",
        }[name] % fake.endpoint)
    return opener


def loads(text, form):
    return lambda request, env: _tolvo.loads(text, form)


def opens(make, **options):
    return lambda request, env: _tolvo.open(make(), **options)


# label, opener, whether the source declares references, whether it opens to the walk, and whether it
# answers a '<--' over the whole arbor from referrers of its own (then the walk is never asked).
TYPES = [
    ("json", loads('{"a": {"id": 1}}', "json"), True, True, False),
    ("csv", loads("a,b\n1,2\n", "csv"), False, True, False),
    ("xml", loads("<a><b/></a>", "xml"), True, True, False),
    ("html", loads("<p>x</p>", "html"), True, True, False),
    ("text model", loads("# Head\n\nText.\n", "markdown"), True, True, False),
    ("code model", loads("def f():\n    g()\n", "code-python"), False, True, False),
    ("syntax tree", opens(lambda: write("f.py", "def f():\n    g()\n")), False, True, False),
    ("files", opens(lambda: write("d/a.txt", "a") and "d", no_graft=True), False, False, False),
    ("archive", opens(lambda: zip_file("a.zip"), no_graft=True), False, True, False),
    ("composed archive", opens(lambda: zip_file("a.zip")), True, True, False),
    ("sqlite", opens(lambda: sqlite_file("db.sqlite"), no_graft=True), True, False, False),
    ("cbor", opens(lambda: write("a.cbor", bytes([0xA1, 0x61, 0x61, 0x01]))), False, True, False),
    ("lusp", opens(lambda: write("a.lusp", ".!lusp\n(/a)\nx=1\n()\n")), False, True, False),
    ("pdf objects", lambda request, env: _tolvo.open(str(FIXTURES / "pdf" / "objects.pdf")), False, True, False),
    ("pdf text", lambda request, env: _tolvo.open("text:" + str(FIXTURES / "pdf" / "objects.pdf")),
     False, False, False),
    ("djvu text", djvu, False, False, False),
    ("ofd text", ofd_text, False, False, False),
    ("query tree", opens(lambda: write("q.tolvo", "/a/b | count\n")), True, False, False),
    ("maildir", lambda request, env: _tolvo.open("mail:" + str(mail_kit.write_maildir(pathlib.Path("m")))),
     True, True, True),
    ("git", git, True, False, False),
    ("imap", imap, False, False, False),
    ("cloud logging", gcl, False, False, False),
    ("cloudwatch", served("cwl"), False, False, False),
    ("datadog", served("ddl"), False, False, False),
    ("cloudflare", served("cfl"), False, False, False),
    ("azure", served("azl"), False, False, False),
]


@pytest.mark.parametrize("label, opener, declares, walks, own_referrers", TYPES, ids=[row[0] for row in TYPES])
def test_reference_answers_of_each_kind_of_source(request, env, label, opener, declares, walks, own_referrers):
    doc = opener(request, env)
    assert outcome(doc, "^-->") == ("answered" if declares else "no references")
    if own_referrers:
        expected = "answered"
    elif not walks:
        expected = "not walked"
    else:
        expected = "answered" if declares else "no references"
    assert outcome(doc, "^<--") == expected


def test_a_code_model_points_to_matching_by_value():
    with pytest.raises(ValueError) as raised:
        _tolvo.loads("def f():\n    g()\n", "code-python").nodes("/*-->")
    assert str(raised.value).startswith("refused: " + NO_REFERENCES + " (no keys, no reference properties): "
                                        "match by value instead")
