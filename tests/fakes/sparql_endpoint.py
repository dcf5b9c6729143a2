"""A SPARQL 1.1 endpoint on loopback: rdflib evaluates the queries it is sent
over a Turtle file and answers application/sparql-results+json.

POST /sparql takes the protocol's query operation as a URL-encoded form
body and logs the query with its request headers. Other paths misbehave on
purpose: /moved answers 302 to /sparql, /rNNN answers status NNN to
/sparql, /loop answers 302 to itself, /to/URL (URL percent-encoded) answers
307 to URL, /xml answers the results as XML, /broken answers 500 with a
body. Run as a program it prints its port on the first line of standard
output and serves until killed, over TLS when given a certificate and its
key:

    sparql_endpoint.py DATA.ttl [CERT.pem KEY.pem]

Control: GET /_stats answers {"queries": [{"query", "content_type",
"accept", "user_agent", "authorization", "raw"}, ...]}; POST /_control with
{"fail": TEXT} makes every query holding TEXT answer 500 ({"fail": null}
ends it).
"""
import http.server
import json
import re
import ssl
import sys
import urllib.parse

import rdflib


def make_handler(graph):
    log = []
    control = {"fail": None}

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def reply(self, status, body, content_type="application/sparql-results+json", extra=()):
            data = body.encode() if isinstance(body, str) else body
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            for name, value in extra:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            if self.path == "/_stats":
                return self.reply(200, json.dumps({"queries": log}), "application/json")
            self.reply(404, "not here", "text/plain")

        def do_POST(self):
            raw = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
            if self.path == "/_control":
                control.update(json.loads(raw))
                return self.reply(200, "{}", "application/json")
            fields = urllib.parse.parse_qs(raw, keep_blank_values=True)
            query = fields.get("query", [""])[0]
            log.append({"query": query, "raw": raw, "path": self.path,
                        "content_type": self.headers.get("content-type"), "accept": self.headers.get("accept"),
                        "user_agent": self.headers.get("user-agent"),
                        "authorization": self.headers.get("authorization")})
            path = urllib.parse.urlsplit(self.path).path
            if path == "/moved":
                return self.reply(302, "", "text/plain", [("Location", "/sparql")])
            if re.fullmatch(r"/r30[0-9]", path):
                return self.reply(int(path[2:]), "", "text/plain", [("Location", "/sparql")])
            if path == "/loop":
                return self.reply(302, "", "text/plain", [("Location", "/loop")])
            if path.startswith("/to/"):
                return self.reply(307, "", "text/plain", [("Location", urllib.parse.unquote(path[4:]))])
            if path == "/broken" or (control["fail"] is not None and control["fail"] in query):
                return self.reply(500, "Virtuoso 42000 Error: the store is down", "text/plain")
            if path not in ("/sparql", "/xml"):
                return self.reply(404, "not here", "text/plain")
            try:
                result = graph.query(query)
            except Exception as error:  # a query the engine refuses
                return self.reply(400, "parse error: " + str(error), "text/plain")
            if path == "/xml":
                return self.reply(200, result.serialize(format="xml"), "application/sparql-results+xml")
            self.reply(200, result.serialize(format="json"))

    return Handler


def main(argv):
    graph = rdflib.Graph()
    graph.parse(argv[0], format="turtle")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(graph))
    if len(argv) == 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(argv[1], argv[2])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv[1:])
