#!/usr/bin/env bash
# Whole runs of planefe on the iterative system under mpirun: the benchmark's
# cantilever grids (SIDE x SIDE quadrilaterals; 999: 10^6 nodes, 1999:
# 4 x 10^6) on each number of ranks in RANKS. Figures only, never a pass or
# fail.
#
# usage: bash bench/iterative.sh [BUILD_DIR] [SIDE ...]
#   BUILD_DIR  the build folder (default build); SIDE default 999 1999
#   RANKS      the rank counts (default "1 2 4 8")
#   PC         the preconditioner of the phase figures: gamg (the program's) or boomeramg
#   WORK       the work folder (default /tmp/planefe-iterative); the models stay there
#
# For each model and rank count it prints two lines: the program itself
# (printf '\n\n' | mpirun -np N planefe --solver iterative MODEL MODEL.rep),
# its wall-clock time from the launch to the end of the last process, the
# peak memory of each rank (GNU time around every rank, from rank 0), their sum, and the
# peak of the ranks' memory taken together (sampled every 20 ms: the ranks
# peak at different times, the others during the solution, rank 0 in the
# report); then
# the same run through build/bench/planefe_bench_iterative with the time of
# each phase as rank 0 sees it. Runs of more than a few GB belong under
# flock /work/helpers/bigmem.lock on a shared machine.
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
sides=("$@")
[ ${#sides[@]} -eq 0 ] && sides=(999 1999)
ranks=${RANKS:-1 2 4 8}
pc=${PC:-gamg}
work=${WORK:-/tmp/planefe-iterative}
mkdir -p "$work" && cd "$work" || exit 1
mpirun=(mpirun --oversubscribe --bind-to none)
descendants() {
  local c
  for c in $(ps -o pid= --ppid "$1"); do
    echo "$c"
    descendants "$c"
  done
}
[ "$(id -u)" -eq 0 ] && mpirun+=(--allow-run-as-root)

for side in "${sides[@]}"; do
  model=g$side.dat
  [ -f "$model" ] || "$build/bench/planefe_bench_iterative" write "$side" "$side" "$model" || exit 1
  for n in $ranks; do
    start=$(date +%s.%N)
    rm -f rank*.peak
    printf '\n\n' | "${mpirun[@]}" -np "$n" bash -c 'exec /usr/bin/time -o rank$OMPI_COMM_WORLD_RANK.peak -f %M "$@"' \
      rank "$build/planefe" --solver iterative "$model" "$model.rep" >/dev/null 2>run.err &
    launcher=$!
    together=0
    while kill -0 "$launcher" 2>/dev/null; do
      kb=0
      for q in $(descendants "$launcher"); do
        [ "$(cat "/proc/$q/comm" 2>/dev/null)" = planefe ] || continue
        rss=$(awk '/^VmRSS/ {print $2}' "/proc/$q/status" 2>/dev/null)
        kb=$((kb + ${rss:-0}))
      done
      [ "$kb" -gt "$together" ] && together=$kb
      sleep 0.02
    done
    wait "$launcher"
    status=$?
    end=$(date +%s.%N)
    peaks=$(for r in $(seq 0 $((n - 1))); do tail -n 1 "rank$r.peak"; done | awk '{printf "%s%.0f", (NR > 1 ? " " : ""), $1 / 1024}')
    total=$(cat rank*.peak | awk '/^[0-9]+$/ {s += $1} END {printf "%.0f", s / 1024}')
    printf '%-7s ranks %2d  whole run %7.2f s  status %d  peak MiB per rank: %s  sum %s MiB  together %d MiB\n' \
      "$model" "$n" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" "$status" "$peaks" "$total" \
      $((together / 1024))
    [ $status -ne 0 ] && head -3 run.err | sed 's/^/    /'
    "${mpirun[@]}" -np "$n" "$build/bench/planefe_bench_iterative" "$model" --pc "$pc" 2>&1 | grep '^NEQ' | sed 's/^/    /'
  done
  rm -f "$model.rep"
done
