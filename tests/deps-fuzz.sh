#!/usr/bin/env bash
# Installs clang with libFuzzer and the sanitizer runtimes for the fuzz target,
# when they are missing. Safe to run again.
set -euo pipefail
have() {
    command -v clang++ >/dev/null 2>&1 &&
        echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
        clang++ -x c++ -fsanitize=fuzzer,address,undefined -o /dev/null - >/dev/null 2>&1
}
have && exit 0
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq clang-14 libclang-rt-14-dev >/dev/null
if ! command -v clang++ >/dev/null 2>&1; then
    ln -sf /usr/bin/clang-14 /usr/local/bin/clang
    ln -sf /usr/bin/clang++-14 /usr/local/bin/clang++
fi
have || { echo "deps-fuzz: clang with libFuzzer is still not usable" >&2; exit 1; }
