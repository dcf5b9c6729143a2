"""npm @zeit/cosmosdb-server, a Cosmos DB emulator, on 127.0.0.1 for the Cosmos DB tests.

It is installed by scripts/install-deps.sh into tests/fakes/node/node_modules and started
through cosmos_server.js, which serves it over https with a certificate of a test authority
made here with openssl, and checks the master-key signature of every request. Databases,
containers and documents are made through the REST interface, signed as any client signs.
"""

import base64
import datetime
import hashlib
import hmac
import http.client
import json
import pathlib
import shutil
import ssl
import subprocess
import urllib.parse

from storage_fakes import free_port, stop

HERE = pathlib.Path(__file__).resolve().parent
KEY = base64.b64encode(b"cosmos emulator master key for tests, 48 bytes.").decode()


def make_authority(workdir):
    """A test authority and a certificate for 127.0.0.1 signed by it: (ca, cert, key) paths."""
    workdir = pathlib.Path(workdir)
    ca, ca_key = workdir / "ca.pem", workdir / "ca-key.pem"
    cert, key = workdir / "server.pem", workdir / "server-key.pem"
    run = lambda *args: subprocess.run(["openssl", *args], check=True, capture_output=True)  # noqa: E731
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=tolvo test authority",
        "-keyout", str(ca_key), "-out", str(ca))
    run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", str(key),
        "-out", str(workdir / "server.csr"))
    (workdir / "san.ext").write_text("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    run("x509", "-req", "-in", str(workdir / "server.csr"), "-CA", str(ca), "-CAkey", str(ca_key),
        "-CAcreateserial", "-days", "2", "-extfile", str(workdir / "san.ext"), "-out", str(cert))
    return str(ca), str(cert), str(key)


def authorization(verb, resource_type, link, date, key=KEY):
    payload = "%s\n%s\n%s\n%s\n\n" % (verb.lower(), resource_type, link, date.lower())
    signature = base64.b64encode(hmac.new(base64.b64decode(key), payload.encode(), hashlib.sha256).digest())
    return urllib.parse.quote("type=master&ver=1.0&sig=" + signature.decode(), safe="")


class Cosmos:
    def __init__(self, workdir, page=2, lead=2):
        workdir = pathlib.Path(workdir)
        self.ca, cert, key = make_authority(workdir)
        self.port = free_port()
        self.endpoint = "https://127.0.0.1:%d" % self.port
        self.logfile = open(workdir / "cosmos.log", "w", encoding="utf-8")
        self.process = subprocess.Popen(
            [shutil.which("node") or "node", str(HERE / "cosmos_server.js"), str(self.port), cert, key, KEY,
             str(page), str(lead)], stdout=subprocess.PIPE, stderr=self.logfile, text=True)
        if self.process.stdout.readline().strip() != "ready":
            stop(self.process)
            raise RuntimeError("the Cosmos DB emulator did not start")
        self.context = ssl.create_default_context(cafile=self.ca)

    def call(self, method, path, resource_type, link, body=None, headers=()):
        date = datetime.datetime.now(datetime.timezone.utc).strftime("%a, %d %b %Y %H:%M:%S GMT")
        sent = {"authorization": authorization(method, resource_type, link, date), "x-ms-date": date,
                "x-ms-version": "2018-12-31", "content-type": "application/json", **dict(headers)}
        connection = http.client.HTTPSConnection("127.0.0.1", self.port, context=self.context, timeout=30)
        try:
            connection.request(method, "/" + path, body=None if body is None else json.dumps(body), headers=sent)
            reply = connection.getresponse()
            data = reply.read()
            if reply.status >= 300:
                raise RuntimeError("%s %s: %d %s" % (method, path, reply.status, data[:200]))
            return json.loads(data) if data else None
        finally:
            connection.close()

    def database(self, name):
        self.call("POST", "dbs", "dbs", "", {"id": name})

    def container(self, database, name, partition_key="/id"):
        self.call("POST", "dbs/%s/colls" % quote(database), "colls", "dbs/" + database,
                  {"id": name, "partitionKey": {"paths": [partition_key], "kind": "Hash"}})

    def delete_container(self, database, name):
        self.call("DELETE", "dbs/%s/colls/%s" % (quote(database), quote(name)), "colls",
                  "dbs/%s/colls/%s" % (database, name))

    def put(self, database, container, documents, partition_key="/id"):
        link = "dbs/%s/colls/%s" % (database, container)
        for document in documents:
            key = document.get(partition_key.strip("/"))
            self.call("POST", "dbs/%s/colls/%s/docs" % (quote(database), quote(container)), "docs", link, document,
                      {"x-ms-documentdb-partitionkey": json.dumps([key])})

    def stop(self):
        stop(self.process)
        self.process.stdout.close()
        self.logfile.close()


def quote(segment):
    return urllib.parse.quote(segment, safe="")
