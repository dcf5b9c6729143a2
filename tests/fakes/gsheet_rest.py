"""A loopback stand-in for the Google Sheets API v4, for the two requests a spreadsheet is read
with: `GET /v4/spreadsheets/ID?fields=sheets.properties.title` and
`GET /v4/spreadsheets/ID/values/RANGE?valueRenderOption=UNFORMATTED_VALUE`.

    gsheet_rest.py

It prints its port on the first line of standard output and serves until killed. GET /_log
answers the requests it has had, in order, each as [path, Authorization header or null].
Spreadsheets:
- "book": the sheets "People", "Q1" and "Zoë x", and a sheet list element without a title;
  a range must be a title in single quotes (an unquoted "Q1" would be the cell Q1, and is
  answered with that one cell);
- "errbook": its title list is answered 200 with an error object;
- "denied": answered 403;
- "brokenbook": its second sheet's values are answered 500.
A float -0.0 is sent as the integer text -0.
"""
import http.server
import json
import re
import sys
import urllib.parse

BOOK = {
    "People": [
        ["  Name ", "", "Name", 2024, True, 2.5, None, "c9", ""],
        ["Ann", 3, 3.5, "007", "", None, [1, "a"], {"k": 1}, 9223372036854775808, "beyond"],
        [],
        ["Bob"],
        "not a row",
    ],
    "Q1": [["k", "v"], ["a", 1], ["b", -2], ["z", -0.0]],
    "Zoë x": [],
}


def make_handler():
    log = []

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def reply(self, body, status=200):
            payload = re.sub(r"(?<![\w.])-0\.0(?![\w.])", "-0", json.dumps(body)).encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload)

        def do_GET(self):
            if self.path == "/_log":
                return self.reply(log)
            log.append([self.path, self.headers.get("Authorization")])
            path, _, query = self.path.partition("?")
            parts = path.split("/")
            if parts[:3] != ["", "v4", "spreadsheets"] or len(parts) < 4:
                return self.reply({"error": {"code": 404, "message": "no such path"}}, 404)
            book = parts[3]
            if book == "denied":
                return self.reply({"error": {"code": 403, "message": "The caller does not have permission"}}, 403)
            if len(parts) == 4:
                if not query.startswith("fields=sheets.properties.title"):
                    return self.reply({"error": {"message": "expected fields"}}, 400)
                if book == "errbook":
                    return self.reply({"error": {"code": 400, "message": "Requested entity was not found."}})
                titles = [{"properties": {"title": t}} for t in BOOK]
                titles.insert(1, {"properties": {"sheetId": 7}})
                return self.reply({"sheets": titles})
            if parts[4] != "values" or not query.startswith("valueRenderOption=UNFORMATTED_VALUE"):
                return self.reply({"error": {"message": "expected values"}}, 400)
            rng = urllib.parse.unquote("/".join(parts[5:]))
            if not (rng.startswith("'") and rng.endswith("'") and len(rng) >= 2):
                return self.reply({"range": rng, "values": [["the cell " + rng]]})
            title = rng[1:-1].replace("''", "'")
            if book == "brokenbook" and title == "Q1":
                return self.reply({"error": {"message": "backend"}}, 500)
            if title not in BOOK:
                return self.reply({"error": {"message": "Unable to parse range"}}, 400)
            answer = {"range": rng}
            if BOOK[title]:
                answer["values"] = BOOK[title]
            return self.reply(answer)

    return Handler


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler())
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
