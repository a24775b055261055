#!/usr/bin/python3
"""Counts the comparisons with object type codes outside the type descriptor.

What a type can do is a flag of its descriptor (taskmodel/ObjectTypes.cpp); a line elsewhere that compares a
type code with a value of TObjectType ("== obtDataSet", "!= obtDBGrid") decides by the type instead. Such lines
stay for wiring that differs per type; their number may only shrink.

usage: type-code-comparisons.py --most N ROOT
Prints each such line and the count; the exit status is 1 when there are more than N.
"""
import os
import re
import sys

COMPARISON = re.compile(r'[=!]=\s*obt[A-Z]')
FOLDERS = ["platform", "db", "foundation", "components", "taskmodel", "controls", "services", "analytics",
           "inspector", "runner", "designer", "app", "updater", "weighing"]
DESCRIPTOR = os.path.join("taskmodel", "ObjectTypes.cpp")


def comparisons(root):
    found = []
    for folder in FOLDERS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames[:] = sorted(d for d in dirnames if d not in ("build", ".git", "fixture"))
            for name in sorted(filenames):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                if rel == DESCRIPTOR:
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        if COMPARISON.search(line):
                            found.append(f"{rel}:{number}: {line.strip()}")
    return found


def main(argv):
    if len(argv) != 4 or argv[1] != "--most":
        print(__doc__)
        return 2
    most = int(argv[2])
    found = comparisons(argv[3])
    for line in found:
        print(line)
    print(f"{len(found)} comparisons with type codes outside the descriptor (at most {most})")
    return 1 if len(found) > most else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
