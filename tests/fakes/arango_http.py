"""A loopback stand-in for the HTTP interface of one ArangoDB database.

It answers GET /_db/<db>/_api/collection?excludeSystem=true, POST
/_db/<db>/_api/cursor for the AQL texts the ArangoDB adapter sends
(evaluated over a fixture, with their bindVars) and PUT
/_db/<db>/_api/cursor/<id> for the further pages of a cursor, in batches of
the request's batchSize. It checks Basic auth and logs every request. Run as
a program it prints its port on the first line of standard output and serves
until killed:

    arango_http.py DATA.json [--db NAME] [--auth USER:PASS]

DATA holds {"collections": {NAME: {"type": 2 or 3, "docs": [...]}}}; a
document's "_id" is added from its collection and "_key". {"generate": N}
in a collection's entry adds N documents keyed d00000, d00001, ...
A float -0.0 of the data is sent as the integer text -0, as a server may
write it.

Control: GET /_stats answers {"requests": [{"method", "path", "body",
"authorization"}, ...]}; POST /_control with {"fail": TEXT, "status": N,
"body": TEXT} makes every cursor request whose query holds TEXT fail with
that status and body ({"fail": null} ends it; "PUT" fails the further
pages), {"cursor_prefix": TEXT} starts cursor ids with TEXT, and
{"endless": true} answers every page with no row but another page.
"""
import base64
import http.server
import json
import re
import sys
import urllib.parse

LISTING = "FOR d IN @@c SORT d._key RETURN d"
COUNT = "RETURN LENGTH(@@c)"
DOCUMENT = "RETURN DOCUMENT(@id)"


def edge_query(near, far):
    return f"FOR e IN @@ec FILTER e.{near} == @id SORT e._key RETURN {{ e: e, t: DOCUMENT(e.{far}) }}"


class Database:
    def __init__(self, collections):
        self.collections = {}
        for name, entry in collections.items():
            docs = list(entry.get("docs", []))
            docs += [{"_key": f"d{i:05d}", "n": i} for i in range(entry.get("generate", 0))]
            for d in docs:
                d.setdefault("_id", f"{name}/{d['_key']}")
            self.collections[name] = {"type": entry["type"], "docs": docs}

    def document(self, ident):
        name, _, _ = ident.partition("/")
        for d in self.collections.get(name, {"docs": []})["docs"]:
            if d["_id"] == ident:
                return d
        return None

    def docs(self, name):
        if name not in self.collections:
            raise Refusal(404, {"error": True, "code": 404, "errorNum": 1203,
                                "errorMessage": f"AQL: collection or view not found: {name} (while parsing)"})
        return sorted(self.collections[name]["docs"], key=lambda d: d["_key"])

    def run(self, query, bind):
        if query == LISTING:
            return self.docs(bind["@c"])
        if query == COUNT:
            return [len(self.docs(bind["@c"]))]
        if query == DOCUMENT:
            return [self.document(bind["id"])]
        for near, far in (("_from", "_to"), ("_to", "_from")):
            if query == edge_query(near, far):
                return [{"e": e, "t": self.document(e[far])} for e in self.docs(bind["@ec"]) if e[near] == bind["id"]]
        raise Refusal(400, {"error": True, "code": 400, "errorNum": 1501,
                            "errorMessage": "syntax error, the fake does not know: " + query})


class Refusal(Exception):
    def __init__(self, status, body):
        super().__init__(status)
        self.status = status
        self.body = body if isinstance(body, str) else json.dumps(body)


def make_handler(db, name, auth):
    log = []
    control = {"fail": None, "status": 500, "body": "", "cursor_prefix": "", "endless": False}
    cursors = {}
    expected = "Basic " + base64.b64encode(auth.encode()).decode() if auth is not None else None

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def reply(self, status, body):
            data = body.encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def body(self):
            return self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()

        def route(self, method):
            body = self.body()
            if self.path == "/_stats":
                return self.reply(200, json.dumps({"requests": log}))
            if self.path == "/_control":
                control.update(json.loads(body))
                return self.reply(200, "{}")
            log.append({"method": method, "path": self.path, "body": body,
                        "authorization": self.headers.get("Authorization"),
                        "content_type": self.headers.get("Content-Type")})
            if expected is not None and self.headers.get("Authorization") != expected:
                return self.reply(401, '{"error":true,"code":401,"errorMessage":"not authorized to execute this request"}')
            m = re.fullmatch(r"/_db/([^/?]+)/_api/(.*)", self.path)
            if not m or urllib.parse.unquote(m.group(1)) != name:
                return self.reply(404, '{"error":true,"code":404,"errorMessage":"database not found"}')
            try:
                return self.api(method, m.group(2), body)
            except Refusal as refusal:
                return self.reply(refusal.status, refusal.body)

        def api(self, method, rest, body):
            if method == "GET" and rest == "collection?excludeSystem=true":
                result = [{"name": n, "type": c["type"]} for n, c in db.collections.items()]
                return self.reply(200, json.dumps({"error": False, "code": 200, "result": result}))
            if method == "POST" and rest == "cursor":
                if self.headers.get("Content-Type") != "application/json":
                    raise Refusal(415, "{}")
                request = json.loads(body)
                assert list(request) == ["query", "bindVars", "batchSize"], request
                if control["fail"] is not None and control["fail"] in request["query"]:
                    raise Refusal(control["status"], control["body"])
                rows = db.run(request["query"], request["bindVars"])
                return self.page(rows, request["batchSize"])
            m = re.fullmatch(r"cursor/(.+)", rest)
            if method == "PUT" and m:
                ident = urllib.parse.unquote(m.group(1))
                if control["fail"] == "PUT":
                    raise Refusal(control["status"], control["body"])
                if control["endless"]:
                    return self.page([], 1)
                if ident not in cursors:
                    raise Refusal(404, {"error": True, "code": 404, "errorMessage": "cursor not found"})
                rows, size = cursors.pop(ident)
                return self.page(rows, size)
            raise Refusal(404, {"error": True, "code": 404, "errorMessage": "unknown path " + rest})

        def page(self, rows, size):
            if control["endless"]:
                return self.reply(201, json.dumps({"result": [], "hasMore": True, "id": "e", "code": 201}))
            answer = {"result": rows[:size], "hasMore": len(rows) > size, "error": False, "code": 201}
            if len(rows) > size:
                ident = control["cursor_prefix"] + str(len(log))
                cursors[ident] = (rows[size:], size)
                answer["id"] = ident
            return self.reply(201, re.sub(r"(?<![\w.])-0\.0(?![\w.])", "-0", json.dumps(answer)))

        def do_GET(self):
            self.route("GET")

        def do_POST(self):
            self.route("POST")

        def do_PUT(self):
            self.route("PUT")

    return Handler


def main(argv):
    options = {"--db": "shop", "--auth": None}
    for flag in list(options):
        if flag in argv:
            at = argv.index(flag)
            options[flag] = argv[at + 1]
            del argv[at:at + 2]
    with open(argv[0], encoding="utf-8") as f:
        data = json.load(f)
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), make_handler(Database(data["collections"]), options["--db"], options["--auth"]))
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv[1:])
