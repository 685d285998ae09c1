#!/usr/bin/env python3
"""Fails when an include between the folders of a deliverable does not go down.

Every quoted #include of a source below the scanned roots is resolved the way
the build resolves it (beside the source, then from the deliverable's root,
then from the roots it links against), and the include becomes an edge from
the source's folder to the header's folder. The layers come from the table
under "## Layers" in docs/ARCHITECTURE.md, one line per deliverable (a line
may go on in indented lines that start with "<"):

    kest:       {device, paths} < {profiles} < {main}

An include into a folder of the same deliverable must go to a lower layer; a
folder the table does not name, an include within one layer and an include
upward are printed with the include that makes them. A cycle among folders
is printed too. Either makes the exit status 1.

    folder_cycles.py [ROOT]    ROOT: the source tree (default: this script's parent)
"""
import os
import re
import sys

LAYERS_DOC = os.path.join("docs", "ARCHITECTURE.md")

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


def layer_table(root):
    """{deliverable: {folder: rank}} from the architecture document's table."""
    with open(os.path.join(root, LAYERS_DOC), encoding="utf-8") as doc:
        text = doc.read()
    section = re.search(r"^## Layers\n(.*?)^## ", text, re.S | re.M)
    if section is None:
        raise SystemExit("%s: no \"## Layers\" section" % LAYERS_DOC)
    block = re.search(r"^```\n(.*?)^```", section.group(1), re.S | re.M)
    if block is None:
        raise SystemExit("%s: the \"## Layers\" section holds no table" % LAYERS_DOC)
    lines = []
    for line in block.group(1).splitlines():
        if re.match(r"\s+<", line) and lines:
            lines[-1] += " " + line.strip()
        elif line.strip():
            lines.append(line.strip())
    table = {}
    for line in lines:
        name, _, layers = line.partition(":")
        ranks = {}
        for rank, group in enumerate(layers.split("<")):
            group = group.strip()
            if not (group.startswith("{") and group.endswith("}")):
                raise SystemExit("%s: a layer is not a {set}: %s" % (LAYERS_DOC, line))
            for folder in group[1:-1].split(","):
                ranks[folder.strip()] = rank
        table[name.strip()] = ranks
    return table


def against_layers(found, table):
    """The includes between folders of one deliverable that do not go down."""
    bad = []
    for (a, b), why in sorted(found.items()):
        da, _, fa = a.partition("/")
        db, _, fb = b.partition("/")
        if da != db or not fa or not fb:
            continue
        ranks = table.get(da)
        if ranks is None or fa not in ranks or fb not in ranks:
            missing = fa if ranks is None or fa not in ranks else fb
            bad.append("%s -> %s  (%s): %s/%s is not in the layer table" % (a, b, why, da, missing))
        elif ranks[fb] == ranks[fa]:
            bad.append("%s -> %s  (%s): within one layer" % (a, b, why))
        elif ranks[fb] > ranks[fa]:
            bad.append("%s -> %s  (%s): upward" % (a, b, why))
    return bad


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
    against = against_layers(found, layer_table(root))
    for line in against:
        print("include against the layers of %s: %s" % (LAYERS_DOC, line))
    if bad or against:
        return 1
    print("every include between folders goes down a layer (%d edges)" % len(found))
    return 0


if __name__ == "__main__":
    sys.exit(main())
