#!/usr/bin/python3
"""The whole chain with the real tools, through the sparse system: Gmsh
meshes the plate with a hole finer (format 4.1, binary and ASCII),
planefe-mesh turns both into models, planefe-vtk writes binary grids that
VTK and meshio read, planefe-plot draws a PNG and an outline SVG, both
solving with --solver sparse. The stress at the top of the hole is Kirsch's
three times the pull.

usage: check_chain.py PLANEFE_MESH PLANEFE_VTK PLANEFE_PLOT SOURCE_DIR WORK_DIR NC NR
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

mesh_tool, vtk_tool, plot_tool, src, work, nc, nr = sys.argv[1:8]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def run(*cmd):
    r = subprocess.run(list(cmd), cwd=work, capture_output=True)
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

sparse = ["--solver", "sparse", "--threads", "4"]
run(vtk_tool, "plate.dat", "plate", "--format", "raw", *sparse)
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

run(plot_tool, "plate.dat", "plate.png", "--units", "mm, N, MPa", *sparse)
run(plot_tool, "plate.dat", "plate.svg", "--mesh", "outline", *sparse)
for f in ("plate.png", "plate.svg"):
    size = os.path.getsize(os.path.join(work, f))
    check(0 < size <= 20e6, "%s: %d bytes" % (f, size))
png = vtk.vtkPNGReader()
png.SetFileName(os.path.join(work, "plate.png"))
png.Update()
px = vtk_to_numpy(png.GetOutput().GetPointData().GetScalars())[:, :3].astype(int)
coloured = int(numpy.sum(px.max(axis=1) - px.min(axis=1) >= 60))
check(coloured > 0.3 * px.shape[0], "plate.png: %d coloured pixels of %d" % (coloured, px.shape[0]))
print("%d nodes: sigma_x %.1f at the top of the hole; png %d bytes, outline svg %d bytes"
      % (nodes, sig[top, 0], os.path.getsize(os.path.join(work, "plate.png")),
         os.path.getsize(os.path.join(work, "plate.svg"))))

for f in failures:
    print("FAIL:", f)
print("%d passed, %d failed" % (1 if not failures else 0, len(failures)))
sys.exit(1 if failures else 0)
