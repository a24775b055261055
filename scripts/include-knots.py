#!/usr/bin/python3
"""Finds include knots inside a folder.

A file X.h with its X.cpp is one unit. Within each folder, unit A reaches unit B when a file of A includes a header
of B in the same folder. A group of units that all reach each other (a strongly connected component) is a knot: to
read or change one of them one has to know all. Groups of up to --max units (a class with its helper, a base and its
registry) are allowed; larger ones are reported and make the exit status 1.

usage: include-knots.py [--max N] [--known FILE] ROOT [FOLDER...]
Without folders every folder under ROOT holding .h or .cpp files is scanned (build folders skipped).
--known names knots still to be untied, one a line ("folder: A, B, C"): a knot whose units all stand in one
such line is tolerated, so none may grow or appear; a line no longer needed is reported, to be taken out.
The same file holds the order kept inside a folder, one a line ("folder: A, B below C"): none of the units
on the left may reach the one on the right through the folder's includes (a side of a window that reached
back into the window's own header again is reported, and makes the exit status 1).
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SKIP = {"build", ".git", "fixture"}


def units_of(root, folder):
    """Maps each unit stem of one folder to the set of same-folder stems its files include."""
    path = os.path.join(root, folder)
    units = {}
    for name in sorted(os.listdir(path)):
        stem, ext = os.path.splitext(name)
        if ext not in (".h", ".cpp") or not os.path.isfile(os.path.join(path, name)):
            continue
        units.setdefault(stem, set())
    for name in sorted(os.listdir(path)):
        stem, ext = os.path.splitext(name)
        if stem not in units:
            continue
        with open(os.path.join(path, name), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = INCLUDE.match(line)
                if not m:
                    continue
                inc = m.group(1)
                # includes are written from the tree's root ("designer/X.h"); a bare name is the same folder
                inc_dir, inc_name = os.path.split(inc)
                if inc_dir and os.path.normpath(inc_dir) != os.path.normpath(folder):
                    continue
                inc_stem, inc_ext = os.path.splitext(inc_name)
                if inc_ext == ".h" and inc_stem in units and inc_stem != stem:
                    units[stem].add(inc_stem)
    return units


def knots(graph):
    """Strongly connected components of more than one unit (Tarjan, iterative)."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, edges = work[-1]
            advanced = False
            for nxt in edges:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter
                    counter += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(graph[nxt]))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    top = stack.pop()
                    on_stack.discard(top)
                    group.append(top)
                    if top == node:
                        break
                if len(group) > 1:
                    result.append(sorted(group))
    return result


def source_folders(root):
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(d for d in dirnames if d not in SKIP and not d.startswith("."))
        if any(f.endswith((".h", ".cpp")) for f in filenames):
            yield os.path.relpath(dirpath, root)


def main(argv):
    limit = 3
    known, orders = [], []
    args = argv[1:]
    while len(args) >= 2 and args[0] in ("--max", "--known"):
        if args[0] == "--max":
            limit = int(args[1])
        else:
            known, orders = read_known(args[1])
        args = args[2:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    root, folders = args[0], args[1:]
    if not folders:
        folders = list(source_folders(root))
    found, used = 0, set()
    for folder in folders:
        for group in knots(units_of(root, folder)):
            if len(group) <= limit:
                continue
            line = next((i for i, (f, units) in enumerate(known) if f == folder and set(group) <= units), None)
            if line is not None:
                used.add(line)
                continue
            found += 1
            print(f"{folder}: {len(group)} units include each other: {', '.join(group)}")
    for folder, lower, upper in orders:
        graph = units_of(root, folder) if folder in folders or os.path.isdir(os.path.join(root, folder)) else {}
        if upper not in graph:
            found += 1
            print(f"{folder}: {upper} is gone, take its order line out")
            continue
        for unit in sorted(lower):
            if unit in graph and upper in reach(graph, unit):
                found += 1
                print(f"{folder}: {unit} reaches {upper}, which stands above it")
    for i, (folder, units) in enumerate(known):
        if i not in used:
            print(f"known knot untied, take its line out: {folder}: {', '.join(sorted(units))}")
    if found:
        return 1
    print(f"no new include knot of more than {limit} units in {len(folders)} folders ({len(used)} known, "
          f"{len(orders)} orders kept)")
    return 0


def reach(graph, start):
    """The units a unit reaches through the includes, directly or through others."""
    seen, work = set(), [start]
    while work:
        for nxt in graph.get(work.pop(), ()):
            if nxt not in seen:
                seen.add(nxt)
                work.append(nxt)
    return seen


def read_known(path):
    known, orders = [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            folder, units = line.split(":", 1)
            if " below " in units:
                lower, upper = units.split(" below ", 1)
                orders.append((folder.strip(), {u.strip() for u in lower.split(",") if u.strip()}, upper.strip()))
                continue
            known.append((folder.strip(), {u.strip() for u in units.split(",") if u.strip()}))
    return known, orders


if __name__ == "__main__":
    sys.exit(main(sys.argv))
