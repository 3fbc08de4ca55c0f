#!/usr/bin/python3
"""Quadratic elements through the real tools. Gmsh meshes the plate with a
hole of examples/hole.geo with -order 2 (224 nine- or eight-node
quadrangles, or 448 six-node triangles); planefe-mesh and planefe give
Kirsch's factor 3 at the top of the hole within 2 %; planefe-vtk writes
VTK's quadratic cells, which VTK and meshio read. The ring of ring.geo of
second order under a pressure on its curved inner face gives Lame's bore
displacement. planefe-plot draws a quadratic element's curved edge through
the pixels off its chord, and paints its field through its shape functions.

usage: check_quadratic.py PLANEFE PLANEFE_MESH PLANEFE_VTK PLANEFE_PLOT SOURCE_DIR WORK_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

import meshio
import numpy
import vtk
from vtk.util.numpy_support import vtk_to_numpy

planefe, mesh_tool, vtk_tool, plot_tool, src, work = sys.argv[1:7]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def run(*cmd, stdin=None):
    r = subprocess.run(list(cmd), cwd=work, capture_output=True, input=stdin)
    check(r.returncode == 0, " ".join(cmd) + ": status %d %s" % (r.returncode, r.stderr.decode()))
    return r


def point_results(report):
    """(SIGX, X, Y) of every integration point of a plane-stress report."""
    out, part = [], False
    for line in open(report):
        if "DEFORMAZIONI E TENSIONI" in line:
            part = True
        elif "REAZIONI VINCOLARI" in line:
            part = False
        w = line.split()
        if part and len(w) == 11 and w[0].isdigit():
            out.append((float(w[8]), float(w[2]), float(w[3])))
    return out


def read_grid(path):
    r = vtk.vtkXMLUnstructuredGridReader()
    r.SetFileName(path)
    r.Update()
    check(r.GetErrorCode() == 0, path + ": VTK reader error")
    return r.GetOutput()


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
geo = open(os.path.join(src, "examples", "hole.geo")).read()
open(os.path.join(work, "quads.geo"), "w").write(geo)
open(os.path.join(work, "triangles.geo"), "w").write(re.sub(r"(?m)^Recombine.*$", "", geo))
plate = ["--material", "plate=1,210000,0.3,0,1", "--fix", "left=x", "--fix", "bottom=y", "--traction", "right=100,0"]
# name, .geo, Gmsh options, planefe element, VTK cell, meshio cell, elements
cases = [("quad9", "quads.geo", [], 9, vtk.VTK_BIQUADRATIC_QUAD, "quad9", 224),
         ("quad8", "quads.geo", ["-setnumber", "Mesh.SecondOrderIncomplete", "1"], 8, vtk.VTK_QUADRATIC_QUAD,
          "quad8", 224),
         ("triangle6", "triangles.geo", [], 6, vtk.VTK_QUADRATIC_TRIANGLE, "triangle6", 448)]
for name, geo_file, gmsh_opts, kind, cell, meshio_cell, count in cases:
    run("gmsh", "-2", "-order", "2", *gmsh_opts, geo_file, "-format", "msh41", "-bin", "-o", name + ".msh")
    run(mesh_tool, name + ".msh", name + ".dat", *plate)
    model = open(os.path.join(work, name + ".dat")).read().split("\n")
    nodes = int(model[2])
    elements = [model[i].split() for i in range(5 + nodes, 5 + nodes + 2 * int(model[4 + nodes]), 2)]
    check(len(elements) == count and all(int(e[1]) == kind for e in elements),
          "%s: %d elements, types %s" % (name, len(elements), sorted({e[1] for e in elements})))
    run(planefe, name + ".dat", name + ".rep", stdin=b"\n\n")
    # Kirsch: the largest SIGX, next to the top of the hole (0, 1), is three
    # times the pull (the plate's finite width raises it by about 1 %).
    sx, x, y = max(point_results(os.path.join(work, name + ".rep")))
    check(abs(sx / 300.0 - 1.0) < 0.02 and x < 0.1 and abs(y - 1.0) < 0.1,
          "%s: largest SIGX %g at (%g, %g)" % (name, sx, x, y))

    run(vtk_tool, name + ".dat", name, "--format", "raw")
    grid = read_grid(os.path.join(work, name + ".vtu"))
    types = {grid.GetCellType(i) for i in range(grid.GetNumberOfCells())}
    check(grid.GetNumberOfPoints() == nodes and grid.GetNumberOfCells() == count and types == {cell},
          "%s: VTK reads %d points, %d cells of types %s" % (name, grid.GetNumberOfPoints(),
                                                              grid.GetNumberOfCells(), types))
    # VTK's own measure of each cell is planefe's area of the element: the
    # points are in the order VTK expects. VTK measures a cell by its
    # triangulation through the mid-side nodes, exact for the straight-sided
    # cells (most of them) and within a few 1e-3 for those along the hole.
    sizes = vtk.vtkCellSizeFilter()
    sizes.SetInputData(grid)
    sizes.Update()
    area = vtk_to_numpy(sizes.GetOutput().GetCellData().GetArray("Area"))
    own = vtk_to_numpy(grid.GetCellData().GetArray("area"))
    ratio = numpy.abs(area / own - 1.0)
    worst = numpy.max(ratio)
    check(worst < 1e-2 and numpy.median(ratio) < 1e-9,
          "%s: VTK's cell areas differ from planefe's by %g (median %g)" % (name, worst, numpy.median(ratio)))
    m = meshio.read(os.path.join(work, name + ".vtu"))
    check([c.type for c in m.cells] == [meshio_cell] and m.cells[0].data.shape == (count, kind),
          "%s: meshio reads %s" % (name, [(c.type, c.data.shape) for c in m.cells]))
    sig = vtk_to_numpy(grid.GetPointData().GetArray("stress"))
    check(m.point_data["stress"].tobytes() == sig.tobytes(), name + ": meshio reads other stresses")
    pts = vtk_to_numpy(grid.GetPoints().GetData())
    top = numpy.argmin(numpy.hypot(pts[:, 0], pts[:, 1] - 1.0))
    print("%s: %d nodes, %d elements; largest SIGX %.1f at (%.4f, %.4f); nodal SIGX at (0, 1) %.1f; cell areas "
          "within %.1e of VTK's" % (name, nodes, count, sx, x, y, sig[top, 0], worst))

# Lame: a ring of inner radius a = 1 and outer radius b = 2, plane strain,
# a pressure p = 100 on the curved inner face; the bore moves out by
# u(a) = (1 + nu) p a^2 / (E (b^2 - a^2)) ((1 - 2 nu) a + b^2 / a).
run("gmsh", "-2", "-order", "2", os.path.join(src, "tests", "tools", "ring.geo"), "-format", "msh41", "-o", "ring.msh")
E, nu, p, a, b = 200000.0, 0.3, 100.0, 1.0, 2.0
run(mesh_tool, "ring.msh", "ring.dat", "--material", "wall=2,200000,0.3,0,1", "--fix", "xaxis=y", "--fix", "yaxis=x",
    "--pressure", "inner=%g" % p)
run(vtk_tool, "ring.dat", "ring.vtu")
grid = read_grid(os.path.join(work, "ring.vtu"))
pts = vtk_to_numpy(grid.GetPoints().GetData())
u = vtk_to_numpy(grid.GetPointData().GetArray("displacement"))
bore = numpy.argmin(numpy.hypot(pts[:, 0] - a, pts[:, 1]))
want = (1 + nu) * p * a * a / (E * (b * b - a * a)) * ((1 - 2 * nu) * a + b * b / a)
check(abs(u[bore, 0] / want - 1.0) < 5e-4, "ring: bore displacement %.6g, Lame %.6g" % (u[bore, 0], want))
print("ring: bore displacement %.7g, Lame %.7g (%.4f %%)" % (u[bore, 0], want, 100 * (u[bore, 0] / want - 1)))


def png_pixels(png):
    reader = vtk.vtkPNGReader()
    reader.SetFileName(png)
    reader.Update()
    w, h, _ = reader.GetOutput().GetDimensions()
    px = vtk_to_numpy(reader.GetOutput().GetPointData().GetScalars())[:, :3].astype(int)
    return px.reshape(h, w, 3)[::-1], w, h  # the top row first


# One element of each kind with an edge bulging 0.3 beyond its chord (the
# nodes' x as in a straight-sided element), every node held at ux = 1e-3 x^2:
# the element is painted, and its edge drawn, through the pixels between the
# chord and the curve; the field follows x^2 inside. Each model: its nodes,
# the curve's y at x = 1/4 with the side (+1 or -1 in y) the curve bulges
# to, and a point inside at x = 1/4.
MODELS = {
    9: ("0 0|1 0|1 1|0 1|0.5 0|1 0.5|0.5 1.3|0 0.5|0.5 0.5", 1.225, 1, 0.5),
    8: ("0 0|1 0|1 1|0 1|0.5 0|1 0.5|0.5 1.3|0 0.5", 1.225, 1, 0.5),
    6: ("0 0|1 0|0 1|0.5 -0.3|0.5 0.5|0 0.5", -0.225, -1, 0.25),
}
for kind, (coords, curve, side, field_y) in MODELS.items():
    xy = [tuple(map(float, c.split())) for c in coords.split("|")]
    text = "curved %d\nN\n%d\n" % (kind, len(xy))
    text += "".join("%d %r %r 0\n" % (n + 1, x, y) for n, (x, y) in enumerate(xy))
    text += "E\n1\n1 %d 1 3\n%s\nM\n1 1 1000 0 0 1\nV\n%d\n" % (kind, " ".join(str(n + 1) for n in range(kind)), kind)
    text += "".join("%d 1\n1 1 %r 0\n" % (n + 1, 1e-3 * x * x) for n, (x, y) in enumerate(xy))
    text += "F\n0\nA\n0 0 -1\n"
    model = "curved%d.dat" % kind
    open(os.path.join(work, model), "w").write(text)
    # The picture's layout: k pixels per unit, model (0, top) at (40, 70).
    ys = [y for _, y in xy]
    k = min(640.0, 560.0 / (max(ys) - min(ys)))
    for fmt, zoom in (("png", 2), ("svg", 1)):
        out = "curved%d.%s" % (kind, fmt)
        run(plot_tool, model, out, "--field", "ux", "--scale", "1e-6")
        png = os.path.join(work, out)
        if fmt == "svg":
            root = ET.parse(png).getroot()
            paths = sum(1 for _ in root.iter("{http://www.w3.org/2000/svg}path"))
            check(paths >= 9 + 2, "%s: %d paths, the cells and the two meshes expected" % (out, paths))
            run("rsvg-convert", "-o", out + ".png", out)
            png += ".png"
        px, w, h = png_pixels(png)

        def pixel(x, y, di=0):
            return px[int(zoom * (70 + (max(ys) - y) * k)) + di, int(zoom * (40 + x * k))]

        at = "%d nodes, %s" % (kind, fmt)
        # 0.1 beyond the chord, 0.125 short of the curve: inside the element.
        inside = pixel(0.25, curve - side * 0.125)
        outside = pixel(0.25, curve + side * 0.02)
        check(inside.max() - inside.min() >= 60, "%s: between the chord and the curve %s is not the field" % (at, inside))
        check(outside.min() == 255, "%s: beyond the curve %s is not white" % (at, outside))
        # The field's colours all have a channel at 255: a darker pixel on
        # the curve is the mesh's line.
        line = min(pixel(0.25, curve, di).max() for di in range(-2, 3))
        check(line < 200, "%s: no edge drawn along the curve (%d)" % (at, line))
        q = pixel(0.25, field_y)
        if fmt == "png":
            # ux = 1e-3 x^2 over 0..1e-3: at x = 1/4 the map's 1/16 gives (0, 64, 255),
            # where a linear field between the nodes would give (0, 128, 255).
            check(q[0] < 8 and abs(q[1] - 64) <= 6 and q[2] > 247, "%s: the field at x = 1/4 is %s" % (at, q))
        print("%s: inside the curve %s, beyond it %s, on it %d, the field at x = 1/4 %s" % (at, inside, outside, line, q))

for f in failures:
    print("FAIL:", f)
print("%d passed, %d failed" % (1 if not failures else 0, len(failures)))
sys.exit(1 if failures else 0)
