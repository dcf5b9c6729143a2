"""A loopback stand-in for Neo4j's HTTP transaction endpoint.

It answers POST /db/<db>/tx/commit for the statements the Neo4j adapter sends,
evaluated over a fixture graph, checks the Authorization header, and counts
requests. Run as a program it prints its port on the first line of standard
output and serves until killed:

    neo4j_http.py GRAPH.json [--auth USER:PASS] [--ipv6]
    neo4j_http.py --generate NODES RELS [--auth USER:PASS] [--ipv6]

A graph file holds {"nodes": [{"labels": [...], "props": {...}}, ...],
"rels": [{"type": T, "start": i, "end": j, "props": {...}}, ...]}, nodes
referred to by their index. A property text "#raw:TEXT" is sent as the raw
JSON TEXT (so "#raw:-0" is the number -0).

Control: GET /_stats answers {"requests": N, "statements": [...]}; POST
/_fail with {"match": TEXT, "status": N} makes every statement holding TEXT
fail with that HTTP status (0: with a Neo4j error in the body instead), and
{"match": null} ends it.
"""
import base64
import http.server
import json
import re
import socket
import sys

RAW = "#raw:"


class Graph:
    def __init__(self, nodes, rels):
        self.nodes = nodes
        self.rels = rels
        self.by_eid = {self.eid(i): i for i in range(len(nodes))}
        self.out = {}
        self.inc = {}
        for r in rels:
            self.out.setdefault(r["start"], []).append(r)
            self.inc.setdefault(r["end"], []).append(r)

    @staticmethod
    def eid(i):
        return f"4:fake-db:{i}"

    def labels(self):
        seen = []
        for n in self.nodes:
            for label in n["labels"]:
                if label not in seen:
                    seen.append(label)
        return seen

    def types(self):
        seen = []
        for r in self.rels:
            if r["type"] not in seen:
                seen.append(r["type"])
        return seen

    def node_cells(self, i):
        n = self.nodes[i]
        return [self.eid(i), n["labels"], n["props"]]

    def with_label(self, label):
        return [i for i, n in enumerate(self.nodes) if label in n["labels"]]

    def edges(self, i, incoming):
        found = self.inc.get(i, []) if incoming else self.out.get(i, [])
        other = (lambda r: r["start"]) if incoming else (lambda r: r["end"])
        return sorted(((r, other(r)) for r in found), key=lambda p: (p[0]["type"], p[1]))


def ident(text):
    # The inverse of a backtick-quoted identifier.
    assert text.startswith("`") and text.endswith("`"), text
    return text[1:-1].replace("``", "`")


def idents(text):
    return [ident(m) for m in re.findall(r"m\.(`(?:[^`]|``)*`)", text)]


def sort_key(value):
    return (0, value, "") if isinstance(value, (int, float)) else (1, 0, str(value))


def first_key(props, keys):
    for k in keys:
        if k in props:
            return props[k]
    return None


class Answer(Exception):
    def __init__(self, status, body=None):
        super().__init__(status)
        self.status = status
        self.body = body


def evaluate(graph, statement, params):
    if statement == "CALL db.labels()":
        return [[label] for label in graph.labels()]
    if statement == "CALL db.relationshipTypes()":
        return [[t] for t in graph.types()]
    node_cols = "elementId(m), labels(m), properties(m)"
    m = re.fullmatch(r"MATCH \(m:(`(?:[^`]|``)*`)\) RETURN count\(m\)", statement)
    if m:
        return [[len(graph.with_label(ident(m.group(1))))]]
    m = re.fullmatch(r"MATCH \(m:(`(?:[^`]|``)*`)\) RETURN " + re.escape(node_cols) + r" ORDER BY (.*)", statement)
    if m:
        nodes = graph.with_label(ident(m.group(1)))
        order = m.group(2)
        if order != "id(m)":
            keys = idents(order)
            nodes.sort(key=lambda i: sort_key(
                first_key(graph.nodes[i]["props"], keys) if first_key(graph.nodes[i]["props"], keys) is not None
                else str(i)))
        return [graph.node_cells(i) for i in nodes]
    m = re.fullmatch(r"MATCH \(m:(`(?:[^`]|``)*`)\) WHERE (.*) RETURN " + re.escape(node_cols) + r" LIMIT 1",
                     statement)
    if m:
        cond = m.group(2)
        nodes = graph.with_label(ident(m.group(1)))
        v = params["v"]
        if cond == "id(m) = toInteger($v)":
            hits = [i for i in nodes if str(i) == v]
        else:
            keys = idents(cond)
            hits = [i for i in nodes if first_key(graph.nodes[i]["props"], keys) == v]
        return [graph.node_cells(i) for i in hits[:1]]
    m = re.fullmatch(r"MATCH \(n\) WHERE elementId\(n\) = \$eid MATCH \(n\)(-\[r\]->|<-\[r\]-)\(m\) RETURN type\(r\), "
                     r"properties\(r\), " + re.escape(node_cols) + r" ORDER BY type\(r\), id\(m\)", statement)
    if m:
        i = graph.by_eid.get(params["eid"])
        if i is None:
            return []
        return [[r["type"], r["props"]] + graph.node_cells(o) for r, o in graph.edges(i, m.group(1) == "<-[r]-")]
    m = re.fullmatch(r"MATCH \(n\) WHERE elementId\(n\) IN \$eids MATCH \(n\)(-\[r\]->|<-\[r\]-)\(m\) RETURN "
                     r"elementId\(n\), type\(r\), properties\(r\), elementId\(m\), labels\(m\), properties\(m\) "
                     r"ORDER BY elementId\(n\), type\(r\), id\(m\)", statement)
    if m:
        rows = []
        for e in sorted(set(params["eids"])):
            i = graph.by_eid.get(e)
            if i is None:
                continue
            rows += [[e, r["type"], r["props"]] + graph.node_cells(o) for r, o in graph.edges(i, m.group(1) == "<-[r]-")]
        return rows
    m = re.fullmatch(r"MATCH \(a\)-\[r:(`(?:[^`]|``)*`)\]->\(b\) WHERE elementId\(a\) = \$s AND elementId\(b\) = \$t "
                     r"RETURN properties\(r\) LIMIT 1", statement)
    if m:
        a, b = graph.by_eid.get(params["s"]), graph.by_eid.get(params["t"])
        t = ident(m.group(1))
        return [[r["props"]] for r in graph.out.get(a, []) if r["type"] == t and r["end"] == b][:1]
    m = re.fullmatch(r"MATCH \(n\) WHERE elementId\(n\) = \$eid RETURN COUNT \{ \(n\)(<--|-->)\(\) \}", statement)
    if m:
        i = graph.by_eid.get(params["eid"])
        return [[len(graph.inc.get(i, []) if m.group(1) == "<--" else graph.out.get(i, []))]]
    raise Answer(200, {"results": [], "errors": [{"code": "Neo.ClientError.Statement.SyntaxError",
                                                   "message": "the fake does not know: " + statement}]})


def dumps(value):
    text = json.dumps(value, separators=(",", ":"), ensure_ascii=False)
    return re.sub(r'"' + re.escape(RAW) + r'([^"]*)"', r"\1", text)


def make_handler(graph, auth):
    stats = {"requests": 0, "statements": []}
    failing = {"match": None, "status": 0}
    expected = "Basic " + base64.b64encode(auth.encode()).decode() if auth is not None else None

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def reply(self, status, body):
            data = body.encode() if isinstance(body, str) else body
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            if self.path == "/_stats":
                return self.reply(200, json.dumps(stats))
            self.reply(404, "{}")

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = json.loads(self.rfile.read(length) or b"{}")
            if self.path == "/_fail":
                failing.update(body)
                return self.reply(200, "{}")
            if not re.fullmatch(r"/db/[^/]+/tx/commit", self.path):
                return self.reply(404, "{}")
            stats["requests"] += 1
            if expected is not None and self.headers.get("Authorization") != expected:
                return self.reply(401, '{"errors":[{"code":"Neo.ClientError.Security.Unauthorized"}]}')
            if self.headers.get("Content-Type") != "application/json":
                return self.reply(415, "{}")
            statement = body["statements"][0]
            stats["statements"].append({"statement": statement["statement"], "parameters": statement["parameters"]})
            if failing["match"] is not None and failing["match"] in statement["statement"]:
                if failing["status"]:
                    return self.reply(failing["status"], '{"errors":[]}')
                return self.reply(200, dumps({"results": [], "errors": [
                    {"code": "Neo.TransientError.General.DatabaseUnavailable", "message": "injected"}]}))
            try:
                rows = evaluate(graph, statement["statement"], statement["parameters"])
            except Answer as answer:
                return self.reply(answer.status, dumps(answer.body))
            columns = [f"c{i}" for i in range(len(rows[0]))] if rows else []
            self.reply(200, dumps({"results": [{"columns": columns, "data": [{"row": r, "meta": []} for r in rows]}],
                                   "errors": []}))

    return Handler


def generated(nodes, rels):
    # A deterministic graph: Person nodes named p0…, each relationship from
    # node i to (i * 7 + k) mod nodes.
    graph_nodes = [{"labels": ["Person"], "props": {"name": f"p{i}", "n": i}} for i in range(nodes)]
    graph_rels = []
    for k in range(rels):
        start = k % nodes
        graph_rels.append({"type": "KNOWS", "start": start, "end": (start * 7 + k // nodes + 1) % nodes,
                           "props": {"w": k}})
    return graph_nodes, graph_rels


def main(argv):
    auth = None
    if "--auth" in argv:
        at = argv.index("--auth")
        auth = argv[at + 1]
        del argv[at:at + 2]
    ipv6 = "--ipv6" in argv
    if ipv6:
        argv.remove("--ipv6")
    if argv[0] == "--generate":
        nodes, rels = generated(int(argv[1]), int(argv[2]))
    else:
        with open(argv[0], encoding="utf-8") as f:
            data = json.load(f)
        nodes, rels = data["nodes"], data["rels"]
    server_class = http.server.ThreadingHTTPServer
    if ipv6:
        server_class = type("Server6", (http.server.ThreadingHTTPServer,), {"address_family": socket.AF_INET6})
    server = server_class(("::1" if ipv6 else "127.0.0.1", 0), make_handler(Graph(nodes, rels), auth))
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv[1:])
