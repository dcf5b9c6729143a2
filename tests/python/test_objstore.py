"""Buckets as trees: Google Cloud Storage (our fake), S3 (s3rver) and Azure Blob Storage
(azurite), each on 127.0.0.1."""

import base64
import os
import pathlib
import stat
import sys
import threading

import pytest

import _tolvo

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "fakes"))
import storage_fakes  # noqa: E402

PNG = b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR"

# One tree, put in each service: a prefix logs/2024 with an object and a sub-prefix,
# an object and a prefix both named b, a key without "/", keys that need encoding, an
# image, a text with a byte-order mark.
OBJECTS = {
    # (s3rver lists no common prefix for a folder that holds only folders)
    "logs/readme.txt": b"r",
    "logs/2024/a.json": b'{"x": 1}',
    "logs/2024/x/b.csv": b"k,v\n1,2\n",
    "logs/2024/x/c.txt": b"cee",
    "top.txt": b"top",
    "a/b": b"object b",
    "a/b/c.txt": b"under b",
    "img/dot.png": PNG,
    "bom.txt": "\ufeffhi".encode("utf-8"),
    "sp ace/caf\u00e9.txt": "caf\u00e9".encode("utf-8"),
}
# Only in the GCS fake: a listed object it does not serve, a prefix whose first listing fails.
TROUBLE = {"ghost/gone.txt": b"x", "flaky/here.txt": b"y"}
FAKE_AWS_KEYS = {"AKIDFAKE": "fake/secret+key"}
TOKEN = "tok-123"


@pytest.fixture(scope="session", autouse=True)
def loopback_without_proxy():
    saved = {k: os.environ.get(k) for k in ("no_proxy", "NO_PROXY")}
    os.environ["no_proxy"] = os.environ["NO_PROXY"] = "127.0.0.1,localhost"
    yield
    for key, value in saved.items():
        if value is None:
            os.environ.pop(key, None)
        else:
            os.environ[key] = value


@pytest.fixture(autouse=True)
def no_ambient_credentials(monkeypatch, tmp_path):
    for name in ("AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN", "AWS_PROFILE", "AWS_REGION",
                 "AWS_DEFAULT_REGION", "AZURE_STORAGE_KEY", "TOLVO_GCP_TOKEN", "TOLVO_HTTP_TIMEOUT"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("HOME", str(tmp_path))


@pytest.fixture(scope="session")
def gcs(tmp_path_factory):
    spec = {"token": TOKEN, "aws_keys": FAKE_AWS_KEYS, "buckets": {
        "demo": {k: {"base64": base64.b64encode(v).decode()} for k, v in OBJECTS.items()},
        "trouble": {k: {"base64": base64.b64encode(v).decode()} for k, v in TROUBLE.items()},
        "many": {"k%04d" % i: "v" for i in range(7)}}}
    fake = storage_fakes.BucketFake(spec, tmp_path_factory.mktemp("gcs"))
    yield fake
    fake.stop()


@pytest.fixture(scope="session")
def gcs_open(tmp_path_factory):
    """A second GCS fake that asks for no token, with the hostile buckets."""
    fake = storage_fakes.BucketFake({"token": None, "buckets": {"second-fails": {"k": "v"}}},
                                    tmp_path_factory.mktemp("gcs2"))
    yield fake
    fake.stop()


@pytest.fixture(scope="session")
def s3(tmp_path_factory):
    many = {"big/k%04d" % i: b"x" for i in range(1001)}
    fake = storage_fakes.S3Fake(tmp_path_factory.mktemp("s3"), {"demo": OBJECTS, "many": many})
    yield fake
    fake.stop()


@pytest.fixture(scope="session")
def azure(tmp_path_factory):
    fake = storage_fakes.AzureFake(tmp_path_factory.mktemp("az"), {"demo": OBJECTS})
    yield fake
    fake.stop()


@pytest.fixture
def gcp_token(monkeypatch):
    monkeypatch.setenv("TOLVO_GCP_TOKEN", "  %s\n" % TOKEN)


@pytest.fixture
def s3_keys(monkeypatch):
    monkeypatch.setenv("AWS_ACCESS_KEY_ID", "S3RVER")
    monkeypatch.setenv("AWS_SECRET_ACCESS_KEY", "S3RVER")


@pytest.fixture
def azure_key(monkeypatch):
    monkeypatch.setenv("AZURE_STORAGE_KEY", storage_fakes.AZURITE_KEY)


def target(service, fakes, prefix=""):
    """The target of the demo bucket in one service, with its credentials asked for."""
    gcs, s3, azure = fakes
    if service == "gs":
        return "gs://demo/%s?auth=&endpoint=%s" % (prefix, gcs.endpoint)
    if service == "s3":
        return "s3://demo/%s?auth=&endpoint=%s" % (prefix, s3.endpoint)
    return "az://devstoreaccount1/demo/%s?auth=&endpoint=%s" % (prefix, azure.endpoint)


@pytest.fixture
def fakes(request, gcs, gcp_token, s3_keys, azure_key):
    # The emulators start only when a test asks for them.
    return (gcs, request.getfixturevalue("s3"), request.getfixturevalue("azure"))


SERVICES = ["gs", "s3", "az"]


@pytest.mark.parametrize("service", SERVICES)
def test_a_prefix_as_a_tree(service, fakes):
    doc = _tolvo.open(target(service, fakes, "logs/2024"))
    assert doc.format == "objstore"
    assert doc.nodes("/*") == ["/x", "/a.json"]  # prefixes first, then objects
    assert doc.nodes("/*<prefix>") == ["/x"]
    assert doc.nodes("/*<object>") == ["/a.json"]
    assert doc.nodes("/x/*") == ["/x/b.csv", "/x/c.txt"]
    assert doc.values("/a.json::") == ['{"x": 1}']
    assert doc.values("/x/c.txt::") == ["cee"]
    assert doc.values("/x/b.csv::::key") == ["logs/2024/x/b.csv"]
    assert doc.values("/x::::key") == ["logs/2024/x"]
    size = doc.values("/x/b.csv::::size")[0]
    assert (size.magnitude, size.unit) == (8, "B")
    assert doc.values("/x::::size") == [None] and doc.values("/x/b.csv::::Size") == [None]
    assert len(doc.values("/a.json::::updated")) == 1
    assert doc.values("/x::") == [None]


@pytest.mark.parametrize("service", SERVICES)
def test_a_whole_bucket(service, fakes):
    doc = _tolvo.open(target(service, fakes))
    assert sorted(doc.nodes("/*<prefix>")) == ["/a", "/img", "/logs", "/sp ace"]
    assert sorted(doc.nodes("/*<object>")) == ["/bom.txt", "/top.txt"]
    assert doc.values("^::::key") == [""]
    assert doc.nodes("^") == ["/"]
    # A prefix and an object both named b: one with children, one with content.
    assert doc.nodes("/a/*") == ["/a/b", "/a/b"]
    assert doc.nodes("/a/*<prefix>/*") == ["/a/b/c.txt"]
    assert doc.values("/a/*<object>::") == ["object b"]
    assert doc.values("/top.txt::") == ["top"]
    # A byte-order mark stays the first character; a key with a blank and a non-ASCII
    # letter is encoded on the way.
    assert doc.values("/bom.txt::") == ["\ufeffhi"]
    assert doc.values('/"sp ace"/*::') == ["caf\u00e9"]
    assert doc.nodes('/"sp ace"/*') == ["/sp ace/caf\u00e9.txt"]


@pytest.mark.parametrize("service", SERVICES)
def test_an_object_that_is_not_text_has_no_value(service, fakes):
    doc = _tolvo.open(target(service, fakes))
    assert doc.values("/img/dot.png::") == [None]
    assert doc.values("/img/dot.png::::key") == ["img/dot.png"]
    # Other objects still give their values in the same run.
    # A value search over objects of both kinds runs through.
    assert doc.nodes('/*/*<object>[:: = "object b"]') == ["/a/b"]


def test_requests_are_made_once_each(gcs, gcp_token):
    gcs.reset()
    doc = _tolvo.open("gs://demo/logs/2024?auth=&endpoint=" + gcs.endpoint)
    probe = gcs.log()
    assert probe == ["GET /storage/v1/b/demo/o?delimiter=/&prefix=logs%2F2024%2F"]
    doc.nodes("/*")
    doc.nodes("/*")
    doc.nodes("/x/*")
    doc.values("/x/b.csv::")
    doc.values("/x/b.csv::")
    doc.values("/x/b.csv/*")  # an object has no children and sends nothing
    assert doc.values("/x::") == [None] and doc.values("^::") == [None]  # prefixes have no value to fetch
    assert gcs.log()[1:] == [
        "GET /storage/v1/b/demo/o?delimiter=/&prefix=logs%2F2024%2F",
        "GET /storage/v1/b/demo/o?delimiter=/&prefix=logs%2F2024%2Fx%2F",
        "GET /storage/v1/b/demo/o/logs%2F2024%2Fx%2Fb.csv?alt=media",
    ]


def test_a_non_text_object_is_fetched_once(gcs, gcp_token):
    doc = _tolvo.open("gs://demo/img?auth=&endpoint=" + gcs.endpoint)
    assert doc.values("/dot.png::") == [None]
    gcs.reset()
    assert doc.values("/dot.png::") == [None]
    assert gcs.log() == []


def test_gcs_pages_of_two(gcs, gcp_token):
    gcs.reset()
    doc = _tolvo.open("gs://many?auth=&endpoint=" + gcs.endpoint)
    assert doc.nodes("/*") == ["/k%04d" % i for i in range(7)]
    tokens = [line.rsplit("pageToken=", 1)[-1] for line in gcs.log() if "pageToken" in line]
    assert tokens == ["2", "4", "6"] * 2  # the probe and the listing, four pages each


def test_s3_pages_past_a_thousand(s3, s3_keys):
    doc = _tolvo.open("s3://many/big?auth=&endpoint=" + s3.endpoint)
    names = doc.nodes("/*")
    assert len(names) == 1001 and names[0] == "/k0000" and names[-1] == "/k1000"
    assert "continuation-token" in s3.log()


def test_gcs_token_comes_from_the_environment_before_gcloud(gcs, monkeypatch, tmp_path):
    gcloud_log = write_fake_gcloud(tmp_path, monkeypatch, token="from-gcloud")
    monkeypatch.setenv("TOLVO_GCP_TOKEN", TOKEN)
    assert _tolvo.open("gs://demo/top.txt?auth=&endpoint=" + gcs.endpoint).format == "objstore"
    assert not gcloud_log.exists()


def write_fake_gcloud(tmp_path, monkeypatch, token):
    """A `gcloud` first on PATH that logs its arguments and prints the token."""
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    log = tmp_path / "gcloud.args"
    script = bin_dir / "gcloud"
    script.write_text('#!/bin/sh\nprintf "%%s\\n" "$@" > "%s"\n'
                      '[ "$1 $2" = "auth print-access-token" ] || exit 3\nprintf "  %s\\n"\n' % (log, token))
    script.chmod(script.stat().st_mode | stat.S_IXUSR)
    monkeypatch.setenv("PATH", "%s:%s" % (bin_dir, os.environ["PATH"]))
    return log


def test_gcloud_gives_the_token_for_the_account_given_after_dashes(gcs, monkeypatch, tmp_path):
    log = write_fake_gcloud(tmp_path, monkeypatch, token=TOKEN)
    doc = _tolvo.open("gs://demo?account=me@example.com&endpoint=" + gcs.endpoint)
    assert doc.values("/top.txt::") == ["top"]
    assert log.read_text().split("\n")[:4] == ["auth", "print-access-token", "--", "me@example.com"]


def test_no_token_sends_no_authorisation(gcs, monkeypatch, tmp_path):
    monkeypatch.setenv("PATH", str(tmp_path))  # no gcloud
    monkeypatch.setenv("TOLVO_GCP_TOKEN", "   ")
    with pytest.raises(ValueError) as raised:
        _tolvo.open("gs://demo?account=me@example.com&endpoint=" + gcs.endpoint)
    assert str(raised.value) == ("connecting to bucket: objstore: probing the bucket: %s/storage/v1/b/demo/o"
                                 "?delimiter=/&prefix=: status code 401" % gcs.endpoint)


@pytest.mark.parametrize("account", ["-x@example.com", "--impersonate-service-account=a@b.c", "me", "a b@c.d"])
def test_an_account_must_be_an_address(gcs, account):
    with pytest.raises(ValueError, match="the account option must be an e-mail address"):
        _tolvo.open("gs://demo?account=%s&endpoint=%s" % (account, gcs.endpoint))


@pytest.mark.parametrize("bad", [
    "s3://", "s3://?region=x", "az://acct", "az://acct/", "az:///c", "ftp://x",
    "s3://evil.example#/x", "s3://UPPER", "gs://b", "az://dev-store/c1234", "az://account/c_1",
])
def test_bad_targets(bad):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(bad)
    # ftp:// is no bucket scheme at all, so the dispatcher answers for it.
    if bad != "ftp://x":
        assert str(raised.value) == ("connecting to bucket: objstore target: %s (expected gs://BUCKET[/PREFIX], "
                                     "s3://BUCKET[/PREFIX], or az://ACCOUNT/CONTAINER[/PREFIX])" % bad)


@pytest.mark.parametrize("endpoint", ["http://example.com", "http://10.0.0.1:9000", "http%3A%2F%2Fh",
                                      "http://127.0.0.1@example.com"])
@pytest.mark.parametrize("scheme", ["gs://demo", "s3://demo", "az://devstoreaccount1/demo"])
def test_plain_http_off_loopback_is_refused(scheme, endpoint):
    with pytest.raises(ValueError, match="^connecting to bucket: objstore: the endpoint "):
        _tolvo.open("%s?endpoint=%s" % (scheme, endpoint))


def test_ambient_credentials_reach_an_endpoint_only_with_auth(s3, azure, s3_keys, azure_key):
    # Without `auth` the requests go unsigned: s3rver serves them, azurite refuses them.
    assert _tolvo.open("s3://demo?endpoint=" + s3.endpoint).values("/top.txt::") == ["top"]
    with pytest.raises(ValueError, match="status code 40[13]$"):
        _tolvo.open("az://devstoreaccount1/demo?endpoint=" + azure.endpoint)
    # A bare "auth" without "=" is no option.
    with pytest.raises(ValueError, match="status code 40[13]$"):
        _tolvo.open("az://devstoreaccount1/demo?auth&endpoint=" + azure.endpoint)
    assert _tolvo.open("az://devstoreaccount1/demo?auth=1&endpoint=" + azure.endpoint).values("/top.txt::") == ["top"]


def test_wrong_credentials_are_refused(s3, azure, monkeypatch):
    # s3rver checks the access key id (not the signature, which our own fake checks).
    monkeypatch.setenv("AWS_ACCESS_KEY_ID", "NOPE")
    monkeypatch.setenv("AWS_SECRET_ACCESS_KEY", "S3RVER")
    with pytest.raises(ValueError, match="^connecting to bucket: objstore: probing the bucket: .*: status code 403$"):
        _tolvo.open("s3://demo?auth=&endpoint=" + s3.endpoint)
    monkeypatch.setenv("AZURE_STORAGE_KEY", base64.b64encode(b"not the key" * 6).decode())
    with pytest.raises(ValueError) as raised:
        _tolvo.open("az://devstoreaccount1/demo?auth=&endpoint=" + azure.endpoint)
    assert str(raised.value) == (
        "connecting to bucket: objstore: probing the bucket: %s/devstoreaccount1/demo?restype=container&comp=list"
        "&delimiter=/&prefix=: status code 403" % azure.endpoint)


def test_s3_anon_sends_unsigned_requests(gcs, monkeypatch):
    monkeypatch.setenv("AWS_ACCESS_KEY_ID", "AKIDFAKE")
    monkeypatch.setenv("AWS_SECRET_ACCESS_KEY", "wrong")
    doc = _tolvo.open("s3://demo?anon=false&auth=&endpoint=" + gcs.endpoint)
    assert doc.values("/top.txt::") == ["top"]


def test_an_unreachable_object_fails_the_run(gcs, gcp_token):
    doc = _tolvo.open("gs://trouble?auth=&endpoint=" + gcs.endpoint)
    with pytest.raises(ValueError) as raised:
        doc.values("/ghost/gone.txt::")
    assert str(raised.value) == ("refused: objstore: reading ghost/gone.txt: %s/storage/v1/b/trouble/o/ghost%%2Fgone.txt"
                                 "?alt=media: status code 404" % gcs.endpoint)


def test_a_failed_listing_fails_the_run_and_lists_again_later(gcs, gcp_token):
    doc = _tolvo.open("gs://trouble?auth=&endpoint=" + gcs.endpoint)
    before = doc.nodes("/*")
    with pytest.raises(ValueError) as raised:
        doc.nodes("/flaky/*")
    assert str(raised.value) == ("refused: objstore: listing flaky: %s/storage/v1/b/trouble/o?delimiter=/&prefix=flaky%%2F"
                                 ": status code 503" % gcs.endpoint)
    assert doc.nodes("/flaky/*") == ["/flaky/here.txt"]
    assert doc.nodes("/*") == before


def test_a_failed_root_listing_names_the_empty_key(gcs_open):
    doc = _tolvo.open("gs://second-fails?endpoint=" + gcs_open.endpoint)  # the probe lists once
    with pytest.raises(ValueError) as raised:
        doc.nodes("/*")
    assert str(raised.value) == ("refused: objstore: listing : %s/storage/v1/b/second-fails/o?delimiter=/&prefix="
                                 ": status code 500" % gcs_open.endpoint)
    assert doc.nodes("/*") == ["/k"]


def test_sas_takes_the_rest_of_the_query_and_stays_out_of_messages():
    with pytest.raises(ValueError) as raised:
        _tolvo.open("az://acct1/cont?endpoint=http://127.0.0.1:1&sas=sv=2020-10-02&sp=rl&sig=SECRET%3D")
    message = str(raised.value)
    assert "SECRET" not in message and "sv=" not in message and "sp=rl" not in message
    assert message.startswith("connecting to bucket: objstore: probing the bucket: http://127.0.0.1:1/acct1/cont"
                              "?restype=container&comp=list&delimiter=/&prefix=: ")


def test_hostile_listings_end_with_a_message(gcs_open):
    base = "?endpoint=" + gcs_open.endpoint
    cases = [
        ("gs://endless-tokens", "listing: more than 10000 pages"),
        ("gs://same-token", "listing: the service repeats its page token"),
        ("gs://huge-page", "the response body exceeds 33554432 bytes"),
        ("gs://error-message", "Bucket is disabled"),
    ]
    for bucket, message in cases:
        with pytest.raises(ValueError) as raised:
            _tolvo.open(bucket + base)
        assert str(raised.value) == "connecting to bucket: objstore: probing the bucket: " + message
    with pytest.raises(ValueError, match="^connecting to bucket: objstore: probing the bucket: listing: "):
        _tolvo.open("gs://bad-json" + base)


def test_a_stalling_server_times_out(gcs_open, monkeypatch):
    # The timeout is read when a thread first makes a request, so a fresh thread reads it.
    monkeypatch.setenv("TOLVO_HTTP_TIMEOUT", "2")
    outcome = {}

    def attempt():
        try:
            _tolvo.open("gs://stalling?endpoint=" + gcs_open.endpoint)
        except ValueError as e:
            outcome["message"] = str(e)

    thread = threading.Thread(target=attempt)
    thread.start()
    thread.join(timeout=60)
    assert not thread.is_alive()
    assert outcome["message"].startswith(
        "connecting to bucket: objstore: probing the bucket: %s/storage/v1/b/stalling/o?delimiter=/&prefix=: "
        % gcs_open.endpoint), outcome


def signed_s3_target(gcs, prefix=""):
    return "s3://demo/%s?auth=&region=eu-west-1&endpoint=%s" % (prefix, gcs.endpoint)


@pytest.mark.parametrize("token", [None, "session/token+="])
def test_s3_signatures_verify(gcs, monkeypatch, token):
    monkeypatch.setenv("AWS_ACCESS_KEY_ID", "AKIDFAKE")
    monkeypatch.setenv("AWS_SECRET_ACCESS_KEY", FAKE_AWS_KEYS["AKIDFAKE"])
    if token:
        monkeypatch.setenv("AWS_SESSION_TOKEN", token)
    doc = _tolvo.open(signed_s3_target(gcs, "logs/2024"))
    assert doc.nodes("/*") == ["/x", "/a.json"]
    assert doc.values("/x/b.csv::") == ["k,v\n1,2\n"]
    assert _tolvo.open(signed_s3_target(gcs)).values('/"sp ace"/*::') == ["caf\u00e9"]


def test_s3_pages_of_two_carry_the_continuation_token(gcs, monkeypatch):
    monkeypatch.setenv("AWS_ACCESS_KEY_ID", "AKIDFAKE")
    monkeypatch.setenv("AWS_SECRET_ACCESS_KEY", FAKE_AWS_KEYS["AKIDFAKE"])
    gcs.reset()
    doc = _tolvo.open(signed_s3_target(gcs))
    assert sorted(doc.nodes("/*")) == ["/a", "/bom.txt", "/img", "/logs", "/sp ace", "/top.txt"]
    assert [line for line in gcs.log() if "continuation-token=" in line][:2] == [
        "GET /demo/?list-type=2&delimiter=/&prefix=&continuation-token=2",
        "GET /demo/?list-type=2&delimiter=/&prefix=&continuation-token=4"]


def test_a_wrong_s3_secret_is_refused(gcs, monkeypatch):
    monkeypatch.setenv("AWS_ACCESS_KEY_ID", "AKIDFAKE")
    monkeypatch.setenv("AWS_SECRET_ACCESS_KEY", "wrong")
    with pytest.raises(ValueError) as raised:
        _tolvo.open(signed_s3_target(gcs))
    assert str(raised.value) == ("connecting to bucket: objstore: probing the bucket: %s/demo/?list-type=2"
                                 "&delimiter=/&prefix=: status code 403" % gcs.endpoint)


def test_a_shared_access_signature_authorises_every_request(azure):
    sas = storage_fakes.account_sas()
    assert sas.count("&") >= 5  # several parameters, all of them needed
    doc = _tolvo.open("az://devstoreaccount1/demo/logs/2024?endpoint=%s&sas=%s" % (azure.endpoint, sas))
    assert doc.nodes("/x/*") == ["/x/b.csv", "/x/c.txt"]
    assert doc.values("/x/c.txt::") == ["cee"]
    forged = sas[:-6] + "AAAA%3D"
    with pytest.raises(ValueError) as raised:
        _tolvo.open("az://devstoreaccount1/demo?endpoint=%s&sas=%s" % (azure.endpoint, forged))
    message = str(raised.value)
    assert message == ("connecting to bucket: objstore: probing the bucket: %s/devstoreaccount1/demo"
                       "?restype=container&comp=list&delimiter=/&prefix=: status code 403" % azure.endpoint)
