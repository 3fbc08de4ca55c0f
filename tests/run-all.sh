#!/usr/bin/env bash
# Builds and runs every test: a Release build, then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
bash scripts/install-deps.sh
bash tests/deps-gtest.sh
bash tests/deps-tools.sh || echo "warning: the companion tools' test dependencies could not all be installed"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPLANEFE_TESTS=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DPLANEFE_SANITIZE=ON -DPLANEFE_TESTS=ON
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

# The fuzz target over its seeds, then fuzzing for 30 seconds.
bash fuzz/run.sh 30
