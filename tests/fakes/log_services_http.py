"""A loopback stand-in for three log services: Datadog's Logs search v2, Cloudflare's Logpull
and Azure Log Analytics' query interface.

    log_services_http.py FIXTURE.json DD_API_KEY DD_APP_KEY BEARER_TOKEN

prints its port on the first line of standard output and serves until killed. Every request
must carry its service's credentials ("DD-API-KEY" and "DD-APPLICATION-KEY"; "Authorization:
Bearer TOKEN" for the other two), else it is answered 403 with the service's error body.

- POST /api/v2/logs/events/search: the fixture's "datadog" events, page by page:
  "page.limit" events at most, and never more than the state's "page" (default 1000), from
  the offset its "page.cursor" ("c" + offset) names; "meta.page.after" names the next page
  while events remain. State "synthetic": N answers N made-up events instead; state
  "endless": true answers no event but another cursor, forever.
- GET /client/v4/zones/ZONE/logs/received: the fixture's "cloudflare" text for ZONE, as
  the body (newline-delimited JSON).
- POST /v1/workspaces/WORKSPACE/query: the fixture's "azure" reply for WORKSPACE and the
  table the query text begins with, cut to its "| take N"; an unknown table answers 400 with an error body.

Control: GET /_stats answers {"requests": [{"method", "path", "headers", "body"}...]};
POST /_set merges its JSON object into the state ({"fail": {"status": N, "body": TEXT}}
answers every service request so, the body's characters taken as bytes 0-255 when "bytes" is true,
with a Location header when it has a "location", until
{"fail": null}).
"""
import http.server
import json
import re
import sys
import urllib.parse

FIXTURE = {}
KEYS = {}
STATE = {"page": 1000, "synthetic": None, "endless": False, "fail": None}
REQUESTS = []
SERVICES = ("web", "api", "worker", "db")
LEVELS = ("info", "warn", "error", "debug")


def synthetic_event(i):
    return {"id": "%08d" % i, "attributes": {
        "timestamp": "2024-05-01T%02d:%02d:%02d.%03dZ" % (i // 3_600_000 % 24, i // 60_000 % 60, i // 1000 % 60, i % 1000),
        "status": LEVELS[i % 4], "service": SERVICES[i % 7 % 4], "host": "h%d" % (i % 13),
        "message": "event %d" % i, "tags": ["env:prod", "zone:z%d" % (i % 3)],
        "attributes": {"duration": i % 977, "http": {"status_code": 200 + i % 3}}}}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body, content_type="application/json", location=None):
        data = body if isinstance(body, bytes) else body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if location:
            self.send_header("Location", location)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path == "/_stats":
            return self.reply(200, json.dumps({"requests": REQUESTS}))
        self.serve("GET", b"")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path == "/_set":
            STATE.update(json.loads(body))
            return self.reply(200, "{}")
        self.serve("POST", body)

    def serve(self, method, body):
        path, _, query = self.path.partition("?")
        REQUESTS.append({"method": method, "path": path, "query": urllib.parse.parse_qs(query),
                         "raw_query": query, "headers": dict(self.headers.items()), "body": body.decode()})
        if STATE["fail"]:
            fail = STATE["fail"]
            body = fail["body"].encode("latin-1") if fail.get("bytes") else fail["body"]
            return self.reply(fail["status"], body, location=fail.get("location"))
        if method == "POST" and path == "/api/v2/logs/events/search":
            return self.datadog(json.loads(body))
        parts = path.split("/")
        if method == "GET" and path.startswith("/client/v4/zones/") and path.endswith("/logs/received"):
            return self.cloudflare(urllib.parse.unquote(parts[4]))
        if method == "POST" and path.startswith("/v1/workspaces/") and path.endswith("/query"):
            return self.azure(urllib.parse.unquote(parts[3]), json.loads(body))
        self.reply(404, '{"message":"no such path"}')

    def datadog(self, request):
        if self.headers.get("DD-API-KEY") != KEYS["api"] or self.headers.get("DD-APPLICATION-KEY") != KEYS["app"]:
            return self.reply(403, '{"errors":["Forbidden"]}')
        if STATE["endless"]:
            return self.reply(200, json.dumps({"data": [], "meta": {"page": {"after": "again"}}}))
        total = STATE["synthetic"] if STATE["synthetic"] is not None else len(FIXTURE["datadog"])
        start = int(request["page"].get("cursor", "c0")[1:])
        end = min(total, start + min(request["page"]["limit"], STATE["page"]))
        if STATE["synthetic"] is not None:
            data = [synthetic_event(i) for i in range(start, end)]
        else:
            data = FIXTURE["datadog"][start:end]
        reply = {"data": data, "meta": {"page": {"after": "c%d" % end}} if end < total else {}}
        self.reply(200, json.dumps(reply))

    def bearer(self):
        if self.headers.get("Authorization") == "Bearer " + KEYS["bearer"]:
            return True
        return False

    def cloudflare(self, zone):
        if not self.bearer():
            return self.reply(403, '{"success":false,"errors":[{"code":10000,"message":"Authentication error"}]}')
        if zone not in FIXTURE["cloudflare"]:
            return self.reply(404, '{"success":false,"errors":[{"code":1001,"message":"no such zone"}]}')
        self.reply(200, FIXTURE["cloudflare"][zone], "application/x-ndjson")

    def azure(self, workspace, request):
        if not self.bearer():
            return self.reply(403, '{"error":{"code":"InvalidToken","message":"The provided token is invalid"}}')
        table = request["query"].split(" ", 1)[0]
        tables = FIXTURE["azure"].get(workspace, {})
        if table not in tables:
            return self.reply(400, '{"error":{"code":"BadArgumentError","message":"Failed to resolve table %s"}}'
                              % table)
        reply = json.loads(json.dumps(tables[table]))
        take = re.search(r" \| take (\d+)$", request["query"])
        if take and reply.get("tables"):
            reply["tables"][0]["rows"] = reply["tables"][0]["rows"][:int(take.group(1))]
        self.reply(200, json.dumps(reply))


def main():
    FIXTURE.update(json.load(open(sys.argv[1], encoding="utf-8")))
    KEYS.update(api=sys.argv[2], app=sys.argv[3], bearer=sys.argv[4])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
