"""A small stand-in for the Google Cloud Storage JSON API on 127.0.0.1, for tests.

Run as `python3 gcs_fake.py SPEC.json`; it prints its port on the first line of its
standard output. The spec names the bearer token it demands (or null for none) and the
buckets: {"token": "t", "buckets": {"name": {"key": "text", "bin": {"base64": "..."}}}}.
Listings answer pages of `page_size` entries (sub-prefixes first, then objects, by key).
Buckets named after a behaviour answer with it: "endless-tokens" (a new page token on
every page), "same-token" (the same token on every page), "huge-page" (a 50 MB page),
"bad-json" (a body that is not JSON), "stalling" (a response that never comes), and
"error-message" (a JSON error body with status 200). Objects whose key begins with
"gone" are listed but not served, and the first listing of a prefix "flaky/" fails. GET /_log gives the requests so
far as a JSON list of "METHOD PATH?QUERY" lines, and POST /_reset empties it.
"""

import base64
import json
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Fake:
    def __init__(self, spec):
        self.token = spec.get("token")
        self.page_size = spec.get("page_size", 2)
        self.buckets = {}
        for name, objects in spec.get("buckets", {}).items():
            self.buckets[name] = {
                key: base64.b64decode(v["base64"]) if isinstance(v, dict) else v.encode("utf-8")
                for key, v in objects.items()}
        self.log = []
        self.flaky_failed = False
        self.lock = threading.Lock()

    def level(self, bucket, prefix):
        prefixes, items = [], []
        for key in sorted(self.buckets[bucket]):
            if not key.startswith(prefix):
                continue
            rest = key[len(prefix):]
            if "/" in rest:
                sub = prefix + rest[:rest.index("/") + 1]
                if sub not in prefixes:
                    prefixes.append(sub)
            else:
                items.append(key)
        return [("prefix", p) for p in prefixes] + [("item", k) for k in items]


def handler_for(fake):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def send(self, status, body, content_type="application/json"):
            if isinstance(body, str):
                body = body.encode("utf-8")
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            if self.path == "/_reset":
                with fake.lock:
                    fake.log.clear()
                self.send(200, "{}")
            else:
                self.send(404, "{}")

        def do_GET(self):
            if self.path == "/_log":
                with fake.lock:
                    self.send(200, json.dumps(fake.log))
                return
            with fake.lock:
                fake.log.append("GET " + self.path)
            if fake.token is not None and self.headers.get("Authorization") != "Bearer " + fake.token:
                self.send(401, json.dumps({"error": {"code": 401, "message": "Anonymous caller"}}))
                return
            url = urllib.parse.urlsplit(self.path)
            query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
            parts = url.path.split("/")
            # /storage/v1/b/BUCKET/o[/KEY]
            if len(parts) < 6 or parts[1:4] != ["storage", "v1", "b"] or parts[5] != "o":
                self.send(404, json.dumps({"error": {"code": 404, "message": "Not Found"}}))
                return
            bucket = urllib.parse.unquote(parts[4])
            if len(parts) == 7:
                self.object(bucket, urllib.parse.unquote(parts[6]), query)
            else:
                self.listing(bucket, query)

        def object(self, bucket, key, query):
            objects = fake.buckets.get(bucket, {})
            if query.get("alt") != ["media"] or key not in objects or key.startswith("gone"):
                self.send(404, json.dumps({"error": {"code": 404, "message": "No such object"}}))
                return
            self.send(200, objects[key], "application/octet-stream")

        def listing(self, bucket, query):
            token = query.get("pageToken", [""])[0]
            if bucket == "endless-tokens":
                self.send(200, json.dumps({"items": [], "nextPageToken": "t" + str(int(token[1:] or 0) + 1)}))
            elif bucket == "same-token":
                self.send(200, json.dumps({"items": [], "nextPageToken": "again"}))
            elif bucket == "huge-page":
                self.send(200, '{"items":[' + ",".join(['{"name":"k"}'] * 4_200_000) + "]}")
            elif bucket == "bad-json":
                self.send(200, "{items: nope")
            elif bucket == "error-message":
                self.send(200, json.dumps({"error": {"code": 403, "message": "Bucket is disabled"}}))
            elif bucket == "stalling":
                time.sleep(30)
                self.send(200, "{}")
            elif query.get("prefix") == ["flaky/"] and not fake.flaky_failed:
                fake.flaky_failed = True
                self.send(503, json.dumps({"error": {"code": 503, "message": "Try again"}}))
            elif bucket not in fake.buckets:
                self.send(404, json.dumps({"error": {"code": 404, "message": "The bucket does not exist"}}))
            else:
                entries = fake.level(bucket, query.get("prefix", [""])[0])
                start = int(token or 0)
                page = entries[start:start + fake.page_size]
                body = {"kind": "storage#objects"}
                prefixes = [v for kind, v in page if kind == "prefix"]
                items = [{"name": v, "size": str(len(fake.buckets[bucket][v])),
                          "updated": "2024-05-01T10:00:00.000Z"} for kind, v in page if kind == "item"]
                if prefixes:
                    body["prefixes"] = prefixes
                if items:
                    body["items"] = items
                if start + fake.page_size < len(entries):
                    body["nextPageToken"] = str(start + fake.page_size)
                self.send(200, json.dumps(body))

    return Handler


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        fake = Fake(json.load(f))
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler_for(fake))
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
