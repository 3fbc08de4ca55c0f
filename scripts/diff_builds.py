#!/usr/bin/env python3
"""Runs two builds of planefe and its tools on the same inputs and compares
everything a user sees: standard output, standard error, exit status and
every file written, byte for byte.

usage: diff_builds.py OLD_BIN NEW_BIN WORK SOURCE_DIR [--models N] [--seed S] [--jobs J]

OLD_BIN and NEW_BIN are build folders holding planefe, planefe-mesh,
planefe-vtk and planefe-plot. The inputs are the bundled examples, N
generated models (every element kind, analysis type and rule, both solvers,
thread counts, clockwise and folded elements, springs, prescribed
displacements, floating-point faults, singular systems), mutations of them
(reading errors), and Gmsh meshes through planefe-mesh (first and second
order, with mutations). Prints the counts and every difference; exit status
1 when anything differs.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

TOOLS = ("planefe", "planefe-mesh", "planefe-vtk", "planefe-plot")


# ---------------------------------------------------------------- models

def num(v):
    return repr(float(v))


def grid_model(rng, case):
    """A grid of cells of random kinds over a node lattice at half spacing;
    lattice nodes that no element uses are fixed, so that only the faults
    and supports chosen make the system singular."""
    if case.get("big"):
        # Beyond one task of the parallel element loops (and, for the larger,
        # beyond the capacities), so that faults meet other threads' elements.
        nx, ny = rng.randint(30, 80), rng.randint(20, 40)
        kinds = rng.choice([[3], [4], [3, 4]])
    else:
        nx, ny = rng.randint(1, 5), rng.randint(1, 4)
        kinds = rng.choice([[3], [4], [6], [8], [9], [3, 4], [6, 8, 9], [3, 4, 6, 8, 9]])
    npgs = [2, 2, 3, 4] if rng.random() < 0.8 else [2, 3, 1, 4, 0]
    x0 = rng.choice([0.0, 0.0, 1.0, 10.0])
    skew = rng.choice([0.0, 0.0, 0.2, -0.3])
    jitter = rng.choice([0.0, 0.0, 0.05, 0.15])
    scale = rng.choice([1.0, 1.0, 1e-3, 1e3])
    W, H = 2 * nx + 1, 2 * ny + 1

    def nid(i, j):
        return j * W + i + 1

    coords = {}
    for j in range(H):
        for i in range(W):
            x = x0 + 0.5 * i + skew * 0.5 * j
            y = 0.5 * j
            if jitter and 0 < i < W - 1 and 0 < j < H - 1:
                x += rng.uniform(-jitter, jitter)
                y += rng.uniform(-jitter, jitter)
            coords[nid(i, j)] = (x * scale, y * scale, rng.choice([0.0, 0.0, 0.0, 0.5]))
    nmat = rng.randint(1, 3)
    elems = []
    for cj in range(ny):
        for ci in range(nx):
            i, j = 2 * ci, 2 * cj
            c = [nid(i, j), nid(i + 2, j), nid(i + 2, j + 2), nid(i, j + 2)]
            m = [nid(i + 1, j), nid(i + 2, j + 1), nid(i + 1, j + 2), nid(i, j + 1)]
            ctr = nid(i + 1, j + 1)
            k = rng.choice(kinds)
            mat = rng.randint(1, nmat)
            npg = rng.choice(npgs) if k in (4, 8, 9) else rng.choice([0, 1, 2, 7])
            if k == 4:
                conn = [c]
            elif k == 8:
                conn = [c + m]
            elif k == 9:
                conn = [c + m + [ctr]]
            elif k == 3:
                conn = [[c[0], c[1], c[2]], [c[0], c[2], c[3]]]
            else:  # six-node triangles split along the diagonal through the centre
                conn = [[c[0], c[1], c[2], m[0], m[1], ctr], [c[0], c[2], c[3], ctr, m[2], m[3]]]
            for nodes in conn:
                if rng.random() < case.get("clockwise", 0.0):
                    n = 3 if len(nodes) in (3, 6) else 4
                    corners = [nodes[0]] + nodes[1:n][::-1]
                    mids = nodes[n:2 * n][::-1] if len(nodes) > 4 else []
                    nodes = corners + mids + nodes[2 * n:]
                elems.append((len(nodes), mat, npg, nodes))
    rng.shuffle(elems) if rng.random() < 0.2 else None
    used = {n for e in elems for n in e[3]}
    antypes = [rng.choice([1, 1, 2, 3, 3, 5]) for _ in range(nmat)]
    props = []
    for t in antypes:
        nu = rng.choice([0.0, 0.25, 0.3, 0.49])
        props.append([t, rng.choice([1000.0, 2.1e5, 7.0]), nu, rng.choice([0.0, 2.5, 7.8e-9]), rng.choice([1.0, 0.5, 5.0])])
    fault = case.get("fault")
    if fault == "nu_half":
        props[0][0], props[0][2] = 2, 0.5
    elif fault == "nu_one":
        props[0][0], props[0][2] = 1, 1.0
    elif fault == "collapse":
        for e in rng.sample(elems, min(len(elems), rng.randint(1, 3))):
            p = coords[e[3][0]]
            for n in e[3][1:3]:
                coords[n] = p
    elif fault == "huge":
        n = rng.choice(sorted(used))
        coords[n] = (coords[n][0] * 1e300 + 1e300, coords[n][1], coords[n][2])
    elif fault == "axis":
        for n in coords:
            coords[n] = (coords[n][0] - x0 * scale, coords[n][1], coords[n][2])
        for p in props:
            p[0] = 3
    sup = []
    if case.get("supports", True):
        for j in range(H):
            n = nid(0, j)
            if n in used:
                sup.append((n, 1, (1, 1 if j == 0 or rng.random() < 0.5 else 0,
                                   0.0, rng.choice([0.0, 0.0, 1e-3]))))
    else:
        sup.append((nid(0, 0), 1, (1, 0, 0.0, 0.0)))
    for n in sorted(coords):
        if n not in used:
            sup.append((n, 1, (1, 1, 0.0, 0.0)))
    if rng.random() < 0.3:
        n = rng.choice(sorted(used))
        sup.append((n, 2, (rng.choice([10.0, 1e4]), rng.choice([0.0, 50.0]))))
    forces = []
    for _ in range(rng.randint(0, 3)):
        f = rng.choice([1.0, -100.0, 1e3]) * (1e305 if fault == "overflow" else 1.0)
        forces.append((rng.choice(sorted(used)), f, rng.choice([0.0, -f])))
    acc = rng.choice([(0.0, 0.0, 1.0), (9.81, 0.0, -1.0), (3.0, 1.0, 1.0)])
    if fault == "acc_zero":
        acc = (9.81, 0.0, 0.0)
    lines = ["GENERATED %s %s" % (case["name"], "".join(map(str, kinds))), "NODES", str(len(coords))]
    lines += ["%d %s %s %s" % (n, num(x), num(y), num(z)) for n, (x, y, z) in sorted(coords.items())]
    lines += ["ELEMENTS", str(len(elems))]
    for k, (t, mat, npg, nodes) in enumerate(elems, 1):
        lines.append("%d %d %d %d" % (k, t, mat, npg))
        lines.append(" ".join(map(str, nodes)))
    lines.append("MATERIALS")
    lines += ["%d %d %s %s %s %s" % (m + 1, p[0], num(p[1]), num(p[2]), num(p[3]), num(p[4])) for m, p in enumerate(props)]
    lines += ["SUPPORTS", str(len(sup))]
    for n, kind, v in sup:
        lines.append("%d %d" % (n, kind))
        lines.append(" ".join(str(x) if isinstance(x, int) else num(x) for x in v))
    lines += ["FORCES", str(len(forces))]
    lines += ["%d %s %s" % (n, num(fx), num(fy)) for n, fx, fy in forces]
    lines += ["ACCELERATION", "%s %s %s" % tuple(num(a) for a in acc)]
    return "\n".join(lines) + "\n"


def mutate(rng, text):
    lines = text.split("\n")
    what = rng.choice(["token", "token", "drop", "cut", "dup", "slash", "garbage", "form", "form"])
    i = rng.randrange(len(lines))
    if what == "form":
        # The same values written otherwise: the reader must take them alike.
        form = rng.choice(["crlf", "blank", "tabs", "commas", "split", "dexp", "repeat", "spaces"])
        if form == "crlf":
            return "\r\n".join(lines)
        if form == "blank":
            lines.insert(i, rng.choice(["", "   ", "\t"]))
        elif form == "tabs":
            lines[i] = lines[i].replace(" ", "\t")
        elif form == "commas":
            lines[i] = ",".join(lines[i].split())
        elif form == "split":
            toks = lines[i].split()
            if len(toks) > 1:
                k = rng.randrange(1, len(toks))
                lines[i : i + 1] = [" ".join(toks[:k]), " ".join(toks[k:])]
        elif form == "dexp":
            lines[i] = lines[i].replace("E", "D")
        elif form == "repeat":
            toks = lines[i].split()
            if len(toks) > 1 and toks[-1] == toks[-2]:
                lines[i] = " ".join(toks[:-2] + ["2*" + toks[-1]])
            elif toks:
                lines[i] = " ".join(toks[:-1] + ["1*" + toks[-1]])
        else:
            lines[i] = "  " + lines[i].replace(" ", "   ") + "  "
        return "\n".join(lines)
    if what == "token":
        toks = lines[i].split()
        if toks:
            k = rng.randrange(len(toks))
            toks[k] = rng.choice(["0", "-1", "1E400", "99999", "2.5", "x", "3", "9", "1e-320", "/", ",", "''"])
            lines[i] = " ".join(toks)
    elif what == "drop":
        del lines[i]
    elif what == "cut":
        return "\n".join(lines[:i]) + ("\n" if rng.random() < 0.5 else "")
    elif what == "dup":
        lines.insert(i, lines[i])
    elif what == "slash":
        lines[i] = lines[i] + " /"
    else:
        lines[i] = "".join(chr(rng.randint(32, 126)) for _ in range(rng.randint(1, 30)))
    return "\n".join(lines)


# ---------------------------------------------------------------- runs

def run(exe, args, cwd, stdin=b""):
    p = subprocess.run([exe] + args, cwd=cwd, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    return p.returncode, p.stdout, p.stderr


def snapshot(folder):
    out = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            out[name] = f.read()
    return out


def outcome(tool, r):
    """A run's kind of end, for the tally: the tool, its exit status and
    what its standard error says first."""
    err = r[2].decode(errors="replace")
    what = "quiet"
    for key in ("floating-point error: divide by zero", "floating-point error: overflow", "floating-point error: invalid",
                "singular", "warning", "error"):
        if key in err:
            what = key
            break
    return "%s status %d, %s" % (tool, r[0], what)


def compare(case, builds, work, inputs, steps):
    """Runs `steps` (a list of (tool, args, stdin)) in a fresh folder per
    build holding `inputs`; returns a list of differences."""
    seen = []
    for b, bindir in enumerate(builds):
        d = os.path.join(work, case, "old" if b == 0 else "new")
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        for name, data in inputs.items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(data if isinstance(data, bytes) else data.encode())
        results = []
        for tool, args, stdin in steps:
            results.append(run(os.path.join(bindir, tool), args, d, stdin))
        seen.append((results, snapshot(d)))
    diffs = []
    (r0, f0), (r1, f1) = seen
    outcomes = [outcome(steps[k][0], r) for k, r in enumerate(r0)]
    for k, (a, b) in enumerate(zip(r0, r1)):
        for part, x, y in (("status", a[0], b[0]), ("stdout", a[1], b[1]), ("stderr", a[2], b[2])):
            if x != y:
                diffs.append("%s: step %d (%s %s) %s differs" % (case, k, steps[k][0], " ".join(steps[k][1]), part))
    for name in sorted(set(f0) | set(f1)):
        if f0.get(name) != f1.get(name):
            diffs.append("%s: file %s differs" % (case, name))
    if not diffs:
        shutil.rmtree(os.path.join(work, case), ignore_errors=True)
    return diffs, len(steps), len(f0), outcomes


def model_steps(rng, solved_tools=True):
    opts = rng.choice([[], [], ["--solver", "sparse"], ["--solver", "exact"], ["--threads", "1"], ["--threads", "3"]])
    steps = [("planefe", opts, b"model.dat\nout.rep\n")]
    if solved_tools:
        fmt = rng.choice([[], ["--format", "raw"], ["--format", "base64"]])
        steps.append(("planefe-vtk", ["model.dat", "out"] + fmt + opts, b""))
        field = rng.choice(["vm", "sx", "sy", "txy", "ux", "uy"])
        pic = rng.choice(["pic.svg", "pic.svg", "pic.png"])
        mesh = rng.choice([[], ["--mesh", "outline"]])
        steps.append(("planefe-plot", ["model.dat", pic, "--field", field] + mesh + opts, b""))
    return steps


def mesh_cases(rng, source, work, count):
    """planefe-mesh on the fixtures and on second-order meshes that Gmsh
    makes of the committed geometries, with option sets and mutations."""
    meshes = {}
    for rel in ("examples/hole.msh", "tests/tools/cylinder.msh", "tests/tools/cylinder-22.msh",
                "tests/tools/cylinder-bin.msh", "tests/tools/ring.msh"):
        with open(os.path.join(source, rel), "rb") as f:
            meshes[os.path.basename(rel)] = f.read()
    gm = os.path.join(work, "gmsh")
    os.makedirs(gm, exist_ok=True)
    if shutil.which("gmsh"):
        for geo, name in (("examples/hole.geo", "hole"), ("tests/tools/cylinder.geo", "cylinder"), ("tests/tools/ring.geo", "ring")):
            for order, extra in ((2, []), (2, ["-format", "msh22"]), (1, ["-setnumber", "Mesh.RecombineAll", "1"]),
                                 (2, ["-setnumber", "Mesh.RecombineAll", "1"]),
                                 (2, ["-setnumber", "Mesh.RecombineAll", "1", "-setnumber", "Mesh.SecondOrderIncomplete", "1"])):
                out = os.path.join(gm, "%s-%d-%d.msh" % (name, order, len(meshes)))
                subprocess.run(["gmsh", "-2", "-order", str(order), os.path.join(source, geo), "-o", out] + extra,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
                with open(out, "rb") as f:
                    meshes[os.path.basename(out)] = f.read()
    groups = {"hole": ("plate", ["left", "bottom", "right", "hole"]),
              "cylinder": ("wall", ["bottom", "outer", "top", "inner"]),
              "ring": ("wall", ["xaxis", "outer", "yaxis", "inner"])}
    cases = []
    names = sorted(meshes)
    for c in range(count):
        name = names[c % len(names)]
        surf, curves = groups[name.split("-")[0].split(".")[0]]
        t = 3 if name.startswith("cylinder") else rng.choice([1, 1, 2])
        args = ["--material", "%s=%d,210000,0.3,%s,%s" % (surf, t, rng.choice(["0", "7.8e-9"]), rng.choice(["1", "0.5"]))]
        a, b, c2, d = curves
        args += ["--fix", a + "=" + rng.choice(["x", "y", "xy"]), "--fix", c2 + "=" + rng.choice(["x", "y"])]
        load = rng.choice(["--traction", "--pressure", "--force", "--line-load", "--spring"])
        target = rng.choice([b, d])
        val = "100" if load == "--pressure" else "100,-5"
        args += [load, target + "=" + val]
        if rng.random() < 0.3:
            args += ["--npg", str(rng.randint(1, 4))]
        if rng.random() < 0.3:
            args += ["--acc", "9.81,0,-1"]
        if rng.random() < 0.2:
            args += ["--title", "case %d" % c]
        data = meshes[name]
        if rng.random() < 0.25 and not name.endswith("bin.msh"):
            data = mutate(rng, data.decode()).encode()
        if rng.random() < 0.1:
            args[rng.randrange(len(args))] = rng.choice(["--bogus", "x=1", "--npg", "plate=9,1,1,1,1"])
        steps = [("planefe-mesh", ["mesh.msh", "model.dat"] + args, b""),
                 ("planefe", [], b"model.dat\nout.rep\n")]
        cases.append(("mesh%03d-%s" % (c, name), {"mesh.msh": data}, steps))
    return cases


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("work")
    ap.add_argument("source")
    ap.add_argument("--models", type=int, default=300)
    ap.add_argument("--meshes", type=int, default=60)
    ap.add_argument("--big", type=int, default=20)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=6)
    a = ap.parse_args()
    builds = [os.path.abspath(a.old), os.path.abspath(a.new)]
    for b in builds:
        for t in TOOLS:
            if not os.access(os.path.join(b, t), os.X_OK) and not os.access(os.path.join(b, "tools", t), os.X_OK):
                sys.exit("%s: %s is missing" % (b, t))
    # The tools live in tools/ of a build folder, the program at its top.
    bins = []
    for b in builds:
        d = os.path.join(a.work, "bin-" + str(len(bins)))
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        for t in TOOLS:
            src = os.path.join(b, t) if os.path.exists(os.path.join(b, t)) else os.path.join(b, "tools", t)
            os.symlink(src, os.path.join(d, t))
        bins.append(os.path.abspath(d))
    rng = random.Random(a.seed)
    cases = []
    for ex in sorted(os.listdir(os.path.join(a.source, "examples"))):
        if ex.endswith(".dat"):
            with open(os.path.join(a.source, "examples", ex)) as f:
                text = f.read()
            for opts in ([], ["--solver", "sparse"], ["--threads", "2"]):
                steps = [("planefe", opts, b"model.dat\nout.rep\n"),
                         ("planefe-vtk", ["model.dat", "out"] + opts, b""),
                         ("planefe-vtk", ["model.dat", "bin", "--format", "raw"] + opts, b""),
                         ("planefe-plot", ["model.dat", "pic.svg"] + opts, b""),
                         ("planefe-plot", ["model.dat", "pic.png", "--field", "ux"] + opts, b"")]
                cases.append(("example-%s%s" % (ex[:-4], "".join(opts)), {"model.dat": text}, steps))
    faults = [None] * 6 + ["nu_half", "nu_one", "collapse", "huge", "axis", "overflow", "acc_zero"]
    for k in range(a.models):
        case = {"name": "m%03d" % k, "fault": rng.choice(faults), "clockwise": rng.choice([0.0, 0.0, 0.1, 0.5]),
                "supports": rng.random() > 0.1}
        text = grid_model(rng, case)
        cases.append(("model%03d-%s" % (k, case["fault"] or "plain"), {"model.dat": text}, model_steps(rng)))
        if k % 2 == 0:
            cases.append(("mutant%03d" % k, {"model.dat": mutate(rng, text)}, model_steps(rng, rng.random() < 0.3)))
    for k in range(a.big):
        case = {"name": "b%02d" % k, "fault": rng.choice([None, "collapse", "huge", "overflow", "nu_half"]), "big": True,
                "clockwise": rng.choice([0.0, 0.01]), "supports": True}
        text = grid_model(rng, case)
        opts = rng.choice([["--threads", "4"], ["--threads", "1"], ["--solver", "sparse", "--threads", "4"], []])
        steps = [("planefe", opts, b"model.dat\nout.rep\n")]
        if rng.random() < 0.5:
            steps.append(("planefe-vtk", ["model.dat", "out", "--format", "raw"] + opts, b""))
        cases.append(("big%02d-%s" % (k, case["fault"] or "plain"), {"model.dat": text}, steps))
    cases += mesh_cases(rng, a.source, a.work, a.meshes)
    diffs, runs, files, tally = [], 0, 0, {}
    with ThreadPoolExecutor(a.jobs) as pool:
        for d, r, f, o in pool.map(lambda c: compare(c[0], bins, a.work, c[1], c[2]), cases):
            diffs += d
            runs += r
            files += f
            for x in o:
                tally[x] = tally.get(x, 0) + 1
    for x in sorted(tally):
        print("%5d  %s" % (tally[x], x))
    for d in diffs:
        print(d)
    print("%d cases, %d runs of each build, %d files compared: %d differences" % (len(cases), runs, files, len(diffs)))
    sys.exit(1 if diffs else 0)


if __name__ == "__main__":
    main()
