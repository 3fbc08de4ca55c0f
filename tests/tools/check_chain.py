#!/usr/bin/python3
"""The whole chain with the real tools, through the sparse system and one
solution: Gmsh meshes the plate with a hole finer (format 4.1, binary and
ASCII), planefe-mesh turns both into models, planefe --vtu writes its report
and binary grids that VTK and meshio read, planefe-plot draws a PNG and an
outline SVG from the grids, planefe-summary totals the reactions of the
mesh's support groups and probes the ligament. The stress at the top of the
hole is Kirsch's three times the pull.

usage: check_chain.py PLANEFE PLANEFE_MESH PLANEFE_PLOT PLANEFE_SUMMARY SOURCE_DIR WORK_DIR NC NR
  NC, NR: nodes along each eighth of the hole and from the hole to the edge
  (28 and 55 give 3025 nodes and 2916 quadrilaterals, 159 and 317 give
  100489 nodes and 100172 quadrilaterals)
"""
import os
import re
import shutil
import subprocess
import sys

import meshio
import numpy
import vtk
from vtk.util.numpy_support import vtk_to_numpy

planefe, mesh_tool, plot_tool, summary_tool, src, work, nc, nr = sys.argv[1:9]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def run(*cmd, stdin=None):
    r = subprocess.run(list(cmd), cwd=work, capture_output=True, input=stdin)
    check(r.returncode == 0, " ".join(cmd) + ": status %d %s" % (r.returncode, r.stderr.decode()))
    return r


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
geo = open(os.path.join(src, "examples", "hole.geo")).read()
geo = re.sub(r"(?m)^nc = \d+;", "nc = %s;" % nc, geo)
geo = re.sub(r"(?m)^nr = \d+;", "nr = %s;" % nr, geo)
geo = re.sub(r"(?m)^q = [0-9.]+;", "q = 1.06;", geo)
open(os.path.join(work, "plate.geo"), "w").write(geo)
run("gmsh", "-2", "plate.geo", "-format", "msh41", "-bin", "-o", "plate-bin.msh")
run("gmsh", "-2", "plate.geo", "-format", "msh41", "-o", "plate.msh")
opts = ["--title", "plate", "--material", "plate=1,210000,0.3,0,0.5", "--fix", "left=x", "--fix", "bottom=y",
        "--pressure", "right=-100"]
run(mesh_tool, "plate-bin.msh", "bin.dat", *opts)
run(mesh_tool, "plate.msh", "plate.dat", *opts)
lines_bin = open(os.path.join(work, "bin.dat")).read().split("\n")
lines = open(os.path.join(work, "plate.dat")).read().split("\n")
nodes = int(lines[2])
check(len(lines) == len(lines_bin) and int(lines_bin[2]) == nodes, "binary and ASCII meshes give different models")
# The same records: ASCII coordinates are rounded to 16 digits, and the
# loads follow them, so the numbers are compared within 1e-12 of the largest.
worst = 0.0
for la, lb in zip(lines[2:], lines_bin[2:]):
    wa, wb = la.split(), lb.split()
    check(len(wa) == len(wb), "binary and ASCII records differ: %r %r" % (la, lb))
    for a, b in zip(wa, wb):
        if not re.fullmatch(r"-?[0-9.]+(E[-+]?\d+)?", a) or re.fullmatch(r"-?\d+", a):
            check(a == b, "binary and ASCII records differ: %r %r" % (la, lb))
        else:
            worst = max(worst, abs(float(a) - float(b)) / max(1.0, abs(float(a))))
check(worst < 1e-12, "binary and ASCII numbers differ by %g" % worst)

r = run(planefe, "plate.dat", "plate.rep", "--vtu", "plate", "--vtu-format", "raw", "--units", "mm, N, MPa",
        "--solver", "sparse", "--threads", "4", stdin=b"\n\n")
check(r.stdout.endswith(b"planefe: wrote plate.vtu, plate_gauss.vtu\n"), "planefe's last line: %r" % r.stdout[-80:])
reader = vtk.vtkXMLUnstructuredGridReader()
reader.SetFileName(os.path.join(work, "plate.vtu"))
reader.Update()
grid = reader.GetOutput()
check(reader.GetErrorCode() == 0 and grid.GetNumberOfPoints() == nodes, "VTK reads %d points of %d"
      % (grid.GetNumberOfPoints(), nodes))
m = meshio.read(os.path.join(work, "plate.vtu"))
sig = vtk_to_numpy(grid.GetPointData().GetArray("stress"))
check(m.points.shape[0] == nodes and m.point_data["stress"].tobytes() == sig.tobytes(), "meshio reads another grid")
pts = vtk_to_numpy(grid.GetPoints().GetData())
top = numpy.argmax(sig[:, 0])
# Kirsch: 3 times the pull at the top of the hole, (0, 1); the plate's finite
# width raises it by 1 %, and the nodal value extrapolated from the
# integration points through the steep gradient overshoots by a few per cent
# more (3.10 at 3025 nodes, 3.09 at 100489): within 5 %.
check(abs(sig[top, 0] / 100.0 - 3.0) < 0.15 and abs(pts[top, 0]) < 1e-9 and abs(pts[top, 1] - 1.0) < 1e-9,
      "largest sigma_x %g at (%g, %g)" % (sig[top, 0], pts[top, 0], pts[top, 1]))
gauss = meshio.read(os.path.join(work, "plate_gauss.vtu"))
check(gauss.points.shape[0] == 4 * int(lines[3 + nodes + 1]), "integration points")

run(plot_tool, "plate.vtu", "plate.png")
run(plot_tool, "plate.vtu", "plate.svg", "--mesh", "outline")
for f in ("plate.png", "plate.svg"):
    size = os.path.getsize(os.path.join(work, f))
    check(0 < size <= 20e6, "%s: %d bytes" % (f, size))
png = vtk.vtkPNGReader()
png.SetFileName(os.path.join(work, "plate.png"))
png.Update()
px = vtk_to_numpy(png.GetOutput().GetPointData().GetScalars())[:, :3].astype(int)
coloured = int(numpy.sum(px.max(axis=1) - px.min(axis=1) >= 60))
check(coloured > 0.3 * px.shape[0], "plate.png: %d coloured pixels of %d" % (coloured, px.shape[0]))
# The supports of the left edge carry the pull, 100 x 10 x 0.5; the bottom
# edge nothing in x; the reactions balance the load.
summary = run(summary_tool, "plate.vtu").stdout.decode()
rows = {line.split()[0]: line.split()[1:] for line in summary.splitlines() if line.startswith("  ")}
check(abs(float(rows["left"][1]) + 500.0) < 1e-6 and abs(float(rows["bottom"][1])) < 1e-6,
      "reaction totals: %s" % summary)
# Along the ligament above the hole the probe follows Kirsch's field within
# the few per cent that the plate's finite width adds (2.2 to 2.6 % from
# y = 1.2 to 2, less beyond, at 10^5 nodes): within 3.5 %; the coarse mesh
# of the sanitized build (380 nodes) adds its own 2 %: within 6 %.
probe = run(summary_tool, "plate.vtu", "--probe", "0,1.2,0,6,25").stdout.decode().splitlines()
head = probe[0].split(",")
worst = 0.0
for line in probe[1:]:
    w = dict(zip(head, line.split(",")))
    y = float(w["y [mm]"])
    kirsch = 100.0 * (1 + 0.5 / y ** 2 + 1.5 / y ** 4)
    worst = max(worst, abs(float(w["sigma_x [MPa]"]) / kirsch - 1.0))
check(len(probe) == 26 and worst < (0.035 if nodes > 10000 else 0.06), "probe: %d lines, worst difference from Kirsch %g" % (len(probe), worst))
print("%d nodes: sigma_x %.1f at the top of the hole; png %d bytes, outline svg %d bytes"
      % (nodes, sig[top, 0], os.path.getsize(os.path.join(work, "plate.png")),
         os.path.getsize(os.path.join(work, "plate.svg"))))

for f in failures:
    print("FAIL:", f)
print("%d passed, %d failed" % (1 if not failures else 0, len(failures)))
sys.exit(1 if failures else 0)
