#!/usr/bin/env python3
"""Checks that every include in src/ runs down the layers of the README's
Layout section, lowest first: unicode; core; libs; exec; the source families
(formats and net lowest of them); open; python on top.

Usage: check_layers.py SRC_DIR. Prints each include that reaches up and
exits 1 when there is one.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/([^"]*)"')

# What every source family may include besides itself; of exec only the run
# frame (exec/run/), checked apart.
BASE = {"unicode", "core", "libs"}
LOWEST_FAMILIES = {"formats", "net"}
FAMILIES = {"formats", "net", "text", "code", "files", "relational", "web",
            "graph", "stores", "logs", "forges", "services"}

ALLOWED = {
    "unicode": set(),
    "core": {"unicode"},
    "libs": {"unicode", "core"},
    "exec": BASE,
    "translate": BASE,
    "formats": BASE,
    "net": BASE,
    "web": BASE | LOWEST_FAMILIES | {"text", "files", "relational"},
    "open": BASE | FAMILIES,
}
for family in FAMILIES - ALLOWED.keys():
    ALLOWED[family] = BASE | LOWEST_FAMILIES

# Inside core, the time types serve values and know nothing of the query
# language: what they need of it is passed in.
CORE_TIME_ALLOWED = {"time", "text", "value"}


def may_include(unit, path, target, rest):
    if path.startswith("core/time/") and target == "core":
        return rest.split("/")[0] in CORE_TIME_ALLOWED
    if unit == target or unit == "python":
        return True
    if target == "exec" and rest.startswith("run/"):
        return unit in FAMILIES or unit == "open"
    return target in ALLOWED.get(unit, set())


def main(root):
    faults = []
    for folder, _, names in sorted(os.walk(root)):
        for name in sorted(names):
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            unit = relative.split("/")[0]
            if unit not in ALLOWED and unit != "python":
                faults.append(f"{path}: unit {unit} has no place in the layers")
                break
            with open(path, encoding="utf-8", errors="replace") as lines:
                for number, line in enumerate(lines, 1):
                    found = INCLUDE.match(line)
                    if found and not may_include(unit, relative, found.group(1), found.group(2)):
                        faults.append(f"{path}:{number}: {unit} includes {found.group(1)}/{found.group(2)}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
