"""A loopback stand-in for an Amazon Neptune database's HTTP interface.

It answers GET /propertygraph/statistics/summary and POST /openCypher (a form with "query"
and optional "parameters" JSON) for the queries the Neptune adapter sends, evaluated over a
fixture graph, after checking each request's Signature Version 4 for "neptune-db" with
botocore and the keys it is given. Run as a program it prints its port on the first line
of standard output and serves until killed:

    neptune_http.py GRAPH.json KEY_ID:SECRET[:TOKEN]...

A graph file holds {"nodes": [{"id": ID, "labels": [...], "props": {...}}, ...],
"rels": [{"type": T, "start": i, "end": j, "props": {...}}, ...]} (nodes referred to by
their index) and optionally "summary": the statistics answer's node labels (null: no
summary). A property text "#raw:TEXT" is sent as the raw JSON TEXT, and so is an id.

Control: GET /_stats answers {"requests": [{"method", "path", "query", "parameters",
"content_type"}...]}; POST /_set with {"fail": {"match": TEXT, "status": N, "body": TEXT}}
makes every query holding TEXT (or the summary, for the TEXT "summary") answer so
({"fail": null} ends it), and {"summary": [...] or null} changes the summary.
"""
import http.server
import json
import re
import sys
import urllib.parse

from aws_sigv4 import sigv4_refusal

RAW = "#raw:"
IDENT = r"(`(?:[^`]|``)*`)"


def ident(text):
    return text[1:-1].replace("``", "`")


class Graph:
    def __init__(self, data):
        self.nodes = data["nodes"]
        self.rels = data["rels"]
        self.summary = data.get("summary")
        self.by_id = {n["id"]: i for i, n in enumerate(self.nodes)}

    def node(self, i):
        n = self.nodes[i]
        return {"~id": n["id"], "~entityType": "node", "~labels": n["labels"], "~properties": n["props"]}

    def rel(self, k):
        r = self.rels[k]
        return {"~id": "r%d" % k, "~entityType": "relationship", "~start": self.nodes[r["start"]]["id"],
                "~end": self.nodes[r["end"]]["id"], "~type": r["type"], "~properties": r["props"]}

    def with_label(self, label):
        return [i for i, n in enumerate(self.nodes) if label in n["labels"]]

    def labels(self):
        return sorted({label for n in self.nodes for label in n["labels"]})


def sort_key(value):
    return (0, value, "") if isinstance(value, (int, float)) else (1, 0, str(value))


def first_key(props, keys):
    for k in keys:
        if k in props:
            return props[k]
    return None


def evaluate(graph, query, params):
    if query == "MATCH (n) UNWIND labels(n) AS l RETURN DISTINCT l ORDER BY l":
        return [{"l": label} for label in graph.labels()]
    m = re.fullmatch(r"MATCH \(m:%s\) RETURN count\(m\) AS c" % IDENT, query)
    if m:
        return [{"c": len(graph.with_label(ident(m.group(1))))}]
    m = re.fullmatch(r"MATCH \(m:%s\) RETURN m ORDER BY (.*)" % IDENT, query)
    if m:
        nodes = graph.with_label(ident(m.group(1)))
        keys = [ident(k) for k in re.findall(r"m\.%s" % IDENT, m.group(2))]
        if m.group(2) != "id(m)":
            assert m.group(2).startswith("coalesce(") and m.group(2).endswith(", id(m))"), m.group(2)
        value = (lambda i: first_key(graph.nodes[i]["props"], keys)) if keys else (lambda i: None)
        nodes.sort(key=lambda i: sort_key(value(i) if value(i) is not None else graph.nodes[i]["id"]))
        return [{"m": graph.node(i)} for i in nodes]
    m = re.fullmatch(r"MATCH \(n\)(-\[r\]->|<-\[r\]-)\(m\) WHERE id\(n\) = \$id RETURN r, m ORDER BY type\(r\), id\(m\)",
                     query)
    if m:
        incoming = m.group(1) == "<-[r]-"
        i = graph.by_id.get(params["id"])
        found = [(k, r["start"] if incoming else r["end"]) for k, r in enumerate(graph.rels)
                 if (r["end"] if incoming else r["start"]) == i]
        found.sort(key=lambda p: (graph.rels[p[0]]["type"], str(graph.nodes[p[1]]["id"])))
        return [{"r": graph.rel(k), "m": graph.node(o)} for k, o in found]
    m = re.fullmatch(r"MATCH \(m:%s\) WHERE (.*) = \$v RETURN m LIMIT 1" % IDENT, query)
    if m:
        nodes = graph.with_label(ident(m.group(1)))
        if m.group(2) == "id(m)":
            hits = [i for i in nodes if graph.nodes[i]["id"] == params["v"]]
        else:
            keys = [ident(k) for k in re.findall(r"m\.%s" % IDENT, m.group(2))]
            hits = [i for i in nodes if first_key(graph.nodes[i]["props"], keys) == params["v"]]
        return [{"m": graph.node(i)} for i in hits[:1]]
    raise ValueError("the fake does not know the query: " + query)


def dumps(value):
    text = json.dumps(value, separators=(",", ":"), ensure_ascii=False)
    return re.sub(r'"' + re.escape(RAW) + r'([^"]*)"', r"\1", text)


def make_handler(graph, keys):
    stats = {"requests": []}
    state = {"fail": None}

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        disable_nagle_algorithm = True  # headers and body go out in two writes

        def log_message(self, *args):
            pass

        def reply(self, status, text, content_type="application/json"):
            data = text.encode()
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def failing(self, text):
            fail = state["fail"]
            if fail is not None and fail["match"] in text:
                self.reply(fail["status"], fail.get("body", ""))
                return True
            return False

        def checked(self, body):
            refusal = sigv4_refusal(self.command, self.headers.get("Host", ""), self.path, self.headers, body,
                                    "neptune-db", keys)
            if refusal is not None:
                self.reply(403, json.dumps({"code": "AccessDeniedException", "detailedMessage": refusal}))
                return False
            return True

        def do_GET(self):
            if self.path == "/_stats":
                return self.reply(200, json.dumps(stats))
            stats["requests"].append({"method": "GET", "path": self.path})
            if not self.checked(b""):
                return
            if self.path != "/propertygraph/statistics/summary":
                return self.reply(404, "{}")
            if self.failing("summary"):
                return
            if graph.summary is None:
                return self.reply(400, json.dumps({"detailedMessage": "Statistics are disabled"}))
            self.reply(200, json.dumps({"status": "200 OK", "payload": {"graphSummary": {
                "numNodes": len(graph.nodes), "nodeLabels": graph.summary}}}))

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            if self.path == "/_set":
                state.update({k: v for k, v in json.loads(body).items() if k == "fail"})
                if "summary" in json.loads(body):
                    graph.summary = json.loads(body)["summary"]
                return self.reply(200, "{}")
            form = urllib.parse.parse_qs(body.decode(), keep_blank_values=True, strict_parsing=True)
            query = form["query"][0]
            params = json.loads(form["parameters"][0]) if "parameters" in form else {}
            stats["requests"].append({"method": "POST", "path": self.path, "query": query, "parameters": params,
                                      "content_type": self.headers.get("Content-Type"), "body": body.decode()})
            if not self.checked(body):
                return
            if self.path != "/openCypher":
                return self.reply(404, "{}")
            if self.failing(query):
                return
            try:
                rows = evaluate(graph, query, params)
            except ValueError as error:
                return self.reply(400, json.dumps({"code": "MalformedQueryException", "detailedMessage": str(error)}))
            self.reply(200, dumps({"results": rows}))

    return Handler


def main(argv):
    with open(argv[0], encoding="utf-8") as f:
        graph = Graph(json.load(f))
    keys = {}
    for spec in argv[1:]:
        key_id, secret, *token = spec.split(":")
        keys[key_id] = (secret, token[0] if token else None)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(graph, keys))
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv[1:])
