#!/usr/bin/env python3
"""The error estimate and planefe-adapt against problems whose error is
known: uniform meshes against adaptive ones, with the effectivity index
theta = estimated / true error and the convergence rates in the energy norm.

usage: python3 bench/adapt_study.py BUILD [WORK] [hole|lshape|cook ...]

BUILD holds planefe and tools/ (planefe-adapt, planefe-vtk); WORK is a
scratch folder (default /tmp/planefe-adapt-study); the problems named (by
default all three) are run. Gmsh must be on the PATH.

The true error of a mesh is sqrt(U_ref - U_h), U_h = f.u its energy norm
squared (the loads' work: the supports hold at zero), U_ref that of a fine
adaptive mesh of nine-node elements: the energy norm converges from below.
Its error is under that of the finest meshes below by a factor of ten or
more, which the table shows.

  - the plate with a hole (examples/hole.geo, pulled by 100 in x): uniform
    quadrilateral meshes of sizes H against the adaptive loop, to 1 %, with
    four- and nine-node elements;
  - the L-shaped plate (tests/tools/lshape.geo, held at the bottom and pulled
    up at the top of its upper arm, so that the load goes round the
    re-entrant corner, where the stresses are singular): linear triangles,
    uniform against adaptive, and the measured rates error ~ N^r;
  - Cook's membrane (bench/cook.geo), four- and nine-node quadrilaterals:
    the vertical displacement of (48, 52) against the converged 23.96 (and
    against that of a fine adaptive mesh of nine-node elements).
"""
import math
import os
import re
import shutil
import subprocess
import sys
import functools

print = functools.partial(print, flush=True)

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
WORK = sys.argv[2] if len(sys.argv) > 2 else "/tmp/planefe-adapt-study"
PARTS = sys.argv[3:] or ["hole", "lshape", "cook"]
SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ADAPT = os.path.join(BUILD, "tools", "planefe-adapt")
VTK = os.path.join(BUILD, "tools", "planefe-vtk")


def run(args, ok=(0, 3)):
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode not in ok:
        sys.exit("failed: %s\n%s%s" % (" ".join(args), r.stdout, r.stderr))
    return r.stdout


def model_nodes_forces(path):
    """The nodes' coordinates and the nodal forces of a model file."""
    lines = open(path).read().split("\n")
    n = int(lines[2])
    xy = {}
    for k in range(n):
        w = lines[3 + k].split()
        xy[int(w[0])] = (float(w[1]), float(w[2]))
    at = next(i for i, l in enumerate(lines) if l.startswith("FORCES"))
    forces = {}
    for k in range(int(lines[at + 1])):
        w = lines[at + 2 + k].split()
        forces[int(w[0])] = (float(w[1]), float(w[2]))
    return xy, forces


def vtu_array(text, name):
    m = re.search(r'Name="%s"[^>]*format="ascii">(.*?)</DataArray>' % name, text, re.S)
    return [float(v) for v in m.group(1).split()]


def measure(model):
    """Nodes, U_h = f.u, the estimated error norm, eta and the nodes' displacements."""
    out = model[:-4] + "_m"
    run([VTK, model, out, "--format", "ascii", "--solver", "sparse"], ok=(0,))
    text = open(out + ".vtu").read()
    d = vtu_array(text, "displacement")
    xy, forces = model_nodes_forces(model)
    u = {n: (d[3 * (n - 1)], d[3 * (n - 1) + 1]) for n in xy}
    work = sum(f[0] * u[n][0] + f[1] * u[n][1] for n, f in forces.items())
    e2 = sum(v * v for v in vtu_array(text, "error"))
    return {"nodes": len(xy), "U": work, "E": math.sqrt(e2), "eta": 100 * math.sqrt(e2 / (work + e2)), "u": u,
            "xy": xy}


def adapt(name, geo, mesh_opts, extra, target, steps=12):
    """The adaptive loop's steps, each measured."""
    out = os.path.join(WORK, name)
    shutil.rmtree(out + "_steps", ignore_errors=True)
    run([ADAPT, geo, out, "--target", str(target), "--max-steps", str(steps), "--keep-steps", "--solver", "sparse"]
        + extra + mesh_opts)
    found, k = [], 1
    while os.path.exists("%s_steps/step-%d.dat" % (out, k)):
        found.append(measure("%s_steps/step-%d.dat" % (out, k)))
        k += 1
    return found


def uniform(name, geo, mesh_opts, extra, sizes):
    """One mesh of each size H, each measured."""
    found = []
    for h in sizes:
        out = os.path.join(WORK, "%s-%g" % (name, h))
        run([ADAPT, geo, out, "--target", "1e-9", "--max-steps", "1", "--size", str(h), "--solver", "sparse"]
            + extra + mesh_opts)
        found.append(measure(out + ".dat"))
    return found


def rate(rows, key, least=300):
    """The slope of log(key) against log(nodes), least squares over the meshes
    of at least `least` nodes."""
    pts = [(math.log(r["nodes"]), math.log(r[key])) for r in rows if r[key] > 0 and r["nodes"] >= least]
    if len(pts) < 2:
        return float("nan")
    mx = sum(p[0] for p in pts) / len(pts)
    my = sum(p[1] for p in pts) / len(pts)
    return sum((p[0] - mx) * (p[1] - my) for p in pts) / sum((p[0] - mx) ** 2 for p in pts)


def table(title, rows, uref):
    print(title)
    print("  %8s %10s %10s %8s" % ("nodes", "eta %", "true %", "theta"))
    for r in rows:
        true2 = max(uref - r["U"], 0.0)
        r["true"] = 100 * math.sqrt(true2 / uref)
        r["theta"] = r["E"] / math.sqrt(true2) if true2 > 0 else float("nan")
        print("  %8d %10.4f %10.4f %8.3f" % (r["nodes"], r["eta"], r["true"], r["theta"]))


def first_below(rows, key, target):
    return next((r["nodes"] for r in rows if r[key] <= target), None)


def main():
    os.makedirs(WORK, exist_ok=True)
    if "hole" in PARTS:
        hole_part()
    if "lshape" in PARTS:
        lshape_part()
    if "cook" in PARTS:
        cook_part()


def hole_part():
    hole = os.path.join(SRC, "examples", "hole.geo")
    plate = ["--material", "plate=1,210000,0.3,0,1", "--fix", "left=x", "--fix", "bottom=y", "--traction",
             "right=100,0"]
    ref = adapt("hole-ref", hole, plate, ["--order", "2"], 0.01, steps=8)[-1]
    print("plate with a hole: reference U = %.12g (%d nodes, nine-node elements, eta %.4f %%)"
          % (ref["U"], ref["nodes"], ref["eta"]))
    for kind, extra, target, sizes in (("four-node", [], 1.0, [1.0, 0.5, 0.25, 0.125, 0.0625]),
                                       ("nine-node", ["--order", "2"], 0.1, [2.0, 1.0, 0.5, 0.25, 0.125])):
        u = uniform("hole-u-" + kind, hole, plate, extra, sizes)
        a = adapt("hole-a-" + kind, hole, plate, extra, target)
        table("plate with a hole, %s quadrilaterals, uniform meshes of sizes %s:" % (kind, sizes), u, ref["U"])
        table("plate with a hole, %s quadrilaterals, adaptive to %g %%:" % (kind, target), a, ref["U"])
        print("  to %g %% estimated: uniform %s nodes, adaptive %s nodes; true error below %g %%: uniform %s, "
              "adaptive %s" % (target, first_below(u, "eta", target), first_below(a, "eta", target), target,
                               first_below(u, "true", target), first_below(a, "true", target)))


def lshape_part():
    lshape = os.path.join(SRC, "tests", "tools", "lshape.geo")
    lopts = ["--material", "plate=1,1000,0.3,0,1", "--fix", "bottom=xy", "--traction", "top=0,1"]
    ref = adapt("l-ref", lshape, lopts, ["--order", "2"], 0.02, steps=14)[-1]
    print("L-shaped plate: reference U = %.12g (%d nodes, six-node triangles, eta %.4f %%)"
          % (ref["U"], ref["nodes"], ref["eta"]))
    u = uniform("l-u", lshape, lopts, [], [0.25, 0.125, 0.0625, 0.03125, 0.015625, 0.0078125])
    a = adapt("l-a", lshape, lopts, ["--refine-limit", "2"], 1.0, steps=14)
    table("L-shaped plate, linear triangles, uniform meshes:", u, ref["U"])
    table("L-shaped plate, linear triangles, adaptive to 1 %:", a, ref["U"])
    print("  rates over the meshes of 300 nodes or more, error ~ N^r: uniform r = %.3f (estimated %.3f), adaptive "
          "r = %.3f (estimated %.3f)" % (rate(u, "true"), rate(u, "eta"), rate(a, "true"), rate(a, "eta")))


def cook_part():
    cook = os.path.join(SRC, "bench", "cook.geo")
    copts = ["--material", "panel=1,1,0.333333333333333,0,1", "--fix", "left=xy", "--traction", "right=0,0.0625"]
    def tip(r):
        return r["u"][next(n for n, p in r["xy"].items() if abs(p[0] - 48) < 1e-9 and abs(p[1] - 52) < 1e-9)][1]
    ref = adapt("cook-ref", cook, copts, ["--recombine", "--order", "2"], 0.02, steps=10)[-1]
    vref = tip(ref)
    print("Cook's membrane: v(48, 52) against 23.96 and against %.5f (%d nodes, nine-node elements, eta %.4f %%)"
          % (vref, ref["nodes"], ref["eta"]))
    for kind, extra, sizes, target in (("four-node", [], [8, 4, 2, 1, 0.5, 0.25], 1.0),
                                       ("nine-node", ["--order", "2"], [16, 8, 4, 2, 1], 0.05)):
        u = uniform("cook-u-" + kind, cook, copts, ["--recombine"] + extra, sizes)
        a = adapt("cook-a-" + kind, cook, copts, ["--recombine", "--refine-limit", "2"] + extra, target, steps=10)
        print("  %s quadrilaterals:" % kind)
        for title, rows in (("uniform", u), ("adaptive", a)):
            for r in rows:
                v = tip(r)
                print("  %-8s %8d nodes  eta %7.3f %%  v %.5f (%.2f %% of 23.96, %.2e from %.5f)"
                      % (title, r["nodes"], r["eta"], v, 100 * v / 23.96, vref - v, vref))


main()
