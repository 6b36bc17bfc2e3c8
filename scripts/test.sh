#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the release build, the
# AddressSanitizer + UBSan build, and the fuzz targets' short runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

scripts/build.sh build RelWithDebInfo
(cd build && ctest --output-on-failure --parallel "$jobs" --timeout 900)

scripts/build.sh build-asan Debug
(cd build-asan && ctest --output-on-failure --parallel "$jobs" --timeout 1800)

scripts/build.sh build-fuzz Debug -DPURLOX_FUZZ=ON -DPURLOX_SANITIZE=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
(cd build-fuzz && ctest --output-on-failure --parallel "$jobs" --timeout 900)
