#!/usr/bin/env bash
# Meshes the committed .geo files again with Gmsh and checks that they give
# the same models as the committed .msh fixtures.
# usage: regen-meshes.sh PLANEFE_MESH SOURCE_DIR WORK_DIR
set -euo pipefail
mesh_tool=$1 src=$2 work=$3
command -v gmsh >/dev/null || { echo "gmsh is not installed (tests/deps-tools.sh installs it)"; exit 1; }
rm -rf "$work" && mkdir -p "$work"
cd "$work"

plate=(--title "Plate with a hole, quarter model, pulled in x" --material plate=1,210000,0.3,0,1
       --fix left=x --fix bottom=y --traction right=100,0)
cylinder=(--title cylinder --material wall=3,200000,0.3,0,1 --fix bottom=y --fix top=y --pressure inner=100)

gmsh -2 "$src/examples/hole.geo" -format msh41 -o hole.msh >gmsh.log
gmsh -2 "$src/tests/tools/cylinder.geo" -format msh41 -o cylinder.msh >>gmsh.log
gmsh -2 "$src/tests/tools/cylinder.geo" -format msh22 -o cylinder-22.msh >>gmsh.log
gmsh -2 "$src/tests/tools/cylinder.geo" -format msh41 -bin -o cylinder-bin.msh >>gmsh.log
gmsh -2 "$src/tests/tools/ring.geo" -format msh41 -o ring.msh >>gmsh.log

status=0
same() {
  if cmp -s "$1" "$2"; then echo "same model: $3"; else echo "DIFFERENT model: $3"; diff "$1" "$2" | head -5; status=1; fi
}
"$mesh_tool" hole.msh new-plate.dat "${plate[@]}"
"$mesh_tool" "$src/examples/hole.msh" old-plate.dat "${plate[@]}"
same new-plate.dat old-plate.dat "examples/hole.msh"
same new-plate.dat "$src/examples/hole.dat" "examples/hole.dat"
for m in cylinder cylinder-22 cylinder-bin; do
  "$mesh_tool" $m.msh new-$m.dat "${cylinder[@]}"
  "$mesh_tool" "$src/tests/tools/$m.msh" old-$m.dat "${cylinder[@]}"
  same new-$m.dat old-$m.dat "tests/tools/$m.msh"
done
ring=(--material wall=1,200000,0.3,0,0.1 --fix xaxis=y --fix yaxis=x --pressure outer=-10)
"$mesh_tool" ring.msh new-ring.dat "${ring[@]}"
"$mesh_tool" "$src/tests/tools/ring.msh" old-ring.dat "${ring[@]}"
same new-ring.dat old-ring.dat "tests/tools/ring.msh"
if [ $status -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; fi
exit $status
