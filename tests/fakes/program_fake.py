#!/usr/bin/python3
"""A stand-in for a command-line program (gcloud, az) that TOLVO_GCLOUD or TOLVO_AZ names.

It appends its argument vector (without its own name) as one JSON line to the file that
PROGRAM_FAKE_LOG names, then answers by the first rule of the JSON file PROGRAM_FAKE_RULES
whose "args" are all among its arguments: {"args": [...], "stdout": TEXT, "stderr": TEXT,
"exit": N}; a lone surrogate U+DC80..U+DCFF in "stderr" is written as the byte it
escapes. The stdout text "#file:PATH" is the content of that file. Without a matching
rule it writes "no rule for ARGS" to standard error and exits 2.
"""
import json
import os
import sys


def main():
    args = sys.argv[1:]
    with open(os.environ["PROGRAM_FAKE_LOG"], "a", encoding="utf-8") as log:
        log.write(json.dumps(args) + "\n")
    with open(os.environ["PROGRAM_FAKE_RULES"], encoding="utf-8") as rules:
        for rule in json.load(rules):
            if all(arg in args for arg in rule["args"]):
                out = rule.get("stdout", "")
                if out.startswith("#file:"):
                    with open(out[6:], "rb") as source:
                        sys.stdout.buffer.write(source.read())
                else:
                    sys.stdout.write(out)
                sys.stderr.buffer.write(rule.get("stderr", "").encode("utf-8", "surrogateescape"))
                return rule.get("exit", 0)
    sys.stderr.write("no rule for %s\n" % json.dumps(args))
    return 2


if __name__ == "__main__":
    sys.exit(main())
