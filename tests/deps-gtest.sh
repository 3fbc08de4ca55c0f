#!/usr/bin/env bash
# Installs GoogleTest, which the tests need, when it is missing. Safe to run again.
set -euo pipefail
dpkg -s libgtest-dev >/dev/null 2>&1 && exit 0
echo "deps-gtest: installing libgtest-dev"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq && $sudo apt-get install -y -qq --no-install-recommends libgtest-dev
