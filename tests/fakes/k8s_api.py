"""A Kubernetes API server fake for the kubectl tests, run as its own process:

    python3 k8s_api.py PORT_FILE LOG_FILE CONTEXT...

It listens on 127.0.0.1 on one free port per named context (the ports written to PORT_FILE as a
JSON object from context to port), so that each cluster of the test kubeconfig is one server and a
test can see which context kubectl used, and answers GET requests with the documents below. Every
request is appended to LOG_FILE as "CONTEXT RAW-PATH"."""

import base64
import os
import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def resource(name, kind, namespaced, verbs=("get", "list", "watch")):
    return {"name": name, "kind": kind, "namespaced": namespaced, "verbs": list(verbs)}


CORE = {
    "kind": "APIResourceList",
    "groupVersion": "v1",
    "resources": [
        resource("pods", "Pod", True),
        resource("pods/log", "Pod", True, ["get"]),
        resource("bindings", "Binding", True, ["create"]),
        resource("namespaces", "Namespace", False),
        resource("nodes", "Node", False),
        resource("secrets", "Secret", True),
        resource("configmaps", "ConfigMap", True),
        resource("events", "Event", True),
    ],
}
GROUPS = {
    "kind": "APIGroupList",
    "groups": [
        {"name": "apps", "preferredVersion": {"groupVersion": "apps/v1", "version": "v1"}},
        {"name": "events.k8s.io", "preferredVersion": {"groupVersion": "events.k8s.io/v1", "version": "v1"}},
        {"name": "broken", "preferredVersion": {"groupVersion": "broken/v1", "version": "v1"}},
        {"name": "noversion"},
    ],
}
APPS = {"kind": "APIResourceList", "groupVersion": "apps/v1",
        "resources": [resource("deployments", "Deployment", True), resource("replicasets", "ReplicaSet", True)]}
EVENTS = {"kind": "APIResourceList", "groupVersion": "events.k8s.io/v1",
          "resources": [resource("events", "Event", True)]}


def meta(name, namespace=None, **more):
    out = {"name": name, "uid": "uid-" + name, "creationTimestamp": "2024-05-01T10:00:00Z"}
    if namespace is not None:
        out["namespace"] = namespace
    out.update(more)
    return out


WEB_1 = {
    "metadata": meta("web-1", "default", labels={"app": "web", "phase": "label-phase", "n": 1},
                     ownerReferences=[{"apiVersion": "apps/v1", "kind": "ReplicaSet", "name": "web-7d9f"},
                                      {"kind": "Gadget", "name": "g"},
                                      {"kind": "Deployment", "name": "web"},
                                      {"kind": "Deployment"}]),
    "spec": {"nodeName": "node-1", "containers": [{"name": "web", "image": "nginx:1.25"}]},
    "status": {"phase": "Running"},
    "notes": {"day": "Tuesday", "date": "2024-05-01", "at": "2024-05-01T10:00:00Z", "big": 18446744073709551615,
              "neg": -5, "word": "h\u00e9llo", "empty": "", "none": None, "yes": True, "ratio": 0.5},
}
DB_1 = {"kind": "Pod", "metadata": meta("db-1", "prod"), "spec": {"nodeName": "node-2"}}
NAMESPACES = [{"kind": "Namespace", "metadata": meta("default")}, {"metadata": meta("prod")}]
NODES = [{"kind": "Node", "metadata": meta("node-1")}]
SECRET = {
    "kind": "Secret",
    "metadata": meta("creds", "default", annotations={
        "kubectl.kubernetes.io/last-applied-configuration": '{"data":{"password":"aHVudGVyMg=="}}',
        "note": "kept"}),
    "type": "Opaque",
    "data": {"password": base64.b64encode(b"hunter2").decode(), "token": base64.b64encode(b"x" * 40).decode()},
    "stringData": {"plain": "s3cret!"},
}
RS = {"metadata": meta("web-7d9f", "default", ownerReferences=[{"kind": "Deployment", "name": "web"}])}
DEPLOY = {"metadata": meta("web", "default")}


def listing(*items):
    return {"kind": "List", "metadata": {}, "items": list(items) + [{"metadata": {"uid": "no-name"}}]}


def documents(context):
    docs = {
        "/version": {"major": "1", "minor": "32", "gitVersion": "v1.32.0"},
        "/api/v1": CORE, "/apis": GROUPS, "/apis/apps/v1": APPS, "/apis/events.k8s.io/v1": EVENTS,
        "/api/v1/pods": listing(WEB_1, DB_1),
        "/api/v1/namespaces/default/pods": listing(WEB_1),
        "/api/v1/namespaces/prod/pods": listing(DB_1),
        "/api/v1/namespaces": listing(*NAMESPACES),
        "/api/v1/namespaces/default": NAMESPACES[0],
        "/api/v1/nodes": listing(*NODES),
        "/api/v1/nodes/node-1": NODES[0],
        "/api/v1/secrets": listing(SECRET),
        "/api/v1/namespaces/default/secrets": listing(SECRET),
        "/api/v1/events": listing(),
        "/apis/events.k8s.io/v1/events": listing(),
        "/apis/apps/v1/replicasets": listing(RS),
        "/apis/apps/v1/namespaces/default/replicasets/web-7d9f": RS,
        "/apis/apps/v1/deployments": listing(DEPLOY),
        "/apis/apps/v1/namespaces/default/deployments/web": DEPLOY,
    }
    if context == "empty":
        return {"/version": docs["/version"],
                "/api/v1": {"groupVersion": "v1", "resources": [resource("pods/log", "Pod", True)]}}
    if context == "odd":
        docs["/api/v1/namespaces"] = listing({"kind": "Namespace", "metadata": meta("a?b/c")})
        # kubectl itself turns the %2F of the path it is given back into "/".
        docs["/api/v1/namespaces/a%3Fb/c/pods"] = listing()
    if context == "dots":
        # Names a server may send that a path would fold into another resource's.
        docs["/api/v1/namespaces"] = listing({"kind": "Namespace", "metadata": meta("..")},
                                             {"kind": "Namespace", "metadata": meta(".")})
        docs["/api/v1/pods"] = listing(
            {"kind": "Pod", "metadata": meta("owned", "default", ownerReferences=[{"kind": "Deployment", "name": ".."}])},
            {"kind": "Pod", "metadata": meta("placed", "default"), "spec": {"nodeName": "."}})
    return docs


def status(code, reason, message):
    return {"kind": "Status", "apiVersion": "v1", "status": "Failure", "message": message, "reason": reason,
            "code": code}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        context, path = self.server.context, self.path
        with open(self.server.log, "a") as log:
            log.write(f"{context} {path}\n")
        docs = documents(context)
        if context == "down" and path != "/version":
            code, body = 503, status(503, "ServiceUnavailable", "the cluster is down")
        elif path.startswith("/api/v1/configmaps"):
            code, body = 403, status(403, "Forbidden",
                                     'configmaps is forbidden: User "nobody" cannot list resource "configmaps"')
        elif path.startswith("/apis/broken"):
            code, body = 500, status(500, "InternalError", "broken group")
        elif path.split("?")[0] in docs:
            code, body = 200, docs[path.split("?")[0]]
        else:
            code, body = 404, status(404, "NotFound", f"the server could not find the requested resource ({path})")
        data = json.dumps(body).encode()
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def main():
    port_file, log_file, contexts = sys.argv[1], sys.argv[2], sys.argv[3:]
    servers = {}
    for context in contexts:
        server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        server.log, server.context = log_file, context
        servers[context] = server
    with open(port_file + ".tmp", "w") as f:
        json.dump({context: server.server_address[1] for context, server in servers.items()}, f)
    os.replace(port_file + ".tmp", port_file)
    threads = [threading.Thread(target=server.serve_forever, daemon=True) for server in servers.values()]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


if __name__ == "__main__":
    main()
