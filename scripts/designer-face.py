#!/usr/bin/python3
"""Checks the task designer window's face and the owner of its centre.

The window's sides (the object tree's commands, the design surface's side) see the window through its face,
designer/DesignerWindow.h: what a side needs of a window (its dialogs' owner, the status line, a selection, the
inspector). The centre's editor and live objects have their own owner, designer/DesignerCentre.h, which the window
and both sides ask. The check fails when the face grows past --most pure virtual methods, when a side calls into
the window more than its --calls number (the window reference the side's header declares, "TDesignerWindow &W;",
counted as "W." in its source), or when a map keyed by live objects (std::map, std::unordered_map, QHash, QMap
from "QObject *") is declared in a designer header other than the centre's: the live objects are mapped there only.
Every accessor of the window (designer/TaskDesigner.h: "Name() const { return m_name; }") has a caller somewhere
in the tree; one that nothing calls is reported.

usage: designer-face.py --most N [--calls SIDE=N]... ROOT
Prints what it counted and each fault; the exit status is 1 when there is a fault.
"""
import os
import re
import sys

FACE = os.path.join("designer", "DesignerWindow.h")
OWNER = os.path.join("designer", "DesignerCentre.h")
PURE_VIRTUAL = re.compile(r'^\s*virtual\b[^;]*=\s*0\s*;', re.M)
WINDOW_MEMBER = re.compile(r'\bTDesignerWindow\s*&\s*(\w+)\s*;')
WINDOW = os.path.join("designer", "TaskDesigner.h")
ACCESSOR = re.compile(r'\b(\w+)\(\)\s*const\s*(?:override\s*)?\{\s*return\s+m_\w+;\s*\}')
SKIP = {"build", ".git", "fixture"}
LIVE_MAP = re.compile(r'\b(?:std::map|std::unordered_map|QHash|QMap)\s*<\s*(?:const\s+)?QObject\s*\*')


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def without_comments(text):
    return re.sub(r'//[^\n]*', '', text)


def main(argv):
    args = argv[1:]
    most = None
    calls = {}
    root = None
    while args:
        a = args.pop(0)
        if a == "--most" and args:
            most = int(args.pop(0))
        elif a == "--calls" and args and "=" in args[0]:
            side, n = args.pop(0).split("=", 1)
            calls[side] = int(n)
        elif root is None and not a.startswith("--"):
            root = a
        else:
            print(__doc__)
            return 2
    if most is None or root is None:
        print(__doc__)
        return 2
    faults = []
    face = without_comments(read(os.path.join(root, FACE)))
    virtuals = len(PURE_VIRTUAL.findall(face))
    print(f"{FACE}: {virtuals} pure virtual methods (at most {most})")
    if virtuals > most:
        faults.append(f"{FACE}: the window's face has {virtuals} pure virtual methods, more than {most}")
    for side, limit in sorted(calls.items()):
        header = os.path.join(root, "designer", side + ".h")
        source = os.path.join(root, "designer", side + ".cpp")
        found = WINDOW_MEMBER.search(without_comments(read(header)))
        if not found:
            faults.append(f"designer/{side}.h: no window reference (TDesignerWindow &NAME;) declared")
            continue
        name = found.group(1)
        n = len(re.findall(r'(?<![\w.>])' + re.escape(name) + r'\.', without_comments(read(source))))
        print(f"designer/{side}.cpp: {n} calls into the window (at most {limit})")
        if n > limit:
            faults.append(f"designer/{side}.cpp: {n} calls into the window, more than {limit}")
    folder = os.path.join(root, "designer")
    for name in sorted(os.listdir(folder)):
        rel = os.path.join("designer", name)
        if not name.endswith(".h") or rel == OWNER:
            continue
        for number, line in enumerate(read(os.path.join(folder, name)).splitlines(), 1):
            if LIVE_MAP.search(line.split("//", 1)[0]):
                faults.append(f"{rel}:{number}: live objects mapped outside {OWNER}: {line.strip()}")
    faults += uncalled_accessors(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


def uncalled_accessors(root):
    """The window's accessors that no file of the tree calls (their declaration aside)."""
    path = os.path.join(root, WINDOW)
    if not os.path.isfile(path):
        return []
    declared = {}
    for number, line in enumerate(read(path).splitlines(), 1):
        for m in ACCESSOR.finditer(line.split("//", 1)[0]):
            declared[m.group(1)] = number
    called = set()
    pattern = re.compile(r'\b(' + "|".join(map(re.escape, declared)) + r')\(') if declared else None
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if d not in SKIP and not d.startswith((".", "build"))]
        for name in filenames:
            if not name.endswith((".h", ".cpp")) or pattern is None:
                continue
            full = os.path.join(dirpath, name)
            for number, line in enumerate(without_comments(read(full)).splitlines(), 1):
                for m in pattern.finditer(line):
                    if not (os.path.samefile(full, path) and declared[m.group(1)] == number):
                        called.add(m.group(1))
    return [f"{WINDOW}:{number}: {name}() has no caller" for name, number in sorted(declared.items(), key=lambda x: x[1])
            if name not in called]


if __name__ == "__main__":
    sys.exit(main(sys.argv))
