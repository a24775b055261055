#!/usr/bin/python3
"""Finds pointers in the docs that lead nowhere.

Every backticked text of README.md and docs/*.md that reads as a path of this tree (its first folder is one of the
tree's top folders) must name a file or folder that exists; a bare source file name (`X.cpp`, `X.h`) must exist in
some folder; a path with a line (`dir/File.cpp:120`) must name a file that has that many lines; a backticked code
name (`TClassName`, `Function`, `Name()`) must be a word of some source, build or script file (Qt's own `Q…` names
are Qt's), and a member of a class of this tree (`TClass::Member`) must be declared in that class's body (or a base's
of this tree) or defined as `TClass::Member` in some source. Paths of build output, of the machine (`/dev/...`) and of a user's own files are not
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
PATH_LINE = re.compile(r"([A-Za-z0-9_.\-]+(?:/[A-Za-z0-9_.\-]+)+):([0-9]+)")
# the head of a class's definition: its name, then its bases up to the brace that opens its body
CLASS_HEAD = re.compile(r"\b(?:class|struct)\s+(?:[A-Z_]+_EXPORT\s+)?([A-Za-z_][A-Za-z0-9_]*)\s*(?:final\s*)?(:[^;{]*)?\{")
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)


def class_bodies(text):
    """Each class defined in a source text with its bases and its body (braces matched, comments out)."""
    text = COMMENT.sub(" ", text)
    for m in CLASS_HEAD.finditer(text):
        depth, i = 1, m.end()
        while depth and i < len(text):
            c = text[i]
            depth += 1 if c == "{" else -1 if c == "}" else 0
            i += 1
        bases = WORD.findall(m.group(2) or "")
        yield m.group(1), [b for b in bases if b not in ("public", "protected", "private", "virtual")], text[m.end():i]


class Classes:
    """The classes of the tree: the words of each one's body, its bases, and the members defined outside it."""

    def __init__(self):
        self.members, self.bases, self.defined = {}, {}, set()

    def read(self, text):
        for name, bases, body in class_bodies(text):
            self.members.setdefault(name, set()).update(WORD.findall(body))
            self.bases.setdefault(name, set()).update(bases)
        self.defined.update(re.findall(r"\b([A-Za-z_][A-Za-z0-9_]*\s*::\s*~?[A-Za-z_][A-Za-z0-9_]*)", text))

    def has(self, cls, member, seen=None):
        seen = seen or set()
        if cls in seen or cls not in self.members:
            return False
        seen.add(cls)
        if member in self.members[cls] or f"{cls}::{member}" in self.defined:
            return True
        return any(self.has(b, member, seen) for b in self.bases.get(cls, ()))


def lines_of(path):
    with open(path, encoding="utf-8", errors="replace") as h:
        return sum(1 for _ in h)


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
    classes = Classes()
    for f in files:
        if SOURCE.search(f) and not f.startswith("docs/") and "/fixture/" not in f:
            with open(os.path.join(root, f), encoding="utf-8", errors="replace") as h:
                text = h.read()
            words.update(WORD.findall(text))
            if f.endswith((".h", ".cpp")):
                classes.read(text)
    docs = ["README.md"] + sorted(f for f in files if f.startswith("docs/") and f.endswith(".md"))
    bad = 0
    for doc in docs:
        with open(os.path.join(root, doc), encoding="utf-8") as h:
            text = h.read()
        for m in TICKED.finditer(text):
            t = m.group(1).strip()
            line = text.count("\n", 0, m.start()) + 1
            wrong = False
            at = PATH_LINE.fullmatch(t)
            if at and at.group(1).split("/", 1)[0] in top:
                p, n = at.group(1), int(at.group(2))
                wrong = p not in files or lines_of(os.path.join(root, p)) < n
            elif PATHLIKE.fullmatch(t):
                p = t.rstrip("/")
                if p.split("/", 1)[0] in top:
                    wrong = p not in files and p not in dirs
            elif SOURCE_NAME.fullmatch(t):
                wrong = t not in basenames
            elif CODE_NAME.fullmatch(t) and looks_like_code(t):
                wrong = any(w not in words for w in WORD.findall(t))
                parts = WORD.findall(t.removesuffix("()"))
                if not wrong and "::" in t and len(parts) >= 2 and parts[-2] in classes.members:
                    wrong = not classes.has(parts[-2], parts[-1])
            if wrong:
                print(f"{doc}:{line}: `{t}` leads nowhere")
                bad += 1
    print(f"{bad} pointers lead nowhere" if bad else "every pointer leads somewhere")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
