#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the formatting check,
# the release build, the AddressSanitizer + UBSan build, the ThreadSanitizer
# build of the walk, the parallel delete and their tests, and the fuzz
# targets' short runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

# The sources are as clang-format leaves them (.clang-format at the root).
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

scripts/build.sh build RelWithDebInfo
(cd build && ctest --output-on-failure --parallel "$jobs" --timeout 900)

scripts/build.sh build-asan Debug
(cd build-asan && ctest --output-on-failure --parallel "$jobs" --timeout 1800)

# The walk and the plain delete's batch are the code that runs on several
# threads: only their tests are built and run under ThreadSanitizer (a report
# fails the test: exit code 66).
threaded_tests=(platform_walker_test platform_walkgentree_test platform_walkthreads_test
    platform_paralleldelete_test)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPURLOX_TSAN=ON \
    -DPURLOX_BUILD_BENCH=OFF
cmake --build build-tsan --parallel "$jobs" --target "${threaded_tests[@]}"
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --output-on-failure --parallel "$jobs" --timeout 900 --no-tests=error \
    -R '^(Walker|WalkGeneratedTree|WalkSinkThrows|WalkReadAhead|ParallelDelete)\.')

scripts/build.sh build-fuzz Debug -DPURLOX_FUZZ=ON -DPURLOX_SANITIZE=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
(cd build-fuzz && ctest --output-on-failure --parallel "$jobs" --timeout 900)
