#!/usr/bin/env bash
# Builds the fuzz targets and runs them.
#   bash fuzz/run.sh SECONDS [JOBS] [TARGETS]
# runs each target once on every seed, then fuzzes it for SECONDS with JOBS
# parallel jobs (default 1). SECONDS = 0 runs the seeds only. TARGETS is
# "run mesh" by default:
#   run   the whole run on a model file (seeds: fuzz/corpus and examples/*.dat)
#   mesh  planefe-mesh's reader on a Gmsh file and the model it writes (seeds:
#         examples/*.msh and tests/tools/*.msh)
# New inputs go to build-fuzz/corpus-TARGET, findings to build-fuzz/findings,
# the logs to build-fuzz/fuzz-TARGET.log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
secs=${1:-60}
jobs=${2:-1}
targets=${3:-run mesh}

bash tests/deps-fuzz.sh
# A folder configured by an older layout, with fuzz/ as its own project, is configured afresh.
if grep -qs "^CMAKE_HOME_DIRECTORY:INTERNAL=$root/fuzz\$" build-fuzz/CMakeCache.txt; then
    rm -rf build-fuzz/CMakeCache.txt build-fuzz/CMakeFiles
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLANEFE_FUZZ=ON >/dev/null
mkdir -p build-fuzz/findings build-fuzz/seeds-run build-fuzz/seeds-mesh
find examples -maxdepth 1 -name '*.dat' -exec cp {} build-fuzz/seeds-run/ \; 2>/dev/null || true
find examples tests/tools -maxdepth 1 -name '*.msh' -exec cp {} build-fuzz/seeds-mesh/ \; 2>/dev/null || true

for target in $targets; do
    case $target in
        run) seeds=("$root/fuzz/corpus" "$root/build-fuzz/seeds-run"); max_len=4096; dict=(-dict="$root/fuzz/model.dict") ;;
        mesh) seeds=("$root/build-fuzz/seeds-mesh"); max_len=65536; dict=() ;;
        *) echo "fuzz: unknown target '$target' (run or mesh)" >&2; exit 1 ;;
    esac
    cmake --build build-fuzz --target "fuzz_$target" -j"$(( jobs > 2 ? jobs : 2 ))" >/dev/null
    exe="$root/build-fuzz/fuzz/fuzz_$target"
    mapfile -t files < <(find "${seeds[@]}" -type f | sort)
    if ! out=$("$exe" "${files[@]}" 2>&1); then
        echo "$out" >&2
        exit 1
    fi
    echo "fuzz $target: ${#files[@]} seeds ran clean"
    [ "$secs" -gt 0 ] || continue

    mkdir -p "build-fuzz/corpus-$target"
    # Several jobs fork workers that go on after a finding and collect them all.
    parallel=""
    [ "$jobs" -eq 1 ] || parallel="-fork=$jobs -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1"
    (cd build-fuzz && "$exe" -max_total_time="$secs" -timeout=30 -rss_limit_mb=2048 -max_len=$max_len \
        "${dict[@]}" -artifact_prefix="$root/build-fuzz/findings/$target-" \
        $parallel -print_final_stats=1 "$root/build-fuzz/corpus-$target" "${seeds[@]}" 2>&1 |
        tee "fuzz-$target.log" | tail -n 20)
done
if ls "$root"/build-fuzz/findings/* >/dev/null 2>&1; then
    echo "fuzz: findings in build-fuzz/findings" >&2
    exit 1
fi
