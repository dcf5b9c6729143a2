"""A loopback stand-in for the CloudWatch Logs JSON 1.1 interface.

Every request must be a POST of "application/x-amz-json-1.1" naming its operation in
x-amz-target ("Logs_20140328.OPERATION") and signed with Signature Version 4 for "logs" by
one of the keys it is given (checked with botocore). It answers DescribeLogGroups and
FilterLogEvents from a fixture, page by page with "nextToken". Run as a program it prints
its port on the first line of standard output and serves until killed:

    cloudwatch_http.py FIXTURE.json KEY_ID:SECRET[:TOKEN]...

A fixture holds {"groups": {NAME: [EVENT, ...], ...}, "group_page": N, "event_page": N}:
groups are listed in the fixture's order, at most group_page a page; a group's events are
answered in the fixture's order, those whose "timestamp" lies within startTime..endTime
(both included) and whose "message" holds filterPattern as plain text, at most
event_page a page and never more than the request's "limit". An event is sent as written
but for a member whose text is "#raw:TEXT", which is sent as the raw JSON TEXT (a float
timestamp, say); such a member is not compared with the window.

Control: GET /_stats answers {"requests": [{"operation", "body", "content_type"}...]} (the
bodies as sent, text); POST /_set with {"fail": {"match": TEXT, "status": N, "body": TEXT}}
makes every request whose body holds TEXT answer so, with a "location" member also that
Location header ({"fail": null} ends it), and
{"event_page": N} changes the page size.
"""
import http.server
import json
import re
import sys

from aws_sigv4 import sigv4_refusal

RAW = "#raw:"
PREFIX = "Logs_20140328."


def dumps(value):
    text = json.dumps(value, separators=(",", ":"), ensure_ascii=False)
    return re.sub(r'"' + re.escape(RAW) + r'([^"]*)"', r"\1", text)


def in_window(event, request):
    stamp = event.get("timestamp")
    if not isinstance(stamp, int):
        return True
    if "startTime" in request and stamp < request["startTime"]:
        return False
    if "endTime" in request and stamp > request["endTime"]:
        return False
    message = event.get("message")
    return "filterPattern" not in request or isinstance(message, str) and request["filterPattern"] in message


def page(items, request, size):
    start = int(request.get("nextToken", "t0")[1:])
    if "limit" in request:
        size = min(size, request["limit"])
    chunk = items[start:start + size]
    token = "t%d" % (start + size) if start + size < len(items) else None
    return chunk, token


def make_handler(fixture, keys):
    stats = {"requests": []}
    state = {"fail": None, "event_page": fixture.get("event_page", 10000)}
    groups = fixture["groups"]

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        disable_nagle_algorithm = True  # headers and body go out in two writes

        def log_message(self, *args):
            pass

        def reply(self, status, text, location=None):
            data = text.encode()
            self.send_response(status)
            if location is not None:
                self.send_header("Location", location)
            self.send_header("Content-Type", "application/x-amz-json-1.1")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def error(self, status, kind, message):
            self.reply(status, json.dumps({"__type": "com.amazonaws.logs#" + kind, "message": message}))

        def do_GET(self):
            if self.path != "/_stats":
                return self.reply(404, "{}")
            self.reply(200, json.dumps(stats))

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            if self.path == "/_set":
                state.update(json.loads(body))
                return self.reply(200, "{}")
            target = self.headers.get("x-amz-target", "")
            operation = target[len(PREFIX):] if target.startswith(PREFIX) else None
            stats["requests"].append({"operation": operation, "body": body.decode(),
                                      "content_type": self.headers.get("Content-Type")})
            refusal = sigv4_refusal("POST", self.headers.get("Host", ""), self.path, self.headers, body, "logs",
                                    keys)
            if refusal is not None:
                return self.error(400, "InvalidSignatureException", refusal)
            if self.headers.get("Content-Type") != "application/x-amz-json-1.1" or self.path != "/":
                return self.error(400, "SerializationException", "not a JSON 1.1 request to /")
            fail = state["fail"]
            if fail is not None and fail["match"] in body.decode():
                return self.reply(fail["status"], fail.get("body", ""), fail.get("location"))
            request = json.loads(body)
            if operation == "DescribeLogGroups":
                names, token = page(list(groups), request, fixture.get("group_page", 50))
                answer = {"logGroups": [{"logGroupName": n, "arn": "arn:aws:logs:x:1:log-group:" + n}
                                        for n in names]}
            elif operation == "FilterLogEvents":
                name = request.get("logGroupName")
                if name not in groups:
                    return self.error(400, "ResourceNotFoundException", "The specified log group does not exist.")
                events = [e for e in groups[name] if in_window(e, request)]
                chunk, token = page(events, request, state["event_page"])
                answer = {"events": chunk, "searchedLogStreams": []}
            else:
                return self.error(400, "UnknownOperationException", "no operation %r" % operation)
            if token is not None:
                answer["nextToken"] = token
            self.reply(200, dumps(answer))

    return Handler


def main(argv):
    with open(argv[0], encoding="utf-8") as f:
        fixture = json.load(f)
    keys = {}
    for spec in argv[1:]:
        key_id, secret, *token = spec.split(":")
        keys[key_id] = (secret, token[0] if token else None)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(fixture, keys))
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv[1:])
