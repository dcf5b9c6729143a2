"""A loopback stand-in for FalkorDB: a RESP2 server that answers GRAPH.RO_QUERY and
GRAPH.QUERY with FalkorDB's verbose replies ([header, rows, statistics]) for the
queries the FalkorDB adapter sends, evaluated over a fixture graph.

Run as a program it prints its port on the first line of standard output and
serves until killed:

    falkor_resp.py GRAPH.json [--graph NAME] [--password PASS]

A graph file holds {"nodes": [{"labels": [...], "props": {...}}, ...],
"rels": [{"type": T, "start": i, "end": j, "props": {...}}, ...]}, nodes
referred to by their index, which is also their FalkorDB id. Values go out as
FalkorDB writes them in its verbose form: integers as RESP integers, strings,
floats and booleans as bulk strings, null as nil, lists as arrays.

Queries may carry parameters in front ("CYPHER v='x' MATCH ..."); the fake
reads them as Cypher literals.

Control commands (any connection, no login needed):
- FAKE.LOG: a bulk string holding the JSON list of every command received, each
  its list of arguments (FAKE.* left out).
- FAKE.FAIL MATCH MODE [COUNT]: the next COUNT (default 1; -1 for ever) graph
  commands whose query holds MATCH ("*" for any) fail: "error" answers an error
  reply, "partial" sends half of the real reply and closes the connection,
  "stall" answers nothing for 30 seconds, "unknown" answers GRAPH.RO_QUERY as an
  unknown command, "refuse" refuses GRAPH.RO_QUERY as a query that writes.
- FAKE.RESET: clears the log and every pending failure.
"""
import json
import re
import socket
import socketserver
import sys
import threading
import time

IDENT = r"`(?:[^`]|``)*`"


class Status(str):
    pass


class Error(str):
    pass


def encode(value):
    if value is None:
        return b"$-1\r\n"
    if isinstance(value, Error):
        return b"-" + value.encode() + b"\r\n"
    if isinstance(value, Status):
        return b"+" + value.encode() + b"\r\n"
    if isinstance(value, bool):
        return encode("true" if value else "false")
    if isinstance(value, int):
        return b":%d\r\n" % value
    if isinstance(value, float):
        return encode(repr(value))
    if isinstance(value, str):
        value = value.encode()
    if isinstance(value, bytes):
        return b"$%d\r\n%s\r\n" % (len(value), value)
    return b"*%d\r\n" % len(value) + b"".join(encode(v) for v in value)


def read_command(rfile):
    line = rfile.readline()
    if not line:
        return None
    if not line.startswith(b"*"):
        return line.split()
    args = []
    for _ in range(int(line[1:])):
        size = int(rfile.readline()[1:])
        args.append(rfile.read(size + 2)[:-2])
    return args


def ident(text):
    return text[1:-1].replace("``", "`")


def literal(text):
    """A Cypher literal and the rest of the text after it."""
    if text.startswith("'"):
        out, i = [], 1
        while text[i] != "'":
            if text[i] == "\\":
                i += 1
            out.append(text[i])
            i += 1
        return "".join(out), text[i + 1:].removeprefix(" ")
    word, _, rest = text.partition(" ")
    if word in ("true", "false"):
        return word == "true", rest
    try:
        return int(word), rest
    except ValueError:
        return float(word), rest


class Graph:
    def __init__(self, nodes, rels):
        self.nodes = nodes
        self.rels = rels

    def labels(self):
        seen = []
        for n in self.nodes:
            seen += [label for label in n["labels"] if label not in seen]
        return seen

    def types(self):
        seen = []
        for r in self.rels:
            if r["type"] not in seen:
                seen.append(r["type"])
        return seen

    def node(self, i):
        n = self.nodes[i]
        return [["id", i], ["labels", n["labels"]], ["properties", [[k, v] for k, v in n["props"].items()]]]

    def rel(self, k):
        r = self.rels[k]
        return [["id", k], ["type", r["type"]], ["src_node", r["start"]], ["dest_node", r["end"]],
                ["properties", [[name, v] for name, v in r["props"].items()]]]

    def with_label(self, label):
        return [i for i, n in enumerate(self.nodes) if label in n["labels"]]

    def answer(self, query):
        """The rows of a query, or None for a query the fake does not know."""
        params = {}
        while query.startswith("CYPHER "):
            name, _, rest = query[len("CYPHER "):].partition("=")
            params[name], query = literal(rest)
        if query == "CALL db.labels()":
            return [[label] for label in self.labels()]
        if query == "CALL db.relationshipTypes()":
            return [[t] for t in self.types()]
        m = re.fullmatch(rf"MATCH \(m:({IDENT})\) RETURN count\(m\)", query)
        if m:
            return [[len(self.with_label(ident(m[1])))]]
        m = re.fullmatch(rf"MATCH \(m:({IDENT})\) RETURN m ORDER BY (.*)", query)
        if m:
            found = self.with_label(ident(m[1]))
            if m[2] != "id(m)":
                keys = [ident(k[2:]) for k in m[2].split(", ")]
                # Cypher puts a missing value after every present one.
                found.sort(key=lambda i: [(0, self.nodes[i]["props"][k]) if k in self.nodes[i]["props"] else (1, 0)
                                          for k in keys])
            return [[self.node(i)] for i in found]
        m = re.fullmatch(r"MATCH \(n\)(-\[r\]->|<-\[r\]-)\(m\) WHERE id\(n\) = (\d+) "
                         r"RETURN r, m ORDER BY type\(r\), id\(m\)", query)
        if m:
            incoming, n = m[1].startswith("<"), int(m[2])
            found = [(k, r["start"] if incoming else r["end"]) for k, r in enumerate(self.rels)
                     if (r["end"] if incoming else r["start"]) == n]
            found.sort(key=lambda p: (self.rels[p[0]]["type"], p[1]))
            return [[self.rel(k), self.node(other)] for k, other in found]
        m = re.fullmatch(rf"MATCH \(m:({IDENT})\) WHERE (.*) = (\$v|toInteger\(\$v\)) RETURN m LIMIT 1", query)
        if m:
            value = params["v"]
            if m[3] != "$v":
                value = int(value) if re.fullmatch(r"-?\d+", value) else None
            for i in self.with_label(ident(m[1])):
                props = self.nodes[i]["props"]
                if m[2] == "id(m)":
                    held = i
                elif m[2].startswith("coalesce("):
                    keys = [ident(k[2:]) for k in m[2][len("coalesce("):-1].split(", ")]
                    held = next((props[k] for k in keys if k in props), None)
                else:
                    held = props.get(ident(m[2][2:]))
                if held == value and type(held) is type(value):
                    return [[self.node(i)]]
            return []
        return None


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, graph, graph_name, password):
        super().__init__(("127.0.0.1", 0), Handler)
        self.graph = graph
        self.graph_name = graph_name
        self.password = password
        self.log = []
        self.failures = []  # [match, mode, count]
        self.lock = threading.Lock()

    def failure_for(self, command, query):
        with self.lock:
            for f in self.failures:
                if f[1] in ("unknown", "refuse") and command != "GRAPH.RO_QUERY":
                    continue
                if f[0] == "*" or f[0] in query:
                    if f[2] > 0:
                        f[2] -= 1
                    if f[2] == 0:
                        self.failures.remove(f)
                    return f[1]
        return None


class Handler(socketserver.StreamRequestHandler):
    def send(self, value):
        self.wfile.write(encode(value))
        self.wfile.flush()

    def handle(self):
        try:
            self.serve()
        except (OSError, ValueError, IndexError):
            pass  # a peer that hung up, or sent no RESP (a TLS greeting): the connection ends

    def serve(self):
        server = self.server
        logged_in = server.password is None
        while True:
            args = read_command(self.rfile)
            if args is None:
                return
            args = [a.decode("utf-8", "replace") for a in args]
            command = args[0].upper()
            if command == "FAKE.LOG":
                with server.lock:
                    self.send(json.dumps(server.log))
                continue
            if command == "FAKE.FAIL":
                with server.lock:
                    server.failures.append([args[1], args[2], int(args[3]) if len(args) > 3 else 1])
                self.send(Status("OK"))
                continue
            if command == "FAKE.RESET":
                with server.lock:
                    server.log.clear()
                    server.failures.clear()
                self.send(Status("OK"))
                continue
            with server.lock:
                server.log.append(args)
            if command == "AUTH":
                logged_in = args[-1] == server.password
                self.send(Status("OK") if logged_in else
                          Error("WRONGPASS invalid username-password pair or user is disabled."))
                continue
            if not logged_in:
                self.send(Error("NOAUTH Authentication required."))
                continue
            if command not in ("GRAPH.QUERY", "GRAPH.RO_QUERY") or len(args) != 3:
                self.send(Error(f"ERR unknown command '{args[0]}', with args beginning with: "))
                continue
            mode = server.failure_for(command, args[2])
            if mode == "unknown":
                self.send(Error(f"ERR unknown command '{args[0]}', with args beginning with: '{args[1]}' "))
                continue
            if mode == "refuse":
                self.send(Error("graph.RO_QUERY is to be executed only on read-only queries"))
                continue
            if mode == "error":
                self.send(Error("ERR injected failure"))
                continue
            if mode == "stall":
                time.sleep(30)
                return
            if args[1] != server.graph_name:
                self.send(Error("ERR Invalid graph operation on empty key"))
                continue
            rows = server.graph.answer(args[2])
            if rows is None:
                self.send(Error(f"errMsg: Invalid input at end of input: {args[2]}"))
                continue
            reply = encode([["m"], rows, [Status("Cached execution: 0"),
                                          Status("Query internal execution time: 0.1 milliseconds")]])
            if mode == "partial":
                self.wfile.write(reply[:len(reply) // 2])
                self.wfile.flush()
                self.request.shutdown(socket.SHUT_RDWR)
                return
            self.wfile.write(reply)
            self.wfile.flush()


def main(argv):
    path, options = argv[0], argv[1:]
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    graph_name = options[options.index("--graph") + 1] if "--graph" in options else "social"
    password = options[options.index("--password") + 1] if "--password" in options else None
    server = Server(Graph(data["nodes"], data["rels"]), graph_name, password)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv[1:])
