"""A small stand-in for the Google Cloud Storage JSON API, and for the S3 ListObjectsV2 and
GET requests with Signature Version 4 checked, on 127.0.0.1, for tests.

Run as `python3 bucket_fake.py SETUP.json`; it prints its port on the first line of its
standard output. The setup file names the bearer token GCS requests must carry (or null for
none), the AWS key pairs S3 signatures are checked against, and the buckets:
{"token": "t", "aws_keys": {"ID": "SECRET"},
 "buckets": {"name": {"key": "text", "bin": {"base64": "..."}}}}.
Paths under /storage/v1/b/ are GCS requests; any other path is a path-style S3 request,
answered unsigned when it has no Authorization header and refused with 403 when its
signature does not verify.
Listings answer pages of `page_size` entries (sub-prefixes first, then objects, by key).
Buckets named after a behaviour answer with it: "endless-tokens" (a new page token on
every page), "same-token" (the same token on every page), "huge-page" (a 50 MB page),
"bad-json" (a body that is not JSON), "stalling" (a response that never comes), and
"error-message" (a JSON error body with status 200). Objects whose key begins with
"gone" are listed but not served, the first listing of a prefix "flaky/" fails, and
so does the second listing of the bucket "second-fails". GET /_log gives the requests so
far as a JSON list of "METHOD PATH?QUERY" lines, and POST /_reset empties it.
"""

import base64
import hashlib
import hmac
import json
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Fake:
    def __init__(self, spec):
        self.token = spec.get("token")
        self.aws_keys = spec.get("aws_keys", {})
        self.page_size = spec.get("page_size", 2)
        self.buckets = {}
        for name, objects in spec.get("buckets", {}).items():
            self.buckets[name] = {
                key: base64.b64decode(v["base64"]) if isinstance(v, dict) else v.encode("utf-8")
                for key, v in objects.items()}
        self.log = []
        self.flaky_failed = False
        self.listings = {}
        self.lock = threading.Lock()

    def count_listing(self, bucket):
        with self.lock:
            self.listings[bucket] = self.listings.get(bucket, 0) + 1
            return self.listings[bucket]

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
        disable_nagle_algorithm = True  # headers and body go out in separate writes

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
            if not self.path.startswith("/storage/v1/b/"):
                self.s3()
                return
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
            if query.get("alt") != ["media"] or key not in objects or key.rsplit("/", 1)[-1].startswith("gone"):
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
            elif bucket == "second-fails" and fake.count_listing(bucket) == 2:
                self.send(500, json.dumps({"error": {"code": 500, "message": "Backend Error"}}))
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

        def s3(self):
            refusal = sigv4_refusal(self.command, self.path, self.headers, fake.aws_keys)
            if refusal:
                self.send(403, "<Error><Code>SignatureDoesNotMatch</Code><Message>%s</Message></Error>" % refusal,
                          "application/xml")
                return
            url = urllib.parse.urlsplit(self.path)
            bucket, _, key = url.path[1:].partition("/")
            objects = fake.buckets.get(bucket)
            if objects is None:
                self.send(404, "<Error><Code>NoSuchBucket</Code></Error>", "application/xml")
            elif key:
                key = urllib.parse.unquote(key)
                if key in objects:
                    self.send(200, objects[key], "application/octet-stream")
                else:
                    self.send(404, "<Error><Code>NoSuchKey</Code></Error>", "application/xml")
            else:
                query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
                self.send(200, s3_page(fake, bucket, query), "application/xml")

    return Handler


def s3_page(fake, bucket, query):
    prefix = query.get("prefix", [""])[0]
    entries = fake.level(bucket, prefix)
    start = int(query.get("continuation-token", ["0"])[0])
    page = entries[start:start + fake.page_size]
    out = ["<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>%s</Name>" % bucket]
    for kind, value in page:
        if kind == "item":
            out.append("<Contents><Key>%s</Key><Size>%d</Size><LastModified>2024-05-01T10:00:00.000Z</LastModified>"
                       "</Contents>" % (escape(value), len(fake.buckets[bucket][value])))
    for kind, value in page:
        if kind == "prefix":
            out.append("<CommonPrefixes><Prefix>%s</Prefix></CommonPrefixes>" % escape(value))
    truncated = start + fake.page_size < len(entries)
    out.append("<IsTruncated>%s</IsTruncated>" % ("true" if truncated else "false"))
    if truncated:
        out.append("<NextContinuationToken>%d</NextContinuationToken>" % (start + fake.page_size))
    out.append("</ListBucketResult>")
    return "".join(out)


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def aws_encode(text):
    return urllib.parse.quote(text, safe="-_.~")


def sigv4_refusal(method, path, headers, keys):
    """None when the request is unsigned or its Signature Version 4 verifies (as the AWS
    documentation defines it), else why not."""
    authorization = headers.get("Authorization")
    if authorization is None:
        return None
    algorithm, _, fields = authorization.partition(" ")
    parts = dict(p.strip().split("=", 1) for p in fields.split(","))
    key_id, date, region, service, terminal = parts["Credential"].split("/")
    if algorithm != "AWS4-HMAC-SHA256" or key_id not in keys or terminal != "aws4_request":
        return "unknown key or algorithm"
    raw_path, _, raw_query = path.partition("?")
    uri = urllib.parse.quote(urllib.parse.unquote(raw_path), safe="/-_.~")
    pairs = []
    for part in raw_query.split("&"):
        if part:
            name, _, value = part.partition("=")
            pairs.append((aws_encode(urllib.parse.unquote(name)), aws_encode(urllib.parse.unquote(value))))
    query = "&".join("%s=%s" % p for p in sorted(pairs))
    names = parts["SignedHeaders"].split(";")
    if "host" not in names or "x-amz-date" not in names:
        return "host and x-amz-date must be signed"
    canonical_headers = "".join("%s:%s\n" % (n, " ".join((headers.get(n) or "").split())) for n in names)
    payload = headers.get("x-amz-content-sha256", "")
    if method == "GET" and payload != hashlib.sha256(b"").hexdigest():
        return "the payload hash is not that of the empty body"
    canonical = "\n".join([method, uri, query, canonical_headers, parts["SignedHeaders"], payload])
    scope = "/".join([date, region, service, "aws4_request"])
    to_sign = "\n".join(["AWS4-HMAC-SHA256", headers.get("x-amz-date", ""), scope,
                         hashlib.sha256(canonical.encode()).hexdigest()])
    signing = ("AWS4" + keys[key_id]).encode()
    for piece in (date, region, service, "aws4_request"):
        signing = hmac.new(signing, piece.encode(), hashlib.sha256).digest()
    expected = hmac.new(signing, to_sign.encode(), hashlib.sha256).hexdigest()
    if not hmac.compare_digest(expected, parts["Signature"]):
        return "the signature does not match"
    return None


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        fake = Fake(json.load(f))
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler_for(fake))
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
