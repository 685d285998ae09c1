#!/usr/bin/env python3
"""Fails when the folders of a deliverable include each other in a cycle.

Every quoted #include of a source below the scanned roots is resolved the way
the build resolves it (beside the source, then from the deliverable's root,
then from the roots it links against), and the include becomes an edge from
the source's folder to the header's folder. A cycle among those folders is
printed with one include that makes each of its edges; the exit status is 1.

    folder_cycles.py [ROOT]    ROOT: the source tree (default: this script's parent)
"""
import os
import re
import sys

# Each deliverable and the roots its quoted includes are looked up in, in order.
DELIVERABLES = {
    "common": ["common", "visa/include"],
    "components": ["components", "common", "visa/include"],
    "kest": ["kest", "components", "common", "visa/include"],
    "launcher": ["launcher", "components", "common"],
    "visa": ["visa", "visa/include", "common"],
    "scilexer": ["scilexer", "components"],
}
SOURCE = re.compile(r"\.(h|hpp|cpp|c)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(root, path):
    """The node of a file: its deliverable and first folder below it."""
    rel = os.path.relpath(path, root).split(os.sep)
    return "/".join(rel[:2]) if len(rel) > 2 else rel[0]


def resolve(root, source, name, roots):
    for base in [os.path.dirname(source)] + [os.path.join(root, r) for r in roots]:
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return candidate
    return None


def edges(root):
    found = {}
    for deliverable, roots in DELIVERABLES.items():
        for here, _, files in os.walk(os.path.join(root, deliverable)):
            for f in sorted(files):
                if not SOURCE.search(f):
                    continue
                source = os.path.join(here, f)
                with open(source, encoding="utf-8", errors="replace") as text:
                    names = INCLUDE.findall(text.read())
                for name in names:
                    header = resolve(root, source, name, roots)
                    if header is None:
                        continue
                    a, b = folder_of(root, source), folder_of(root, header)
                    if a != b:
                        found.setdefault((a, b), "%s: %s" % (os.path.relpath(source, root), name))
    return found


def cycles(found):
    """Strongly connected components of more than one folder (Tarjan)."""
    graph = {}
    for a, b in found:
        graph.setdefault(a, []).append(b)
        graph.setdefault(b, [])
    index, low, stack, on, out = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            part = []
            while True:
                w = stack.pop()
                on.discard(w)
                part.append(w)
                if w == v:
                    break
            if len(part) > 1:
                out.append(sorted(part))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return out


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    found = edges(root)
    bad = cycles(found)
    for part in bad:
        print("folder cycle: " + ", ".join(part))
        for (a, b), why in sorted(found.items()):
            if a in part and b in part:
                print("  %s -> %s  (%s)" % (a, b, why))
    if bad:
        return 1
    print("no cycle between folders (%d edges)" % len(found))
    return 0


if __name__ == "__main__":
    sys.exit(main())
