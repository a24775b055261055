#!/usr/bin/python3
"""Finds pointers in the docs that lead nowhere.

Every backticked text of README.md and docs/*.md that reads as a path of this tree (its first folder is one of the
tree's top folders) must name a file or folder that exists; a bare source file name (`X.cpp`, `X.h`) must exist in
some folder; a backticked code name (`TClassName`, `Function`, `TClass::Member`, `Name()`) must be a word of some
source, build or script file (Qt's own `Q…` names are Qt's). Paths of build output, of the machine (`/dev/...`) and of a user's own files are not
the tree's and are left alone. Each pointer that leads nowhere is printed as "doc:line: `text`" and makes the exit
status 1.

usage: doc-pointers.py ROOT
"""
import os
import re
import sys

SKIP = {".git"}
SOURCE = re.compile(r"\.(h|cpp|cmake|py|sh|json|sql|txt|ui|qrc)$")
TICKED = re.compile(r"`([^`\n]+)`")
PATHLIKE = re.compile(r"[A-Za-z0-9_.\-]+(/[A-Za-z0-9_.\-]*)+")
SOURCE_NAME = re.compile(r"[A-Za-z0-9_\-]+\.(h|cpp)")
# a name of code: a class (T + capital), a camel-case function, or a qualified member, optionally called
CODE_NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]*(::~?[A-Za-z_][A-Za-z0-9_]*)*(\(\))?")
WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


def tree(root):
    files, dirs = set(), set()
    for path, subdirs, names in os.walk(root):
        rel = os.path.relpath(path, root)
        subdirs[:] = [d for d in subdirs if d not in SKIP and not d.startswith("build")]
        if rel != ".":
            dirs.add(rel)
        for n in names:
            files.add(n if rel == "." else rel + "/" + n)
    return files, dirs


def looks_like_code(text):
    # Qt's own classes (QSaveFile, QHash::insert) are Qt's to keep
    return bool(re.search(r"[a-z][A-Z]|^T[A-Z]|::", text)) and not re.match(r"Q[A-Z]", text)


def main():
    root = sys.argv[1]
    files, dirs = tree(root)
    top = {d for d in dirs if "/" not in d}
    basenames = {f.rsplit("/", 1)[-1] for f in files}
    words = set()
    for f in files:
        if SOURCE.search(f) and not f.startswith("docs/") and "/fixture/" not in f:
            with open(os.path.join(root, f), encoding="utf-8", errors="replace") as h:
                words.update(WORD.findall(h.read()))
    docs = ["README.md"] + sorted(f for f in files if f.startswith("docs/") and f.endswith(".md"))
    bad = 0
    for doc in docs:
        with open(os.path.join(root, doc), encoding="utf-8") as h:
            text = h.read()
        for m in TICKED.finditer(text):
            t = m.group(1).strip()
            line = text.count("\n", 0, m.start()) + 1
            wrong = False
            if PATHLIKE.fullmatch(t):
                p = t.rstrip("/")
                if p.split("/", 1)[0] in top:
                    wrong = p not in files and p not in dirs
            elif SOURCE_NAME.fullmatch(t):
                wrong = t not in basenames
            elif CODE_NAME.fullmatch(t) and looks_like_code(t):
                wrong = any(w not in words for w in WORD.findall(t))
            if wrong:
                print(f"{doc}:{line}: `{t}` leads nowhere")
                bad += 1
    print(f"{bad} pointers lead nowhere" if bad else "every pointer leads somewhere")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
