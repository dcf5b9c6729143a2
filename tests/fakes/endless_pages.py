"""A peer that never ends a listing: a loopback stand-in for the JSON interfaces of DynamoDB
and CloudWatch Logs whose named operations answer pages without items, each with another
cursor, for ever. The other operations answer one small finite page, so that a source can open.

    endless_pages.py OPERATION...   (names as in x-amz-target after the dot, e.g. Scan)

It prints its port on the first line of standard output and serves until killed;
GET /_count answers how many requests it has had.
"""
import http.server
import json
import sys

EMPTY = {
    "ListTables": {"TableNames": [], "LastEvaluatedTableName": "t"},
    "Scan": {"Items": [], "LastEvaluatedKey": {"id": {"S": "x"}}},
    "DescribeLogGroups": {"logGroups": [], "nextToken": "n"},
    "FilterLogEvents": {"events": [], "nextToken": "n"},
}
FINITE = {
    "ListTables": {"TableNames": ["t"]},
    "DescribeTable": {"Table": {"KeySchema": [{"AttributeName": "id", "KeyType": "HASH"}]}},
    "Scan": {"Items": []},
    "DescribeLogGroups": {"logGroups": [{"logGroupName": "g"}]},
    "FilterLogEvents": {"events": []},
}


def make_handler(endless):
    count = {"requests": 0}

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        disable_nagle_algorithm = True  # headers and body go out in two writes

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
            self.reply(count)

        def do_POST(self):
            self.rfile.read(int(self.headers.get("Content-Length", "0")))
            count["requests"] += 1
            operation = self.headers.get("x-amz-target", "").rpartition(".")[2]
            self.reply(EMPTY[operation] if operation in endless else FINITE.get(operation, {}))

    return Handler


def main(endless):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(set(endless)))
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv[1:])
