"""The `api` command of a forge's command-line client, played from a fixture file: a stand-in
for `gh api PATH` and `glab api PATH` that never leaves the machine.

    gh api PATH        (through fake_gh; fake_glab plays glab)

FAKE_FORGE_FIXTURE names a JSON file of the form
    {"routes": {PATH: REPLY}, "errors": {PATH: STDERR}}
keyed by the path as sent (percent-encoding included) without its paging query. A REPLY that is
a list is served in pages, as the forges page a listing: "per_page" items from the "page"-th
on (both from the query, 30 and 1 when absent). {"$raw": TEXT} is printed as it stands. An
"errors" entry, keyed by the path with or without its paging query, fails the request with
exit status 1 and that text on standard error; a path with no route fails like a missing
resource. Every argument vector is appended to FAKE_FORGE_LOG as one JSON line.
"""
import json
import os
import sys

NOT_FOUND = {"gh": "gh: Not Found (HTTP 404)", "glab": "glab: 404 Not Found (HTTP 404)"}


def split_paging(path):
    """The path without its per_page and page parameters, and those two numbers."""
    base, _, query = path.partition("?")
    kept, per_page, page = [], 30, 1
    for pair in query.split("&") if query else []:
        key, _, value = pair.partition("=")
        if key == "per_page":
            per_page = int(value)
        elif key == "page":
            page = int(value)
        else:
            kept.append(pair)
    return base + ("?" + "&".join(kept) if kept else ""), per_page, page


def main(client):
    with open(os.environ["FAKE_FORGE_LOG"], "a") as log:
        log.write(json.dumps(sys.argv[1:]) + "\n")
    if len(sys.argv) != 3 or sys.argv[1] != "api":
        sys.stderr.write(f"{client}: expected exactly `api PATH`, got {sys.argv[1:]}\n")
        return 2
    with open(os.environ["FAKE_FORGE_FIXTURE"]) as fixture:
        data = json.load(fixture)
    path = sys.argv[2]
    base, per_page, page = split_paging(path)
    errors = data.get("errors", {})
    for key in (path, base):
        if key in errors:
            sys.stderr.write("\n  " + errors[key] + "  \n")
            return 1
    if base not in data.get("routes", {}):
        sys.stderr.write(NOT_FOUND[client] + "\n")
        return 1
    reply = data["routes"][base]
    if isinstance(reply, dict) and "$raw" in reply:
        sys.stdout.write(reply["$raw"])
        return 0
    if isinstance(reply, list):
        reply = reply[(page - 1) * per_page:page * per_page]
    json.dump(reply, sys.stdout)
    return 0


