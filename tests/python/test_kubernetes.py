"""Kubernetes clusters as trees, through the real kubectl against a fake API server on 127.0.0.1
(tests/fakes/k8s_api.py), with a kubeconfig the fixture writes. TOLVO_KUBECTL names a wrapper
that logs its argument vector and runs kubectl."""

import datetime
import json
import os
import pathlib
import shutil
import subprocess
import sys
import time

import pytest

import _tolvo

FAKE = pathlib.Path(__file__).parent.parent / "fakes" / "k8s_api.py"
CONTEXTS = ("fake", "-dash", "empty", "down", "odd", "dots")
AT = datetime.datetime(2024, 5, 1, 10, 0, tzinfo=datetime.timezone.utc)


class Cluster:
    def __init__(self, root):
        self.root = root
        self.requests = root / "requests.log"
        self.argv = root / "argv.log"

    def clear(self):
        for log in (self.requests, self.argv):
            log.write_text("")

    def paths(self, context="fake"):
        lines = self.requests.read_text().splitlines()
        return [line.split(" ", 1)[1] for line in lines if line.split(" ", 1)[0] == context
                and not line.split(" ", 1)[1].startswith("/version")]

    def argvs(self):
        return self.argv.read_text().splitlines()


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    root = tmp_path_factory.mktemp("k8s")
    ports_file = root / "ports.json"
    fake = subprocess.Popen([sys.executable, str(FAKE), str(ports_file), str(root / "requests.log"), *CONTEXTS])
    saved = {name: os.environ.get(name) for name in ("KUBECONFIG", "KUBECACHEDIR", "TOLVO_KUBECTL")}
    try:
        deadline = time.monotonic() + 10
        while not ports_file.exists():
            assert fake.poll() is None and time.monotonic() < deadline, "the fake API server did not start"
            time.sleep(0.05)
        ports = json.loads(ports_file.read_text())
        config = {
            "apiVersion": "v1", "kind": "Config", "current-context": "fake",
            "clusters": [{"name": c, "cluster": {"server": f"http://127.0.0.1:{ports[c]}"}} for c in CONTEXTS],
            "contexts": [{"name": c, "context": {"cluster": c, "user": "nobody"}} for c in CONTEXTS],
            "users": [{"name": "nobody", "user": {}}],
        }
        (root / "kubeconfig").write_text(json.dumps(config))
        wrapper = root / "kubectl"
        wrapper.write_text(f'#!/bin/sh\nprintf "%s\\n" "$*" >> {root / "argv.log"}\nexec {shutil.which("kubectl")} "$@"\n')
        wrapper.chmod(0o755)
        os.environ.update(KUBECONFIG=str(root / "kubeconfig"), KUBECACHEDIR=str(root / "cache"),
                          TOLVO_KUBECTL=str(wrapper))
        cluster = Cluster(root)
        cluster.clear()
        yield cluster
    finally:
        for name, value in saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        fake.terminate()
        fake.wait()


@pytest.fixture(scope="module")
def k8s(cluster):
    return _tolvo.open("k8s:")


def refusal(target):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    return str(raised.value)


def test_opening_discovers_every_listable_resource_once(cluster):
    cluster.clear()
    doc = _tolvo.open("k8s:")
    assert doc.nodes("/*") == ["/configmaps", "/deployments", "/events", "/events.events.k8s.io", "/namespaces",
                               "/nodes", "/pods", "/replicasets", "/secrets"]
    assert cluster.paths() == ["/api/v1", "/apis", "/apis/apps/v1", "/apis/events.k8s.io/v1", "/apis/broken/v1"]
    assert all(line.startswith("get --raw /") for line in cluster.argvs())


@pytest.mark.parametrize("query, expected", [
    ("/pods/*", ["/pods/web-1", "/pods/db-1"]),
    ("/namespaces/default/*", ["/namespaces/default/kind", "/namespaces/default/metadata",
                               "/namespaces/default/configmaps", "/namespaces/default/deployments",
                               "/namespaces/default/events", "/namespaces/default/events.events.k8s.io",
                               "/namespaces/default/pods", "/namespaces/default/replicasets",
                               "/namespaces/default/secrets"]),
    ("/namespaces/default/pods/*", ["/namespaces/default/pods/web-1"]),
    ("/pods/web-1/spec/containers/*/image", ["/pods/web-1/spec/containers/0/image"]),
    ("/pods/web-1/notes/*<number>", ["/pods/web-1/notes/big", "/pods/web-1/notes/neg", "/pods/web-1/notes/ratio"]),
    ("/pods/web-1/notes/*<instant>", ["/pods/web-1/notes/at"]),
    ("/pods/web-1/notes/*<string>", ["/pods/web-1/notes/day", "/pods/web-1/notes/date", "/pods/web-1/notes/word",
                                     "/pods/web-1/notes/empty"]),
    ("/pods/web-1/notes/*<null>", ["/pods/web-1/notes/none"]),
    ("/pods/web-1/notes/*<boolean>", ["/pods/web-1/notes/yes"]),
    ("/pods/web-1/*<map>", ["/pods/web-1/metadata", "/pods/web-1/spec", "/pods/web-1/status", "/pods/web-1/notes"]),
    ("/pods/web-1/spec/*<array>", ["/pods/web-1/spec/containers"]),
    ("/pods/*<Pod>", ["/pods/web-1", "/pods/db-1"]),
    ("/*<resource>", ["/configmaps", "/deployments", "/events", "/events.events.k8s.io", "/namespaces", "/nodes",
                      "/pods", "/replicasets", "/secrets"]),
])
def test_tree(k8s, query, expected):
    assert k8s.nodes(query) == expected


@pytest.mark.parametrize("query, expected", [
    ("/pods/web-1::phase", ["Running"]),
    ("/pods/web-1::kind", ["Pod"]),
    ("/pods/web-1::owner", ["ReplicaSet/web-7d9f"]),
    ("/pods/web-1::node", ["node-1"]),
    ("/pods/web-1::namespace", ["default"]),
    ("/pods/web-1::app", ["web"]),
    ("/pods/web-1::n", [None]),
    ("/pods/web-1::created", [AT]),
    ("/pods/web-1::::n-fields", [4]),
    ("/pods/web-1/notes/day::", ["Tuesday"]),
    ("/pods/web-1/notes/date::", ["2024-05-01"]),
    ("/pods/web-1/notes/at::", [AT]),
    ("/pods/web-1/notes/big::", [18446744073709551615.0]),
    ("/pods/web-1/notes/neg::", [-5]),
    ("/pods/web-1/notes/empty::", [""]),
    ("/pods/web-1/notes/word::::length", [5]),
    ("/pods/web-1/spec/containers::::length", [1]),
    ("/pods/web-1/notes::::length", [10]),
    ("/pods/web-1/spec/containers/0/image::::path", ["/pods/web-1/spec/containers/0/image"]),
    ("/pods/db-1::kind", ["Pod"]),
])
def test_values(k8s, query, expected):
    assert k8s.values(query) == expected


@pytest.mark.parametrize("query, expected", [
    ("/secrets/creds/data/password::", ["<redacted 7 bytes>"]),
    ("/secrets/creds/data/token::", ["<redacted 40 bytes>"]),
    ("/secrets/creds/stringData/plain::", ["<redacted 7 bytes>"]),
    ('/secrets/creds/metadata/annotations/"kubectl.kubernetes.io/last-applied-configuration"::',
     ["<redacted 36 bytes>"]),
    ("/secrets/creds/metadata/annotations/note::", ["kept"]),
    ("/secrets/creds/type::", ["Opaque"]),
])
def test_secret_values_are_redacted(k8s, query, expected):
    assert k8s.values(query) == expected


def test_no_secret_value_shows_anywhere(k8s):
    shown = json.dumps(k8s.values("/secrets//*::"), default=str)
    for secret in ("hunter2", "aHVudGVy", "s3cret!", "eHh4"):
        assert secret not in shown


def test_a_forbidden_listing_fails_the_run_and_is_asked_again(cluster, k8s):
    cluster.clear()
    message = ('refused: kubernetes: listing /api/v1/configmaps: kubectl: get --raw /api/v1/configmaps: Error from server '
               '(Forbidden): configmaps is forbidden: User "nobody" cannot list resource "configmaps"')
    for _ in range(2):
        with pytest.raises(ValueError) as raised:
            k8s.nodes("/configmaps/*")
        assert str(raised.value) == message
    assert cluster.paths() == ["/api/v1/configmaps", "/api/v1/configmaps"]


@pytest.mark.parametrize("query, expected, requests", [
    # Owners by their kinds (an unknown kind and a reference without a name give none), then the node.
    ("/pods/web-1->*", ["/replicasets/web-7d9f", "/deployments/web", "/nodes/node-1"],
     ["/api/v1/pods", "/apis/apps/v1/namespaces/default/replicasets/web-7d9f",
      "/apis/apps/v1/namespaces/default/deployments/web", "/api/v1/nodes/node-1"]),
    # Read under the resource node of its namespace when there is one.
    ("/namespaces/default/pods/web-1->owner", ["/namespaces/default/replicasets/web-7d9f",
                                               "/namespaces/default/deployments/web"],
     ["/api/v1/namespaces", "/api/v1/namespaces/default/pods",
      "/apis/apps/v1/namespaces/default/replicasets/web-7d9f", "/apis/apps/v1/namespaces/default/deployments/web",
      "/api/v1/nodes/node-1"]),
    ("/pods/web-1::node-->", ["/nodes/node-1"], ["/api/v1/pods", "/api/v1/nodes/node-1"]),
    ("/pods/web-1::owner-->", ["/replicasets/web-7d9f"],
     ["/api/v1/pods", "/apis/apps/v1/namespaces/default/replicasets/web-7d9f"]),
    ("/pods/web-1::namespace-->", ["/namespaces/default"], ["/api/v1/pods", "/api/v1/namespaces/default"]),
    ("/pods/web-1::phase-->", [], ["/api/v1/pods"]),
])
def test_links_and_references_read_each_object_once(cluster, query, expected, requests):
    doc = _tolvo.open("k8s:")
    cluster.clear()
    assert doc.nodes(query) == expected
    assert doc.nodes(query) == expected
    assert cluster.paths() == requests


def test_a_listed_object_is_linked_without_a_request(cluster):
    doc = _tolvo.open("k8s:")
    assert doc.nodes("/nodes/*") == ["/nodes/node-1"]
    cluster.clear()
    assert doc.nodes("/pods/web-1->node") == ["/nodes/node-1"]
    assert cluster.paths() == ["/api/v1/pods", "/apis/apps/v1/namespaces/default/replicasets/web-7d9f",
                               "/apis/apps/v1/namespaces/default/deployments/web"]


def test_a_failed_link_read_fails_the_run(k8s):
    with pytest.raises(ValueError) as raised:
        k8s.nodes("/pods/db-1->node")
    assert str(raised.value) == (
        "refused: kubernetes: reading /api/v1/nodes/node-2: kubectl: get --raw /api/v1/nodes/node-2: Error from server "
        "(NotFound): the server could not find the requested resource (/api/v1/nodes/node-2)")


@pytest.mark.parametrize("target, context, argument", [
    ("k8s:", "fake", None),
    ("kubernetes:fake", "fake", "--context=fake"),
    # One word: a context that begins with "-" cannot read as an option of kubectl.
    ("k8s:-dash", "-dash", "--context=-dash"),
])
def test_the_context_reaches_kubectl_as_one_word(cluster, target, context, argument):
    cluster.clear()
    assert _tolvo.open(target).nodes("/nodes/*") == ["/nodes/node-1"]
    assert cluster.paths(context)[-1] == "/api/v1/nodes"
    assert cluster.argvs()[0] == (f"{argument} get --raw /api/v1" if argument else "get --raw /api/v1")


def test_names_are_percent_encoded_as_path_segments(cluster):
    cluster.clear()
    assert _tolvo.open("k8s:odd").nodes("/namespaces/*/pods/*") == []
    assert "--context=odd get --raw /api/v1/namespaces/a%3Fb%2Fc/pods" in cluster.argvs()


@pytest.mark.parametrize("query, message", [
    ("/namespaces/*/pods/*", 'kubernetes: listing pods: namespace ".." cannot name a path segment'),
    ("/pods/owned->owner", 'kubernetes: reading deployments ".." cannot name a path segment'),
    ("/pods/placed->node", 'kubernetes: reading nodes "." cannot name a path segment'),
])
def test_dot_names_from_the_server_are_refused(cluster, query, message):
    doc = _tolvo.open("k8s:dots")
    cluster.clear()
    with pytest.raises(ValueError) as raised:
        doc.nodes(query)
    assert str(raised.value) == "refused: " + message
    assert not any("/." in path for path in cluster.paths("dots")), cluster.paths("dots")


@pytest.mark.parametrize("target, environment, message", [
    ("k8s:down", None, "kubectl: get --raw /api/v1: Error from server (ServiceUnavailable): the cluster is down"),
    ("k8s:empty", None, "kubectl: discovery returned no listable resources"),
    ("k8s:", "/nonexistent/kubectl", "kubectl: running /nonexistent/kubectl: No such file or directory (os error 2)"),
])
def test_opening_failures(cluster, monkeypatch, target, environment, message):
    if environment is not None:
        monkeypatch.setenv("TOLVO_KUBECTL", environment)
    assert refusal(target) == "connecting to Kubernetes: " + message


def test_a_program_name_that_is_no_utf8_is_not_used(cluster):
    saved = os.environb[b"TOLVO_KUBECTL"]
    os.environb[b"TOLVO_KUBECTL"] = b"/opt/\xff/kubectl"
    try:
        cluster.clear()
        assert _tolvo.open("k8s:").nodes("/nodes/*") == ["/nodes/node-1"]
    finally:
        os.environb[b"TOLVO_KUBECTL"] = saved
    # kubectl from the search path answered, not the wrapper.
    assert cluster.paths()[-1] == "/api/v1/nodes"
    assert cluster.argvs() == []
