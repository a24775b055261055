#!/usr/bin/python3
"""Finds source files grown past a length a reader can hold.

A .cpp or .h file of more than --most lines (default 1500) is reported, and makes the exit status 1: such a file is
split by what its parts do, as the record inspector is (painter, input, editing). Build folders, .git and test
fixtures are skipped.

usage: file-lengths.py [--most N] ROOT
"""
import os
import sys

SKIP = {"build", ".git", "fixture"}


def main(argv):
    args = argv[1:]
    most = 1500
    if len(args) >= 2 and args[0] == "--most":
        most = int(args[1])
        args = args[2:]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    root = args[0]
    longest, count, found = (0, ""), 0, 0
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(d for d in dirnames if d not in SKIP and not d.startswith(".") and
                             not d.startswith("build"))
        for name in sorted(filenames):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(dirpath, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = sum(1 for _ in f)
            count += 1
            longest = max(longest, (lines, os.path.relpath(path, root)))
            if lines > most:
                found += 1
                print(f"{os.path.relpath(path, root)}: {lines} lines, more than {most}")
    if found:
        return 1
    print(f"no source file of more than {most} lines among {count} (the longest: {longest[1]}, {longest[0]})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
