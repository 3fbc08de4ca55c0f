#!/usr/bin/env bash
# The whole job at 10^5 and 10^6 nodes: Gmsh meshes a square plate of N x N
# quadrilaterals (format 4.1, ASCII and binary), planefe-mesh converts both,
# planefe solves once, writing its report and the saved results (--vtu), and
# planefe-plot and planefe-summary read them back; then planefe-vtk and
# planefe-plot solving the model themselves, as they still can. Prints the
# time and size of every step; figures only, never a pass or fail.
#
# usage: bash bench/tools_chain.sh [BUILD_DIR] [N ...]
#   BUILD_DIR  the build folder (default build); N  quadrilaterals per side
#   (default 316 and 999: 100489 and 1000000 nodes)
# The solutions take the sparse system beyond planefe's dense capacities (the
# default, --solver auto); TOOL_OPTS holds further options for planefe,
# planefe-vtk and planefe-plot's solution, such as "--threads 4". The writers
# alone are then timed on a synthetic result of the same size by
# build/bench/planefe_bench_tools_write.
# The work folder is ${WORK:-/tmp/planefe-tools-chain}; it is removed first.
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(316 999)
work=${WORK:-/tmp/planefe-tools-chain}
command -v gmsh >/dev/null || { echo "gmsh is not installed (tests/deps-tools.sh installs it)"; exit 1; }
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# One step: its wall-clock time, peak memory and status, then the size of
# the files it names after the command (after --).
step() {
  local label=$1
  shift
  local cmd=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do cmd+=("$1"); shift; done
  [ "${1:-}" = "--" ] && shift
  /usr/bin/time -f "%e %M" -o time.txt "${cmd[@]}" <"${STDIN:-/dev/null}" >step.out 2>step.err
  local status=$?
  read -r secs kb < <(tail -n 1 time.txt)
  local sizes=""
  for f in "$@"; do [ -f "$f" ] && sizes+=" $f $(du -m "$f" | cut -f1) MB"; done
  printf '%-28s %7.2f s %6d MB  status %d%s\n' "$label" "$secs" $((kb / 1024)) "$status" "$sizes"
  [ $status -ne 0 ] && grep -m 2 . step.err | sed 's/^/    /'
  return 0
}

for n in "${sizes[@]}"; do
  nodes=$(((n + 1) * (n + 1)))
  echo "== $n x $n quadrilaterals, $nodes nodes"
  cat >plate.geo <<GEO
n = $n;
Point(1) = {0, 0, 0}; Point(2) = {100, 0, 0}; Point(3) = {100, 100, 0}; Point(4) = {0, 100, 0};
Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};
Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};
Transfinite Curve{1, 2, 3, 4} = n + 1; Transfinite Surface{1}; Recombine Surface{1};
Physical Surface("plate") = {1}; Physical Curve("bottom") = {1}; Physical Curve("right") = {2};
Physical Curve("top") = {3}; Physical Curve("left") = {4};
GEO
  step "gmsh 4.1 ASCII" gmsh -2 plate.geo -format msh41 -o plate.msh -- plate.msh
  step "gmsh 4.1 binary" gmsh -2 plate.geo -format msh41 -bin -o plate-bin.msh -- plate-bin.msh
  opts=(--material plate=1,210000,0.3,0,1 --fix left=x --fix bottom=y --pressure right=-100)
  step "planefe-mesh (ASCII mesh)" "$build/tools/planefe-mesh" plate.msh plate.dat "${opts[@]}" -- plate.dat
  step "planefe-mesh (binary mesh)" "$build/tools/planefe-mesh" plate-bin.msh plate-bin.dat "${opts[@]}" -- plate-bin.dat
  printf '\n\n' >answers.txt
  # shellcheck disable=SC2086
  STDIN=answers.txt step "planefe --vtu (raw)" "$build/planefe" plate.dat plate.rep --vtu plate --vtu-format raw \
    ${TOOL_OPTS:-} -- plate.rep plate.vtu plate_gauss.vtu
  step "planefe-plot png (saved)" "$build/tools/planefe-plot" plate.vtu plate.png -- plate.png
  step "planefe-plot svg (saved)" "$build/tools/planefe-plot" plate.vtu plate.svg -- plate.svg
  step "planefe-summary" "$build/tools/planefe-summary" plate.vtu --out summary.txt -- summary.txt
  step "planefe-summary --probe" "$build/tools/planefe-summary" plate.vtu --probe 0,50,100,50,1001 --out probe.csv \
    -- probe.csv
  # shellcheck disable=SC2086
  step "planefe-vtk (solves)" "$build/tools/planefe-vtk" plate.dat tool.vtu ${TOOL_OPTS:-} -- tool.vtu tool_gauss.vtu
  # shellcheck disable=SC2086
  step "planefe-plot png (solves)" "$build/tools/planefe-plot" plate.dat tool.png ${TOOL_OPTS:-} -- tool.png
  echo "-- the writers alone on a synthetic result of $nodes nodes"
  "$build/bench/planefe_bench_tools_write" "$n" "$work"
  rm -f "$work"/bench_tools_* plate*.msh plate*.dat plate*.vtu plate.rep tool*.vtu
done
