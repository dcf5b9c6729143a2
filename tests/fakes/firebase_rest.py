"""A loopback stand-in for the Firebase Realtime Database REST interface, answering
`GET /PATH.json?shallow=true[&QUERY]` from a fixture JSON file.

    firebase_rest.py FIXTURE.json

It prints its port on the first line of standard output and serves until killed. GET /_log
answers the request lines it has had, in order. Besides the fixture's data:
- a query holding auth=wrong is answered 401 everywhere;
- "secret" and "secret/closed" are answered 401, the locations below "secret" otherwise served;
- a location under "gone" is answered 404;
- "flaky" is answered 503 the first time it is asked for, then served;
- "garbage" is answered with a body that is no JSON;
- a request without "shallow=true" as its first parameter is answered 400.
"""
import http.server
import json
import sys
import urllib.parse


def make_handler(data):
    log = []
    asked = set()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def reply(self, body, status=200, raw=None):
            payload = raw if raw is not None else json.dumps(body).encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload)

        def do_GET(self):
            if self.path == "/_log":
                return self.reply(log)
            log.append(self.path)
            path, _, query = self.path.partition("?")
            if not path.endswith(".json") or not query.startswith("shallow=true"):
                return self.reply({"error": "expected PATH.json?shallow=true"}, 400)
            if "auth=wrong" in query.split("&") or self.headers.get("Authorization"):
                return self.reply({"error": "Permission denied"}, 401)
            keys = [urllib.parse.unquote(k) for k in path[1:-len(".json")].split("/") if k]
            where = "/".join(keys[1:])
            if where in ("secret", "secret/closed"):
                return self.reply({"error": "Permission denied"}, 401)
            if where.split("/")[0] == "gone":
                return self.reply({"error": "Not found"}, 404)
            if where == "flaky" and where not in asked:
                asked.add(where)
                return self.reply({"error": "busy"}, 503)
            if where == "garbage":
                return self.reply(None, raw=b"<html>no json</html>")
            node = data
            for key in keys:
                if isinstance(node, dict):
                    node = node.get(key)
                elif isinstance(node, list) and key.isdigit() and int(key) < len(node):
                    node = node[int(key)]
                else:
                    node = None
            # Shallow: one level, the values of containers replaced by true.
            if isinstance(node, dict):
                node = {k: True if isinstance(v, (dict, list)) else v for k, v in node.items()}
            elif isinstance(node, list):
                node = [True for _ in node]
            return self.reply(node)

    return Handler


def main():
    with open(sys.argv[1], encoding="utf-8") as fixture:
        data = json.load(fixture)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(data))
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
