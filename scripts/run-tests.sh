#!/usr/bin/env bash
# Builds everything with clang 14 under AddressSanitizer and UndefinedBehaviorSanitizer and runs
# the whole test suite. Installs the Debian packages it needs when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
tiralo_install_packages "${TIRALO_BUILD_PACKAGES[@]}"

build=${TIRALO_TEST_BUILD_DIR:-$root/build-tests}
jobs=$(nproc)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DTIRALO_SANITIZE=ON
cmake --build "$build" -j "$jobs"
cd "$build"
ctest -j "$jobs" --output-on-failure --timeout 600
