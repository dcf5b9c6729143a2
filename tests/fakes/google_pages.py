"""A loopback stand-in for the Firestore and Datastore REST interfaces, for what the emulators do
not show: listings of collection ids and of kinds that come in several pages, page tokens that
need escaping, a collection and a subcollection listing that fail once, references that leave the database, and
peers that page for ever.

    google_pages.py [endless]

It prints its port on the first line of standard output and serves until killed; GET /_log
answers the request lines it has had, in order.
"""
import http.server
import json
import sys
import urllib.parse

ROOT = "/v1/projects/p/databases/d/documents"
NAME = "projects/p/databases/d/documents/"


def kind(name):
    return {"entity": {"key": {"path": [{"kind": "__kind__", "name": name}]}}}


def make_handler(endless):
    log = []
    failures = {"sub": 1, "b": 1}

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def reply(self, body, status=200):
            data = json.dumps(body).encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            if self.path == "/_log":
                return self.reply(log)
            log.append("GET " + self.path)
            path, _, query = self.path.partition("?")
            token = urllib.parse.parse_qs(query).get("pageToken")
            if path == ROOT + "/a":
                if endless:
                    return self.reply({"documents": [], "nextPageToken": "x"})
                if token is None:
                    return self.reply({"documents": [{"name": NAME + "a/d", "fields": {
                        "f": {"stringValue": "v"},
                        "away": {"referenceValue": "projects/other/databases/d/documents/a/d"},
                        "up": {"referenceValue": NAME + "a/../b"}}}], "nextPageToken": "a+b/c="})
                # The token comes back escaped, so "+" is no blank.
                if token == ["a+b/c="] and "a%2Bb%2Fc%3D" in query:
                    return self.reply({"documents": [{"name": NAME + "a/e", "fields": {}}]})
                return self.reply({"error": "token"}, 400)
            if path == ROOT + "/b":
                if failures["b"]:
                    failures["b"] -= 1
                    return self.reply({}, 503)
                return self.reply({"documents": [{"name": NAME + "b/z"}]})
            self.reply({}, 404)

        def do_POST(self):
            body = json.loads(self.rfile.read(int(self.headers.get("Content-Length", "0"))) or b"{}")
            log.append("POST %s %s" % (self.path, json.dumps(body, sort_keys=True)))
            if self.path == ROOT + ":listCollectionIds":
                if endless and body.get("pageToken"):
                    return self.reply({"collectionIds": [], "nextPageToken": "x"})
                if "pageToken" not in body:
                    return self.reply({"collectionIds": ["a"], "nextPageToken": "p2"})
                return self.reply({"collectionIds": ["b"]})
            if self.path == ROOT + "/a/d:listCollectionIds":
                if failures["sub"]:
                    failures["sub"] -= 1
                    return self.reply({}, 503)
                return self.reply({"collectionIds": ["s"]})
            if self.path.endswith(":listCollectionIds"):
                return self.reply({})
            if self.path == "/v1/projects/p:runQuery":
                cursor = body["query"].get("startCursor")
                if endless and cursor:
                    return self.reply({"batch": {"moreResults": "NOT_FINISHED", "endCursor": "x"}})
                if cursor is None:
                    return self.reply({"batch": {"entityResults": [kind("A")], "moreResults": "NOT_FINISHED",
                                                 "endCursor": "c1"}})
                return self.reply({"batch": {"entityResults": [kind("B"), kind("__Stat_Kind__")],
                                             "moreResults": "NO_MORE_RESULTS"}})
            self.reply({}, 404)

    return Handler


def main(endless):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(endless))
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv[1:] == ["endless"])
