#!/usr/bin/python3
"""Renders the pictures of planefe-plot with a real SVG renderer and checks
that the pixels show the mesh coloured by its field where the field is.

usage: check_svg.py PLANEFE_PLOT SOURCE_DIR WORK_DIR
"""
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

import vtk

plot, src, work = sys.argv[1:4]
model = os.path.join(src, "examples", "hole.dat")
os.makedirs(work, exist_ok=True)
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def render(field):
    svg = os.path.join(work, field + ".svg")
    png = os.path.join(work, field + ".png")
    r = subprocess.run([plot, model, svg, "--field", field], capture_output=True)
    check(r.returncode == 0, field + ": planefe-plot failed: " + r.stderr.decode())
    root = ET.parse(svg).getroot()
    check(root.tag == "{http://www.w3.org/2000/svg}svg", field + ": not an SVG document")
    texts = " ".join(t.text or "" for t in root.iter("{http://www.w3.org/2000/svg}text"))
    r = subprocess.run(["rsvg-convert", "-o", png, svg], capture_output=True)
    check(r.returncode == 0, field + ": rsvg-convert failed: " + r.stderr.decode())
    reader = vtk.vtkPNGReader()
    reader.SetFileName(png)
    reader.Update()
    img = reader.GetOutput()
    w, h, _ = img.GetDimensions()
    n = img.GetPointData().GetScalars().GetNumberOfComponents()
    scal = img.GetPointData().GetScalars()
    # VTK's image rows run from the bottom up.
    pixels = [[scal.GetTuple(y * w + x)[:3] for x in range(w)] for y in range(h)]
    check(n >= 3, field + ": PNG is not in colour")
    return texts, pixels, w, h


def hue_class(p):
    r, g, b = p
    if max(p) - min(p) < 60:
        return None
    if b > 180 and r < 80 and g < 200:
        return "blue"
    if r > 200 and g < 160 and b < 80:
        return "red"
    return "other"


for field, label in (("vm", "von Mises stress"), ("ux", "displacement ux")):
    texts, px, w, h = render(field)
    check(label in texts and "max" in texts and "min" in texts and "scale factor" in texts,
          field + ": labels missing: " + texts)
    plot_w = w - 210  # the colour bar and legend take the right-hand 170 pixels and a margin
    classes = {}
    grey = 0
    for row in px:
        for x, p in enumerate(row[:plot_w]):
            c = hue_class(p)
            classes[c] = classes.get(c, 0) + 1
            if max(p) - min(p) < 8 and 150 < p[0] < 200:
                grey += 1
    coloured = sum(v for k, v in classes.items() if k)
    check(coloured > 0.3 * plot_w * h, "%s: only %d coloured pixels" % (field, coloured))
    check(grey > 100, "%s: no grey undeformed mesh (%d pixels)" % (field, grey))
    if field == "ux":
        # ux grows from 0 on the held edge x = 0 to its largest on the pulled
        # edge: blue on the left of the mesh, red on the right.
        mid = h // 2
        left = [hue_class(p) for p in px[mid][45:45 + plot_w // 8]]
        right = [hue_class(p) for p in px[mid][plot_w - plot_w // 8:plot_w - 5]]
        check(left.count("blue") > len(left) // 2, "ux: the held edge is not blue")
        check(right.count("red") > len(right) // 2, "ux: the pulled edge is not red")
    print("%s: %d x %d pixels, %d coloured, %d grey" % (field, w, h, coloured, grey))

for f in failures:
    print("FAIL:", f)
print("%d passed, %d failed" % (1 if not failures else 0, len(failures)))
sys.exit(1 if failures else 0)
