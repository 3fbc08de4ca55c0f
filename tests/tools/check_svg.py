#!/usr/bin/python3
"""Renders the pictures of planefe-plot (the SVG with a real SVG renderer,
the PNG as cairo wrote it) and checks that the pixels show the mesh coloured
by its field where the field is, a uniform field in one colour, and the
symbols at the deformed nodes.

usage: check_svg.py PLANEFE_PLOT SOURCE_DIR WORK_DIR
"""
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

import vtk

plot, src, work = sys.argv[1:4]
hole = os.path.join(src, "examples", "hole.dat")
os.makedirs(work, exist_ok=True)
failures = []
SVG = "{http://www.w3.org/2000/svg}"


def check(ok, what):
    if not ok:
        failures.append(what)


def png_pixels(png):
    reader = vtk.vtkPNGReader()
    reader.SetFileName(png)
    reader.Update()
    img = reader.GetOutput()
    w, h, _ = img.GetDimensions()
    scal = img.GetPointData().GetScalars()
    check(scal.GetNumberOfComponents() >= 3, png + ": PNG is not in colour")
    # VTK's image rows run from the bottom up.
    return [[scal.GetTuple(y * w + x)[:3] for x in range(w)] for y in range(h - 1, -1, -1)], w, h


def render(model, name, fmt, *args):
    """The picture's pixels, top row first, and the SVG's texts and tree."""
    out = os.path.join(work, name + "." + fmt)
    r = subprocess.run([plot, model, out] + list(args), capture_output=True)
    check(r.returncode == 0, name + ": planefe-plot failed: " + r.stderr.decode())
    texts, root = "", None
    if fmt == "svg":
        root = ET.parse(out).getroot()
        check(root.tag == SVG + "svg", name + ": not an SVG document")
        texts = " ".join(t.text or "" for t in root.iter(SVG + "text"))
        png = os.path.join(work, name + ".svg.png")
        r = subprocess.run(["rsvg-convert", "-o", png, out], capture_output=True)
        check(r.returncode == 0, name + ": rsvg-convert failed: " + r.stderr.decode())
    else:
        png = out
        check(open(out, "rb").read(8) == b"\x89PNG\r\n\x1a\n", name + ": not a PNG file")
    px, w, h = png_pixels(png)
    return texts, root, px, w, h


def hue_class(p):
    r, g, b = p
    if max(p) - min(p) < 60:
        return None
    if b > 180 and r < 80 and g < 200:
        return "blue"
    if r > 200 and g < 160 and b < 80:
        return "red"
    if g > 200 and r < 60 and b < 60:
        return "green"
    return "other"


# The example, as SVG and as PNG (twice the size): coloured where the mesh
# is, the grey undeformed mesh beside it, ux from blue on the held edge to
# red on the pulled one.
# With --mesh outline, as a large model is drawn, the SVG holds the field as
# runs of pixels, no element at all.
for fmt, zoom, mesh in (("svg", 1, "edges"), ("png", 2, "edges"), ("svg", 1, "outline")):
    for field, label in (("vm", "von Mises stress [MPa]"), ("ux", "displacement ux [mm]")):
        name = "%s-%s-%s" % (field, fmt, mesh)
        texts, root, px, w, h = render(hole, name, fmt, "--field", field, "--units", "mm, N, MPa", "--mesh", mesh)
        if root is not None:
            polygons = sum(1 for _ in root.iter(SVG + "polygon"))
            paths = sum(1 for _ in root.iter(SVG + "path"))
            if mesh == "edges":
                check(polygons > 224 * 9 and paths == 0, "%s: %d polygons, %d paths" % (name, polygons, paths))
            else:
                check(polygons < 100 and paths > 10, "%s: %d polygons, %d paths" % (name, polygons, paths))
        if fmt == "svg":
            for t in (label, "max", "min", "magnification", "nodal force [N]", "2 mm"):
                check(t in texts, "%s: text '%s' missing: %s" % (name, t, texts))
        plot_w = w - 210 * zoom  # the colour bar and legend take the right-hand 170 pixels and a margin
        classes = {}
        grey = 0
        for row in px:
            for x, p in enumerate(row[:plot_w]):
                c = hue_class(p)
                classes[c] = classes.get(c, 0) + 1
                if max(p) - min(p) < 8 and 150 < p[0] < 200:
                    grey += 1
        coloured = sum(v for k, v in classes.items() if k)
        check(coloured > 0.3 * plot_w * h, "%s: only %d coloured pixels" % (name, coloured))
        check(grey > (100 if mesh == "edges" else 20) * zoom, "%s: no grey undeformed mesh (%d pixels)" % (name, grey))
        if field == "ux":
            mid = h // 2
            left = [hue_class(p) for p in px[mid][45 * zoom:45 * zoom + plot_w // 8]]
            right = [hue_class(p) for p in px[mid][plot_w - plot_w // 8:plot_w - 5 * zoom]]
            check(left.count("blue") > len(left) // 2, name + ": the held edge is not blue")
            check(right.count("red") > len(right) // 2, name + ": the pulled edge is not red")
        print("%s: %d x %d pixels, %d coloured, %d grey" % (name, w, h, coloured, grey))

# A field of the elements, the estimated error: each element's 3 x 3 cells
# take its one colour, and the elements' colours differ.
_, root, _, _, _ = render(hole, "error-svg", "svg", "--field", "error")
field = next(g for g in root.iter(SVG + "g") if g.get("stroke-width") == "0.3")
fills = [poly.get("fill") for poly in field.iter(SVG + "polygon")]
check(len(fills) == 224 * 9, "error: %d cells, %d expected" % (len(fills), 224 * 9))
cells = [fills[k:k + 9] for k in range(0, len(fills), 9)]
check(all(len(set(c)) == 1 for c in cells), "error: an element painted in more than one colour")
check(len(set(fills)) > 20, "error: only %d colours among the elements" % len(set(fills)))

# The symbols follow the deformed shape: every force arrow starts at a corner
# of the deformed mesh, none at the undeformed one (magnified 200 times, the
# pulled edge has moved by 20 pixels).
_, root, _, _, _ = render(hole, "symbols", "svg", "--scale", "200")
groups = list(root.iter(SVG + "g"))
corners = {}
for g in groups:
    if g.get("stroke") in ("#b0b0b0", "#303030"):
        pts = set()
        for poly in g.iter(SVG + "polygon"):
            pts.update(tuple(p.split(",")) for p in poly.get("points").split())
        corners[g.get("stroke")] = pts
arrows = [(ln.get("x1"), ln.get("y1")) for g in groups if g.get("stroke") == "#c000c0" for ln in g.iter(SVG + "line")]
check(len(arrows) == 9, "symbols: %d force arrows, 9 expected" % len(arrows))
check(all(a in corners["#303030"] for a in arrows), "symbols: a force arrow not at a deformed node")
check(not any(a in corners["#b0b0b0"] for a in arrows), "symbols: a force arrow at an undeformed node")

# A plate under uniform tension: von Mises within rounding of 100 everywhere
# is one colour, labelled uniform with its value, in both formats.
uniform = os.path.join(work, "uniform.dat")
with open(uniform, "w") as f:
    f.write("uniform tension\nN\n9\n1 0 0 0\n2 1 0 0\n3 2 0 0\n4 0 1 0\n5 1 1 0\n6 2 1 0\n7 0 2 0\n8 1 2 0\n9 2 2 0\n"
            "E\n4\n1 4 1 2\n1 2 5 4\n2 4 1 2\n2 3 6 5\n3 4 1 2\n4 5 8 7\n4 4 1 2\n5 6 9 8\n"
            "M\n1 1 210000 0.3 0 1\nV\n5\n1 1\n1 1 0 0\n2 1\n0 1 0 0\n3 1\n0 1 0 0\n4 1\n1 0 0 0\n7 1\n1 0 0 0\n"
            "F\n3\n3 50 0\n6 100 0\n9 50 0\nA\n0 0 -1\n")
for fmt, zoom in (("svg", 1), ("png", 2)):
    name = "uniform-" + fmt
    texts, root, px, w, h = render(uniform, name, fmt, "--units", "mm, N, MPa")
    if fmt == "svg":
        check("uniform 100" in texts, name + ": not labelled uniform 100: " + texts)
        check(not any(s.get("stop-color") for s in root.iter(SVG + "stop")), name + ": a colour bar is drawn")
    plot_w = w - 210 * zoom
    classes = {}
    for row in px:
        for p in row[:plot_w]:
            c = hue_class(p)
            classes[c] = classes.get(c, 0) + 1
    check(classes.get("blue", 0) == 0 and classes.get("red", 0) == 0, "%s: a rainbow: %r" % (name, classes))
    check(classes.get("green", 0) > 0.3 * plot_w * h, "%s: not one green field: %r" % (name, classes))
    print("%s: %r" % (name, classes))

for f in failures:
    print("FAIL:", f)
print("%d passed, %d failed" % (1 if not failures else 0, len(failures)))
sys.exit(1 if failures else 0)
