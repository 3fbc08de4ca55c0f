#!/usr/bin/env bash
# Compares what a user sees of two builds: the working tree's and that of a
# base revision (default: main), on the examples, generated and mutated
# models and Gmsh meshes (scripts/diff_builds.py says which).
# usage: scripts/diff-builds.sh [BASE] [options of diff_builds.py, e.g. --models 300 --seed 2]
# The base is checked out in build-diff/old-src (a git worktree) and built in
# build-diff/old, the working tree in build-diff/new; both Release.
set -euo pipefail
cd "$(dirname "$0")/.."
base=main
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then base=$1; shift; fi
jobs=${JOBS:-6}
root=$PWD/build-diff
mkdir -p "$root"
if [ -d "$root/old-src" ]; then
  git -C "$root/old-src" checkout -q --detach "$base"
else
  git worktree add -q --detach "$root/old-src" "$base"
fi
echo "old: $(git -C "$root/old-src" log -1 --format='%h %s')"
echo "new: working tree of $(git log -1 --format='%h %s')"
for side in old new; do
  src=$PWD
  [ $side = old ] && src=$root/old-src
  cmake -S "$src" -B "$root/$side" -DCMAKE_BUILD_TYPE=Release -DPLANEFE_TESTS=OFF >"$root/$side.configure.log"
  cmake --build "$root/$side" -j"$jobs" --target planefe planefe-mesh planefe-vtk planefe-plot >"$root/$side.build.log"
done
python3 scripts/diff_builds.py "$root/old" "$root/new" "$root/work" "$PWD" --jobs "$jobs" "$@"
