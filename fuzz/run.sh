#!/usr/bin/env bash
# Builds the fuzz target and runs it.
#   bash fuzz/run.sh SECONDS [JOBS]
# first runs the target once on every seed (fuzz/corpus and examples/*.dat), then
# fuzzes for SECONDS with JOBS parallel jobs (default 1). SECONDS = 0 runs the
# seeds only. New inputs go to build-fuzz/corpus, findings to build-fuzz/findings,
# the log to build-fuzz/fuzz.log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
secs=${1:-60}
jobs=${2:-1}

bash tests/deps-fuzz.sh
# A folder configured by an older layout, with fuzz/ as its own project, is configured afresh.
if grep -qs "^CMAKE_HOME_DIRECTORY:INTERNAL=$root/fuzz\$" build-fuzz/CMakeCache.txt; then
    rm -rf build-fuzz/CMakeCache.txt build-fuzz/CMakeFiles
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLANEFE_FUZZ=ON >/dev/null
cmake --build build-fuzz --target fuzz_run -j"$(( jobs > 2 ? jobs : 2 ))" >/dev/null
fuzz_run="$root/build-fuzz/fuzz/fuzz_run"

# The seeds: the models of fuzz/corpus and the bundled example models.
mkdir -p build-fuzz/examples
find examples -maxdepth 1 -name '*.dat' -exec cp {} build-fuzz/examples/ \; 2>/dev/null || true
seeds=("$root/fuzz/corpus" "$root/build-fuzz/examples")
mapfile -t files < <(find "${seeds[@]}" -type f | sort)
if ! out=$("$fuzz_run" "${files[@]}" 2>&1); then
    echo "$out" >&2
    exit 1
fi
echo "fuzz: ${#files[@]} seeds ran clean"
[ "$secs" -gt 0 ] || exit 0

mkdir -p build-fuzz/corpus build-fuzz/findings
# Several jobs fork workers that go on after a finding and collect them all.
parallel=""
[ "$jobs" -eq 1 ] || parallel="-fork=$jobs -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1"
cd build-fuzz
"$fuzz_run" -max_total_time="$secs" -timeout=30 -rss_limit_mb=2048 -max_len=4096 \
    -dict="$root/fuzz/model.dict" -artifact_prefix="$root/build-fuzz/findings/" \
    $parallel -print_final_stats=1 "$root/build-fuzz/corpus" "${seeds[@]}" 2>&1 | tee fuzz.log | tail -n 20
if ls "$root"/build-fuzz/findings/* >/dev/null 2>&1; then
    echo "fuzz: findings in build-fuzz/findings" >&2
    exit 1
fi
