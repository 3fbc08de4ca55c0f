#!/usr/bin/python3
"""Reads the grids of planefe-vtk with VTK's own XML reader and compares
every value with what planefe prints in its report for the same model; then
reads the binary grids (appended raw and base64) with VTK and with meshio
and checks that they hold the very values of the ASCII ones, bit for bit.

usage: check_vtu.py PLANEFE PLANEFE_VTK PLANEFE_MESH SOURCE_DIR WORK_DIR
"""
import math
import os
import shutil
import subprocess
import sys
from decimal import ROUND_HALF_UP, Decimal

import meshio
import numpy
import vtk
from vtk.util.numpy_support import vtk_to_numpy

planefe, planefe_vtk, planefe_mesh, src, work = sys.argv[1:6]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def printed(v, text, sig=None, decimals=None):
    """True when the report's field `text` is v as the report renders it: its
    expansion to 17 significant digits, rounded half up to `sig` significant
    digits (E edits, list-directed) or to `decimals` places (F edits)."""
    d = Decimal("%.16e" % v)
    if d == 0:
        return float(text) == 0.0
    unit = Decimal(1).scaleb(d.adjusted() - sig + 1) if sig else Decimal(1).scaleb(-decimals)
    return float(d.quantize(unit, rounding=ROUND_HALF_UP)) == float(text)


def report_sections(path):
    nodes, elems, disp, points, react = {}, [], {}, [], {}
    part = None
    for raw in open(path, encoding="ascii", newline=""):
        line = raw.rstrip("\r\n")
        for key, name in (("NODI", "nodes"), ("ELEMENTI", "elems"), ("MATERIALI", None),
                          ("SPOSTAMENTI NODALI", "disp"), ("DEFORMAZIONI E TENSIONI", "points"),
                          ("REAZIONI VINCOLARI", "react")):
            if line.strip() == key:
                part = name
        w = line.split()
        if not w or not w[0].isdigit():
            continue
        if part == "nodes" and len(w) == 4:
            nodes[int(w[0])] = w[1:]
        elif part == "elems" and len(w) - 5 in CELL_TYPE:
            elems.append(w)
        elif part == "disp" and len(w) == 3:
            disp[int(w[0])] = w[1:]
        elif part == "points" and len(w) >= 10:
            points.append(w)
        elif part == "react" and len(w) == 3:
            react[int(w[0])] = w[1:]
    return nodes, elems, disp, points, react


# The VTK cell of each element kind (its number of nodes); the points in the
# element's order.
CELL_TYPE = {3: vtk.VTK_TRIANGLE, 4: vtk.VTK_QUAD, 6: vtk.VTK_QUADRATIC_TRIANGLE, 8: vtk.VTK_QUADRATIC_QUAD,
             9: vtk.VTK_BIQUADRATIC_QUAD}


def read(path):
    r = vtk.vtkXMLUnstructuredGridReader()
    r.SetFileName(path)
    r.Update()
    check(r.GetErrorCode() == 0, path + ": VTK reader error")
    return r.GetOutput()


def compare(name, model):
    d = os.path.join(work, name)
    os.makedirs(d, exist_ok=True)
    shutil.copy(model, os.path.join(d, "model.dat"))
    p = subprocess.run([planefe, "model.dat", "report.txt"], cwd=d, input=b"\n\n", capture_output=True)
    check(p.returncode == 0, name + ": planefe failed " + p.stderr.decode())
    t = subprocess.run([planefe_vtk, "model.dat", "out.vtu"], cwd=d, capture_output=True)
    check(t.returncode == 0, name + ": planefe-vtk failed " + t.stderr.decode())
    console, _, last = t.stdout.rstrip(b"\n").rpartition(b"\n")
    check(console + b"\n" in p.stdout, name + ": planefe-vtk's console lines differ from planefe's")
    check(last == b"planefe-vtk: wrote out.vtu, out_gauss.vtu", name + ": planefe-vtk's last line is %r" % last)
    nodes, elems, disp, points, react = report_sections(os.path.join(d, "report.txt"))
    g = read(os.path.join(d, "out.vtu"))
    gp = read(os.path.join(d, "out_gauss.vtu"))

    check(g.GetNumberOfPoints() == len(nodes), name + ": number of points")
    for n, xyz in nodes.items():
        p3 = g.GetPoint(n - 1)
        for c in range(3):
            check(printed(p3[c], xyz[c], decimals=3), "%s: node %d coordinate %d" % (name, n, c))
    cd = g.GetCellData()
    check(g.GetNumberOfCells() == len(elems), name + ": number of cells")
    for i, w in enumerate(elems):
        cell = g.GetCell(i)
        conn = [cell.GetPointId(k) + 1 for k in range(cell.GetNumberOfPoints())]
        k = len(w) - 5  # the element's nodes
        check(cell.GetCellType() == CELL_TYPE[k], "%s: cell %d type" % (name, i + 1))
        check(conn == [int(x) for x in w[1:1 + k]], "%s: cell %d connectivity" % (name, i + 1))
        mat = int(w[1 + k])
        check(cd.GetArray("material").GetValue(i) == mat, "%s: cell %d material" % (name, i + 1))
        check(cd.GetArray("element").GetValue(i) == int(w[0]), "%s: cell %d number" % (name, i + 1))
        check(printed(cd.GetArray("area").GetValue(i), w[-2], decimals=4), "%s: cell %d area" % (name, i + 1))
        check(printed(cd.GetArray("volume").GetValue(i), w[-1], decimals=4), "%s: cell %d volume" % (name, i + 1))

    pd = g.GetPointData()
    u, rea, sig, vm = (pd.GetArray(a) for a in ("displacement", "reaction", "stress", "von_mises"))
    tresca, principal, angle = (pd.GetArray(a) for a in ("tresca", "principal_stress", "principal_angle"))
    check(pd.GetVectors() is not None and pd.GetVectors().GetName() == "displacement", name + ": active vectors")
    # The report's four components in its order, named for the model.
    types = g.GetCellData().GetArray("analysis_type")
    axi = any(types.GetValue(i) == 3 for i in range(g.GetNumberOfCells()))
    want_names = ["sigma_r", "sigma_z", "tau_rz", "sigma_hoop"] if axi else ["sigma_x", "sigma_y", "tau_xy", "sigma_z"]
    check(sig.GetNumberOfComponents() == 4 and [sig.GetComponentName(c) for c in range(4)] == want_names,
          name + ": stress components %s" % [sig.GetComponentName(c) for c in range(4)])
    title = g.GetFieldData().GetArray("title")
    check(title is not None and bytes(title.GetValue(k) for k in range(title.GetNumberOfTuples())).decode().strip()
          == open(os.path.join(d, "model.dat")).readline()[:72].strip(), name + ": the title as field data")
    for n, (ux, uy) in disp.items():
        t3 = u.GetTuple3(n - 1)
        check(printed(t3[0], ux, sig=5) and printed(t3[1], uy, sig=5) and t3[2] == 0.0,
              "%s: displacement of node %d" % (name, n))
    for n in nodes:
        r = rea.GetTuple3(n - 1)
        if n in react:
            check(printed(r[0], react[n][0], sig=16) and printed(r[1], react[n][1], sig=16),
                  "%s: reaction of node %d" % (name, n))
        else:
            check(r[0] == 0.0 and r[1] == 0.0, "%s: node %d has a reaction the report does not print" % (name, n))
        s = sig.GetTuple(n - 1)
        want = math.sqrt(((s[0] - s[1]) ** 2 + (s[1] - s[3]) ** 2 + (s[3] - s[0]) ** 2) / 2 + 3 * s[2] ** 2)
        check(abs(vm.GetValue(n - 1) - want) <= 1e-12 * max(1.0, want), "%s: von Mises at node %d" % (name, n))
        # The principal stresses and Tresca's from the same components.
        c, r = (s[0] + s[1]) / 2, math.hypot((s[0] - s[1]) / 2, s[2])
        p1, p2 = principal.GetTuple2(n - 1)
        big = max(1.0, abs(c) + r)
        check(abs(p1 - (c + r)) <= 1e-12 * big and abs(p2 - (c - r)) <= 1e-12 * big, "%s: principal at node %d" % (name, n))
        t = max(c + r, s[3]) - min(c - r, s[3])
        check(abs(tresca.GetValue(n - 1) - t) <= 1e-12 * big, "%s: Tresca at node %d" % (name, n))
        a = math.radians(angle.GetValue(n - 1))
        along = s[0] * math.cos(a) ** 2 + s[1] * math.sin(a) ** 2 + 2 * s[2] * math.sin(a) * math.cos(a)
        check(abs(along - p1) <= 1e-9 * big, "%s: sigma_1's direction at node %d" % (name, n))

    gd = gp.GetPointData()
    check(gp.GetNumberOfPoints() == len(points) and gp.GetNumberOfCells() == len(points), name + ": gauss points")
    eps, sgs = gd.GetArray("strain"), gd.GetArray("stress")
    for i, w in enumerate(points[: gp.GetNumberOfPoints()]):
        at = "%s: element %s point %s" % (name, w[0], w[1])
        check(gd.GetArray("element").GetValue(i) == int(w[0]) and gd.GetArray("point").GetValue(i) == int(w[1]), at)
        x = gp.GetPoint(i)
        check(printed(x[0], w[2], decimals=4) and printed(x[1], w[3], decimals=4), at + " position")
        kind = gd.GetArray("analysis_type").GetValue(i)
        e, s = eps.GetTuple4(i), sgs.GetTuple4(i)
        shown = {1: list(e) + list(s[:3]), 2: list(e[:3]) + list(s), 3: list(e) + list(s)}[kind]
        check(len(shown) == len(w) - 4, at + " field count")
        for k, (v, txt) in enumerate(zip(shown, w[4:])):
            check(printed(v, txt, sig=4), "%s value %d: %r printed %s" % (at, k + 1, v, txt))
    print("%s: %d nodes, %d cells, %d integration points compared" % (name, len(nodes), len(elems), len(points)))
    binary_like_ascii(name, d)


def arrays(grid):
    """Every array of a VTK grid by name, the points and cells included."""
    out = {"Points": vtk_to_numpy(grid.GetPoints().GetData())}
    cells = grid.GetCells()
    out["connectivity"] = vtk_to_numpy(cells.GetConnectivityArray())
    out["offsets"] = vtk_to_numpy(cells.GetOffsetsArray())[1:]
    out["types"] = vtk_to_numpy(grid.GetCellTypesArray())
    for kind, data in (("point", grid.GetPointData()), ("cell", grid.GetCellData()), ("field", grid.GetFieldData())):
        for k in range(data.GetNumberOfArrays()):
            out[kind + ":" + data.GetArrayName(k)] = vtk_to_numpy(data.GetArray(k))
    return out


def same(a, b):
    """The same values in the same order (meshio keeps a one-component array as a column)."""
    a, b = numpy.asarray(a).reshape(-1), numpy.asarray(b).reshape(-1)
    return a.size == b.size and a.tobytes() == b.astype(a.dtype).tobytes()


def binary_like_ascii(name, d):
    for fmt in ("raw", "base64"):
        t = subprocess.run([planefe_vtk, "model.dat", fmt, "--format", fmt], cwd=d, capture_output=True)
        check(t.returncode == 0, "%s: planefe-vtk --format %s failed %s" % (name, fmt, t.stderr.decode()))
        for grid in ("", "_gauss"):
            at = "%s %s%s" % (name, fmt, grid)
            text = open(os.path.join(d, fmt + grid + ".vtu"), "rb").read()
            check(b'<AppendedData encoding="%s">' % fmt.encode() in text and b'format="ascii"' not in text,
                  at + ": not appended " + fmt)
            want = arrays(read(os.path.join(d, "out" + grid + ".vtu")))
            got = arrays(read(os.path.join(d, fmt + grid + ".vtu")))
            check(sorted(got) == sorted(want), at + ": arrays " + " ".join(sorted(got)))
            for k in want:
                check(k in got and same(want[k], got[k]), "%s: VTK reads %s differently" % (at, k))
            m = meshio.read(os.path.join(d, fmt + grid + ".vtu"))
            check(same(want["Points"], m.points), at + ": meshio's points")
            conn = numpy.concatenate([c.data.reshape(-1) for c in m.cells])
            check(same(want["connectivity"], conn), at + ": meshio's connectivity")
            for k, v in m.point_data.items():
                check(same(want["point:" + k], v), "%s: meshio's point data %s" % (at, k))
            for k, v in m.cell_data.items():
                check(same(want["cell:" + k], numpy.concatenate(v)), "%s: meshio's cell data %s" % (at, k))
            for k, v in m.field_data.items():
                check(same(want["field:" + k], v), "%s: meshio's field data %s" % (at, k))
            check(len(m.point_data) == sum(1 for k in want if k.startswith("point:")), at + ": meshio's point arrays")
    print("%s: raw and base64 grids read by VTK and meshio as the ASCII ones" % name)


compare("hole", os.path.join(src, "examples", "hole.dat"))

cyl = os.path.join(work, "cylinder.dat")
subprocess.run([planefe_mesh, os.path.join(src, "tests", "tools", "cylinder.msh"), cyl, "--material",
                "wall=3,200000,0.3,0,1", "--fix", "bottom=y", "--fix", "top=y", "--pressure", "inner=100"], check=True)
compare("cylinder", cyl)

# Plane strain, a quadrilateral with 3 x 3 points beside a triangle, a spring
# and a prescribed displacement.
mixed = os.path.join(work, "mixed.dat")
with open(mixed, "w") as f:
    f.write("mixed\nN\n5\n1 0 0 0\n2 1 0 0\n3 1.2 1 0\n4 0 1 0\n5 2 0.4 0\nE\n2\n1 4 1 3\n1 2 3 4\n2 3 1 1\n2 5 3\n"
            "M\n1 2 70000 0.33 0 1\nV\n3\n1 1\n1 1 0 0\n4 1\n1 0 0.001 0\n5 2\n0 500\nF\n1\n5 100 -40\nA\n0 0 -1\n")
compare("mixed", mixed)

# The quadratic cells: the examples of eight-node quadrilaterals and of
# six-node triangles in axisymmetry, and a nine-node quadrilateral with a
# curved edge beside a six-node triangle.
compare("beam8", os.path.join(src, "examples", "beam8.dat"))
compare("ring6", os.path.join(src, "examples", "ring6.dat"))
quadratic = os.path.join(work, "quadratic.dat")
with open(quadratic, "w") as f:
    f.write("quadratic\nN\n12\n1 0 0 0\n2 1 0 0\n3 1 1 0\n4 0 1 0\n5 0.5 0 0\n6 1 0.5 0\n7 0.5 1.1 0\n8 0 0.5 0\n"
            "9 0.5 0.5 0\n10 2 0.5 0\n11 1.5 0.25 0\n12 1.5 0.75 0\nE\n2\n1 9 1 3\n1 2 3 4 5 6 7 8 9\n"
            "2 6 1 3\n2 10 3 11 12 6\nM\n1 1 70000 0.3 0 1\nV\n3\n1 1\n1 1 0 0\n4 1\n1 0 0 0\n8 1\n1 0 0 0\n"
            "F\n1\n10 100 -40\nA\n0 0 -1\n")
compare("quadratic", quadratic)

for f in failures[:40]:
    print("FAIL:", f)
print("%d passed, %d failed" % (1 if not failures else 0, len(failures)))
sys.exit(1 if failures else 0)
