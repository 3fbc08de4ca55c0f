#!/usr/bin/env bash
# Installs what the companion tools' tests use: the mesher, VTK's and
# meshio's readers for Python and an SVG renderer. Installs only what is missing; the tests that
# need a tool still fail if it could not be installed.
set -uo pipefail

missing=()
command -v gmsh >/dev/null 2>&1 || missing+=(gmsh)
/usr/bin/python3 -c 'import vtk' >/dev/null 2>&1 || missing+=(python3-vtk9)
/usr/bin/python3 -c 'import meshio' >/dev/null 2>&1 || missing+=(python3-meshio)
/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1 || missing+=(python3-numpy)
command -v rsvg-convert >/dev/null 2>&1 || missing+=(librsvg2-bin)

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "deps-tools: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq && $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
