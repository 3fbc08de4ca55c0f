#!/usr/bin/env python3
"""Checks the include structure of src/ and tools/ as modules: a module is
x.hpp with x.cpp, and it uses module y when either of its files includes
y.hpp. No module may use itself through others (a cycle), and a module of
src/ may use only modules of its own layer or of the layers below it.

usage: check_modules.py SOURCE_DIR
Prints every cycle and every include against the layers; exit status 1 when
there is one. It first checks itself on a small tree of known faults.
"""
import os
import re
import sys
import tempfile

# From the bottom up; a layer's modules may use those of the layers before it.
LAYERS = ["platform", "io", "model", "fem", "solver", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def modules(root):
    """Module name -> its files, for src/ (names "fem/quad") and tools/
    (names "tools/vtu")."""
    found = {}
    for top in ("src", "tools"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for f in files:
                stem, ext = os.path.splitext(f)
                if ext not in (".hpp", ".cpp"):
                    continue
                rel = os.path.relpath(os.path.join(folder, stem), os.path.join(root, "src"))
                name = rel if top == "src" else os.path.relpath(os.path.join(folder, stem), root)
                found.setdefault(name, []).append(os.path.join(folder, f))
    return found


def uses(root, name, files, known):
    """The modules that `name`'s files include, each with the including file."""
    out = {}
    for path in files:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for inc in INCLUDE.findall(text):
            stem = os.path.splitext(inc)[0]
            # tools/ includes its own headers by file name, the program's by folder.
            target = None
            if name.startswith("tools/") and "tools/" + stem in known:
                target = "tools/" + stem
            elif stem in known:
                target = stem
            if target and target != name:
                out.setdefault(target, os.path.relpath(path, root))
    return out


def cycles(graph):
    """The strongly connected components of more than one module (Tarjan)."""
    index, low, on, stack, comps = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in graph[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                comps.append(sorted(comp))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return comps


def faults_of(root):
    known = modules(root)
    graph = {m: uses(root, m, files, known) for m, files in known.items()}
    faults = []
    for comp in cycles(graph):
        inside = ["%s uses %s (%s)" % (a, b, graph[a][b]) for a in comp for b in comp if b in graph[a]]
        faults.append("cycle of modules %s: %s" % (", ".join(comp), "; ".join(inside)))
    for m, used in sorted(graph.items()):
        if m.startswith("tools/"):
            continue
        layer = LAYERS.index(m.split("/")[0])
        for u, where in sorted(used.items()):
            if u.startswith("tools/") or LAYERS.index(u.split("/")[0]) > layer:
                faults.append("%s includes %s, of a layer above it" % (where, u))
    return faults, len(graph), sum(len(u) for u in graph.values())


def self_test():
    """A tree where fem/a's source uses fem/b, whose header uses fem/a, and
    io/c uses fem/a: one cycle, one include against the layers; tools/d and
    tools/e, which use each other's headers only from their sources, form a
    cycle too."""
    files = {
        "src/fem/a.hpp": "", "src/fem/a.cpp": '#include "fem/a.hpp"\n#include "fem/b.hpp"\n',
        "src/fem/b.hpp": '#include "fem/a.hpp"\n', "src/fem/b.cpp": '#include "fem/b.hpp"\n',
        "src/io/c.cpp": '#include "fem/a.hpp"\n',
        "tools/d.hpp": "", "tools/d.cpp": '#include "e.hpp"\n',
        "tools/e.hpp": "", "tools/e.cpp": '#include "d.hpp"\n#include "fem/b.hpp"\n',
    }
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        faults = faults_of(root)[0]
    want = ["cycle of modules fem/a, fem/b", "src/io/c.cpp includes fem/a", "cycle of modules tools/d, tools/e"]
    missing = [w for w in want if not any(f.startswith(w) for f in faults)]
    if missing or len(faults) != len(want):
        sys.exit("the check itself is wrong: it found %s, not %s" % (faults, want))


def main():
    self_test()
    faults, modules_count, uses_count = faults_of(sys.argv[1])
    for f in faults:
        print(f)
    print("%d modules, %d uses: %d faults" % (modules_count, uses_count, len(faults)))
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
