"""A loopback stand-in for a Memgraph server, speaking Bolt 4.

It answers the handshake (the highest of 4.4 down to 4.0 that the client
offers), HELLO with basic or no authentication, RUN, PULL with has_more
paging, DISCARD, BEGIN, COMMIT, ROLLBACK, RESET and GOODBYE, and evaluates the
Cypher texts the Memgraph adapter sends over a fixture graph. Values must come
as parameters: a query whose text holds a literal (a quoted text, a number, a
boolean; "LIMIT 1" aside), or whose parameters are not the ones its text
names, is refused with a FAILURE that says so. Run as a program
it prints "BOLT_PORT CONTROL_PORT" on the first line of standard output and
serves until killed:

    bolt_server.py GRAPH.json [options]
    bolt_server.py --generate NODES [options]

Options: --auth USER:PASS (refuse any other login), --tls CERT KEY (Bolt
inside TLS), --ipv6 (listen on ::1), --chunk N (cut every message into chunks
of N bytes and send a keep-alive chunk before each), --versions 5.0 (speak
only that version, so a Bolt 4 client is refused).

A graph file holds {"nodes": [{"id": N, "labels": [...], "props": {...}}, ...],
"rels": [{"type": T, "start": i, "end": j, "props": {...}}, ...], "unlisted":
[...], "empty_labels": [...]}; a node's id defaults to its index, rels refer
to nodes by index; the label list leaves out the unlisted labels (as if they
were made after it was read) and adds the empty ones. A property value
{"$": KIND, "v": [...]} is sent as a PackStream structure or special value:
date [days], time [nanos, offset_seconds], localtime [nanos], localdatetime
[seconds, nanos], datetime [local_seconds, nanos, offset_seconds] and
datetime_utc [utc_seconds, nanos, offset_seconds], datetime_zone
[local_seconds, nanos, zone] and datetime_zone_utc [utc_seconds, nanos, zone],
duration [months, days, seconds, nanos], point2d [srid, x, y], point3d
[srid, x, y, z], bytes [HEX], float ["nan" | "inf" | "-inf"]. --generate
makes NODES nodes labelled Item, named item0..., each with the property n.

Control (HTTP on CONTROL_PORT): GET /_stats answers {"connections": N,
"handshakes": [[proposals...]...], "messages": [{"type": ..., ...}, ...]};
POST /_fail with {"match": TEXT, "stage": "run" | "pull", "after": K} makes
every query holding TEXT fail at RUN, or during PULL after K records;
{"match": null} ends it. POST /_drop closes every open connection.
"""
import http.server
import json
import re
import socket
import ssl
import struct
import sys
import threading

SUCCESS, RECORD, IGNORED, FAILURE = 0x70, 0x71, 0x7E, 0x7F
HELLO, GOODBYE, RESET, RUN, BEGIN, COMMIT, ROLLBACK, DISCARD, PULL = (
    0x01, 0x02, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x2F, 0x3F)
NAMES = {HELLO: "HELLO", GOODBYE: "GOODBYE", RESET: "RESET", RUN: "RUN", BEGIN: "BEGIN",
         COMMIT: "COMMIT", ROLLBACK: "ROLLBACK", DISCARD: "DISCARD", PULL: "PULL"}
STRUCT_TAGS = {"date": 0x44, "time": 0x54, "localtime": 0x74, "localdatetime": 0x64, "datetime": 0x46,
               "datetime_utc": 0x49, "datetime_zone": 0x66, "datetime_zone_utc": 0x69, "duration": 0x45,
               "point2d": 0x58, "point3d": 0x59}


class Structure:
    def __init__(self, tag, fields):
        self.tag = tag
        self.fields = fields


class Bytes:
    def __init__(self, data):
        self.data = data


class Packed(bytes):
    """A value packed once, sent as it is."""


# PackStream.

def pack(value, out):
    if isinstance(value, Packed):
        out += value
    elif value is None:
        out.append(0xC0)
    elif value is True or value is False:
        out.append(0xC3 if value else 0xC2)
    elif isinstance(value, int):
        if -16 <= value <= 127:
            out += struct.pack(">b", value)
        elif -128 <= value <= 127:
            out += b"\xC8" + struct.pack(">b", value)
        elif -32768 <= value <= 32767:
            out += b"\xC9" + struct.pack(">h", value)
        elif -2**31 <= value < 2**31:
            out += b"\xCA" + struct.pack(">i", value)
        else:
            out += b"\xCB" + struct.pack(">q", value)
    elif isinstance(value, float):
        out += b"\xC1" + struct.pack(">d", value)
    elif isinstance(value, str):
        data = value.encode()
        size(len(data), 0x80, 0xD0, out)
        out += data
    elif isinstance(value, Bytes):
        size(len(value.data), None, 0xCC, out)
        out += value.data
    elif isinstance(value, list):
        size(len(value), 0x90, 0xD4, out)
        for item in value:
            pack(item, out)
    elif isinstance(value, dict):
        size(len(value), 0xA0, 0xD8, out)
        for key, item in value.items():
            pack(key, out)
            pack(item, out)
    elif isinstance(value, Structure):
        out.append(0xB0 | len(value.fields))
        out.append(value.tag)
        for item in value.fields:
            pack(item, out)
    else:
        raise TypeError(value)


def size(n, tiny, wide, out):
    if tiny is not None and n < 16:
        out.append(tiny | n)
    elif n < 0x100:
        out += bytes([wide, n])
    elif n < 0x10000:
        out += bytes([wide + 1]) + struct.pack(">H", n)
    else:
        out += bytes([wide + 2]) + struct.pack(">I", n)


class Unpacker:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        chunk = self.data[self.pos:self.pos + n]
        if len(chunk) != n:
            raise ValueError("short message")
        self.pos += n
        return chunk

    def value(self):
        m = self.take(1)[0]
        if m < 0x80:
            return m
        if m >= 0xF0:
            return m - 0x100
        hi, lo = m & 0xF0, m & 0x0F
        if hi == 0x80:
            return self.take(lo).decode()
        if hi == 0x90:
            return [self.value() for _ in range(lo)]
        if hi == 0xA0:
            return self.map(lo)
        if hi == 0xB0:
            tag = self.take(1)[0]
            return Structure(tag, [self.value() for _ in range(lo)])
        if m == 0xC0:
            return None
        if m in (0xC2, 0xC3):
            return m == 0xC3
        if m == 0xC1:
            return struct.unpack(">d", self.take(8))[0]
        if m in (0xC8, 0xC9, 0xCA, 0xCB):
            fmt = {0xC8: ">b", 0xC9: ">h", 0xCA: ">i", 0xCB: ">q"}[m]
            return struct.unpack(fmt, self.take(struct.calcsize(fmt)))[0]
        if m in (0xD0, 0xD1, 0xD2, 0xCC, 0xCD, 0xCE):
            n = self.count(m & 0x03 if m >= 0xD0 else m - 0xCC)
            data = self.take(n)
            return data.decode() if m >= 0xD0 else Bytes(data)
        if m in (0xD4, 0xD5, 0xD6):
            return [self.value() for _ in range(self.count(m - 0xD4))]
        if m in (0xD8, 0xD9, 0xDA):
            return self.map(self.count(m - 0xD8))
        raise ValueError(f"marker {m:#x}")

    def count(self, width):
        return int.from_bytes(self.take(1 << width), "big")

    def map(self, n):
        out = {}
        for _ in range(n):
            key = self.value()
            out[key] = self.value()
        return out


# The graph.

def typed(value):
    if isinstance(value, dict) and "$" in value:
        kind, v = value["$"], value["v"]
        if kind == "bytes":
            return Bytes(bytes.fromhex(v[0]))
        if kind == "float":
            return float(v[0])
        return Structure(STRUCT_TAGS[kind], list(v))
    if isinstance(value, dict):
        return {k: typed(x) for k, x in value.items()}
    if isinstance(value, list):
        return [typed(x) for x in value]
    return value


class Graph:
    def __init__(self, nodes, rels, unlisted=(), empty_labels=()):
        self.unlisted = set(unlisted)
        self.empty_labels = set(empty_labels)
        self.nodes = [{"id": n.get("id", i), "labels": n["labels"], "props": {k: typed(v) for k, v in n["props"].items()}}
                      for i, n in enumerate(nodes)]
        self.by_id = {n["id"]: n for n in self.nodes}
        self.packed = {}
        self.rels = [{"id": k, "type": r["type"], "start": self.nodes[r["start"]]["id"],
                      "end": self.nodes[r["end"]]["id"], "props": {p: typed(v) for p, v in r["props"].items()}}
                     for k, r in enumerate(rels)]

    def node(self, n):
        if n["id"] not in self.packed:
            out = bytearray()
            pack(Structure(0x4E, [n["id"], n["labels"], n["props"]]), out)
            self.packed[n["id"]] = Packed(out)
        return self.packed[n["id"]]

    def labels(self):
        return sorted({label for n in self.nodes for label in n["labels"]} - self.unlisted | self.empty_labels)

    def with_label(self, label):
        return [n for n in self.nodes if label in n["labels"]]


IDENT = r"`(?:[^`]|``)*`"
KEY = rf"m\.({IDENT})"
# Outside its identifiers and its one "LIMIT 1", a query holds no value of its own.
LITERAL = re.compile(r"['\"]|(?<![\w$])(?:\d|true\b|false\b|null\b|NaN\b|inf\b)", re.IGNORECASE)


def ident(text):
    return text[1:-1].replace("``", "`")


def check_parameters(query, params):
    """Refuses a query that writes a value into its text, or whose parameters are not the ones it names."""
    bare = re.sub(IDENT, "``", query).removesuffix(" LIMIT 1")
    found = LITERAL.search(bare)
    if found:
        raise Refused("Memgraph.ClientError.MemgraphError.MemgraphError",
                      f"the query text holds a literal at {found.group(0)!r}: {query}")
    named = set(re.findall(r"\$(\w+)", bare))
    if named != set(params):
        raise Refused("Memgraph.ClientError.MemgraphError.MemgraphError",
                      f"the query names the parameters {sorted(named)} but {sorted(params)} were sent: {query}")


def to_integer(value):
    # Cypher's toInteger: integers as they are, a text that reads as a number, else null.
    if isinstance(value, bool):
        return None
    if isinstance(value, int):
        return value
    if isinstance(value, str):
        try:
            return int(value.strip())
        except ValueError:
            return None
    return None


def equal(a, b):
    # Cypher's =: booleans equal only booleans, numbers compare by value.
    if isinstance(a, bool) or isinstance(b, bool):
        return a is b
    return a is not None and type(a) in (int, float, str) and a == b


def order_key(value):
    # Memgraph orders nulls last; other kinds apart, numbers together.
    if value is None:
        return (1,)
    if isinstance(value, bool):
        return (0, 0, value)
    if isinstance(value, (int, float)):
        return (0, 1, value)
    if isinstance(value, str):
        return (0, 2, value)
    return (0, 3, repr(value))


class Refused(Exception):
    def __init__(self, code, message):
        super().__init__(message)
        self.code = code
        self.message = message


def evaluate(graph, query, params):
    """The fields and rows of one of the adapter's queries."""
    check_parameters(query, params)
    if query == "MATCH (n) UNWIND labels(n) AS l RETURN DISTINCT l ORDER BY l":
        return ["l"], [[label] for label in graph.labels()]
    m = re.fullmatch(rf"MATCH \(m:({IDENT})\) RETURN m ORDER BY (.+)", query)
    if m:
        nodes = graph.with_label(ident(m.group(1)))
        if m.group(2) == "id(m)":
            nodes.sort(key=lambda n: n["id"])
        else:
            keys = [ident(k) for k in re.findall(KEY, m.group(2))]
            assert m.group(2) == ", ".join(f"m.`{k.replace('`', '``')}`" for k in keys), query
            nodes.sort(key=lambda n: tuple(order_key(n["props"].get(k)) for k in keys))
        return ["m"], [[graph.node(n)] for n in nodes]
    m = re.fullmatch(rf"MATCH \(m:({IDENT})\) RETURN count\(m\) AS c", query)
    if m:
        return ["c"], [[len(graph.with_label(ident(m.group(1))))]]
    m = re.fullmatch(r"MATCH \(n\)(-\[r\]->|<-\[r\]-)\(m\) WHERE id\(n\) = \$id RETURN r, m ORDER BY type\(r\), id\(m\)",
                     query)
    if m:
        incoming, node = m.group(1) == "<-[r]-", params["id"]
        if not isinstance(node, int) or isinstance(node, bool):
            raise Refused("Memgraph.ClientError.MemgraphError.MemgraphError", f"a node id that is no integer: {node!r}")
        found = [(r, r["start"] if incoming else r["end"]) for r in graph.rels
                 if (r["end"] if incoming else r["start"]) == node]
        found.sort(key=lambda p: (p[0]["type"], p[1]))
        return ["r", "m"], [[Structure(0x52, [r["id"], r["start"], r["end"], r["type"], r["props"]]),
                             graph.node(graph.by_id[other])] for r, other in found]
    m = re.fullmatch(rf"MATCH \(m:({IDENT})\) WHERE (?:(id\(m\) = toInteger\(\$v\))|{KEY} = \$v|"
                     rf"coalesce\(({KEY}(?:, {KEY})*)\) = \$v) RETURN m LIMIT 1", query)
    if m:
        if m.group(2):
            value, keys = to_integer(params["v"]), None
        else:
            value = params["v"]
            keys = [ident(m.group(3))] if m.group(3) else [ident(k) for k in re.findall(KEY, m.group(4))]
        for n in graph.with_label(ident(m.group(1))):
            if keys is None:
                have = n["id"]
            else:
                # coalesce: the first key property the node holds.
                have = next((n["props"][k] for k in keys if n["props"].get(k) is not None), None)
            if equal(have, value):
                return ["m"], [[graph.node(n)]]
        return ["m"], []
    raise Refused("Memgraph.ClientError.MemgraphError.MemgraphError", f"the fake does not answer: {query}")


class Server:
    def __init__(self, graph, auth, chunk, versions):
        self.graph = graph
        self.auth = auth
        self.chunk = chunk
        self.versions = versions
        self.lock = threading.Lock()
        self.connections = 0
        self.handshakes = []
        self.messages = []
        self.fail = None
        self.open = set()

    def log(self, entry):
        with self.lock:
            self.messages.append(entry)

    def serve(self, conn):
        with self.lock:
            self.connections += 1
            self.open.add(conn)
        try:
            Session(self, conn).run()
        except (OSError, ValueError, ssl.SSLError):
            pass
        finally:
            with self.lock:
                self.open.discard(conn)
            try:
                conn.close()
            except OSError:
                pass

    def drop(self):
        with self.lock:
            for conn in list(self.open):
                try:
                    conn.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass


class Session:
    def __init__(self, server, conn):
        self.server = server
        self.conn = conn
        self.buffer = b""
        self.failed = False
        self.result = None  # [fields, rows, position, fail_after]

    def read(self, n):
        while len(self.buffer) < n:
            data = self.conn.recv(65536)
            if not data:
                raise ValueError("closed")
            self.buffer += data
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def message(self):
        data = b""
        while True:
            n = int.from_bytes(self.read(2), "big")
            if n == 0:
                if data:
                    return Unpacker(data).value()
                continue
            data += self.read(n)

    def send(self, tag, *fields):
        body = bytearray()
        pack(Structure(tag, list(fields)), body)
        out = bytearray()
        step = self.server.chunk or 0xFFFF
        if self.server.chunk:
            out += b"\x00\x00"
        for i in range(0, len(body), step):
            piece = body[i:i + step]
            out += struct.pack(">H", len(piece)) + piece
        out += b"\x00\x00"
        self.conn.sendall(out)

    def handshake(self):
        data = self.read(20)
        if data[:4] != b"\x60\x60\xB0\x17":
            raise ValueError("no Bolt magic")
        proposals = [data[4 + 4 * i:8 + 4 * i] for i in range(4)]
        with self.server.lock:
            self.server.handshakes.append([p.hex() for p in proposals])
        for p in proposals:
            major, minor, span = p[3], p[2], p[1]
            for v in range(minor, max(minor - span, 0) - 1, -1):
                if (major, v) in self.server.versions:
                    self.conn.sendall(bytes([0, 0, v, major]))
                    return True
        self.conn.sendall(b"\x00\x00\x00\x00")
        return False

    def run(self):
        if not self.handshake():
            return
        while True:
            msg = self.message()
            name = NAMES.get(msg.tag, hex(msg.tag))
            entry = {"type": name}
            if msg.tag == RUN:
                entry.update(query=msg.fields[0], params=msg.fields[1], extra=msg.fields[2] if len(msg.fields) > 2 else None)
            elif msg.tag in (PULL, DISCARD):
                entry.update(extra=msg.fields[0])
            elif msg.tag == HELLO:
                entry.update(extra={k: v for k, v in msg.fields[0].items() if k != "credentials"},
                             has_credentials="credentials" in msg.fields[0])
            self.server.log(entry)
            if msg.tag == GOODBYE:
                return
            if msg.tag == RESET:
                self.failed, self.result = False, None
                self.send(SUCCESS, {})
            elif self.failed:
                self.send(IGNORED)
            elif msg.tag == HELLO:
                if not self.hello(msg.fields[0]):
                    return
            elif msg.tag == RUN:
                self.run_query(msg.fields[0], msg.fields[1])
            elif msg.tag == PULL:
                self.pull(msg.fields[0])
            elif msg.tag == DISCARD:
                self.result = None
                self.send(SUCCESS, {})
            elif msg.tag in (BEGIN, COMMIT, ROLLBACK):
                self.send(SUCCESS, {})
            else:
                self.refuse("Memgraph.ClientError.Request.Invalid", f"unknown message {name}")

    def refuse(self, code, message):
        self.failed, self.result = True, None
        self.send(FAILURE, {"code": code, "message": message})

    def hello(self, extra):
        auth = self.server.auth
        if auth is not None:
            given = (extra.get("principal"), extra.get("credentials"))
            if extra.get("scheme") != "basic" or given != auth:
                self.send(FAILURE, {"code": "Memgraph.ClientError.Security.Unauthenticated",
                                    "message": "Authentication failure"})
                return False
        self.send(SUCCESS, {"server": "Neo4j/5.2.0 compatible graph database server - fake", "connection_id": "bolt-1"})
        return True

    def run_query(self, query, params):
        fail = self.server.fail
        if fail and fail["match"] in query and fail.get("stage", "run") == "run":
            return self.refuse("Memgraph.TransientError.MemgraphError.MemgraphError", "injected failure")
        try:
            fields, rows = evaluate(self.server.graph, query, params)
        except Refused as refused:
            return self.refuse(refused.code, refused.message)
        after = fail.get("after", 0) if fail and fail["match"] in query else None
        self.result = [fields, rows, 0, after]
        self.send(SUCCESS, {"fields": fields, "t_first": 0, "qid": 0})

    def pull(self, extra):
        if self.result is None:
            return self.refuse("Memgraph.ClientError.Request.Invalid", "nothing to pull")
        if extra.get("qid", -1) not in (-1, 0):
            return self.refuse("Memgraph.ClientError.Request.Invalid", "no such query id")
        fields, rows, pos, after = self.result
        n = extra.get("n", -1)
        end = len(rows) if n == -1 else min(len(rows), pos + n)
        for i in range(pos, end):
            if after is not None and i == after:
                return self.refuse("Memgraph.TransientError.MemgraphError.MemgraphError", "injected failure mid-stream")
            self.send(RECORD, rows[i])
        self.result[2] = end
        if end < len(rows):
            self.send(SUCCESS, {"has_more": True})
        else:
            self.result = None
            self.send(SUCCESS, {"type": "r", "t_last": 0})


def control_handler(server):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def reply(self, body):
            data = json.dumps(body).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            with server.lock:
                self.reply({"connections": server.connections, "handshakes": server.handshakes,
                            "messages": server.messages})

        def do_POST(self):
            body = json.loads(self.rfile.read(int(self.headers.get("Content-Length", 0))) or b"{}")
            if self.path == "/_fail":
                server.fail = body if body.get("match") is not None else None
            elif self.path == "/_drop":
                server.drop()
            self.reply({})
    return Handler


def main(argv):
    args = list(argv)
    auth = tls = None
    chunk = 0
    versions = {(4, v) for v in range(5)}
    family, host = socket.AF_INET, "127.0.0.1"
    if "--auth" in args:
        i = args.index("--auth")
        auth = tuple(args[i + 1].split(":", 1))
        del args[i:i + 2]
    if "--tls" in args:
        i = args.index("--tls")
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args[i + 1], args[i + 2])
        del args[i:i + 3]
    if "--chunk" in args:
        i = args.index("--chunk")
        chunk = int(args[i + 1])
        del args[i:i + 2]
    if "--versions" in args:
        i = args.index("--versions")
        versions = {tuple(int(x) for x in v.split(".")) for v in args[i + 1].split(",")}
        del args[i:i + 2]
    if "--ipv6" in args:
        args.remove("--ipv6")
        family, host = socket.AF_INET6, "::1"
    if args[0] == "--generate":
        count = int(args[1])
        graph = Graph([{"labels": ["Item"], "props": {"name": f"item{i}", "n": i}} for i in range(count)], [])
    else:
        with open(args[0]) as f:
            spec = json.load(f)
        graph = Graph(spec["nodes"], spec["rels"], spec.get("unlisted", ()), spec.get("empty_labels", ()))
    server = Server(graph, auth, chunk, versions)

    listener = socket.socket(family, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((host, 0))
    listener.listen(64)
    control = http.server.ThreadingHTTPServer(("127.0.0.1", 0), control_handler(server))
    threading.Thread(target=control.serve_forever, daemon=True).start()
    print(listener.getsockname()[1], control.server_address[1], flush=True)

    def accept():
        while True:
            conn, _ = listener.accept()
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=serve_one, args=(conn,), daemon=True).start()

    def serve_one(conn):
        if tls is not None:
            try:
                conn = tls.wrap_socket(conn, server_side=True)
            except (ssl.SSLError, OSError):
                conn.close()
                return
        server.serve(conn)

    accept()


if __name__ == "__main__":
    main(sys.argv[1:])
