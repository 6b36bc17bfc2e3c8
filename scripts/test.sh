#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the formatting check,
# the release build, the AddressSanitizer + UBSan build, the ThreadSanitizer
# build of the walk, the parallel delete and their tests, and the fuzz
# targets' short runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

# Runs ctest in a build folder, then says how many tests the stage ran and
# how many of those were skipped. A stage that ran none fails: a renamed test
# or label must not make CI quietly test less.
run_stage() {
    local stage=$1 dir=$2 log ran skipped
    shift 2
    log=$(mktemp)
    (cd "$dir" && ctest --output-on-failure --parallel "$jobs" --no-tests=error "$@") | tee "$log"
    ran=$(sed -n 's/.* tests failed out of \([0-9][0-9]*\)$/\1/p' "$log" | tail -n 1)
    skipped=$(grep -c '(Skipped)$' "$log" || true)
    rm -f "$log"
    echo "== $stage: ${ran:-0} tests ran, $skipped of them skipped"
    if [[ "${ran:-0}" -eq 0 ]]; then
        echo "== $stage ran no test" >&2
        exit 1
    fi
}

# The sources are as clang-format leaves them (.clang-format at the root).
checked=$(git ls-files '*.cpp' '*.h' | wc -l)
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "== format: $checked files checked"
if [[ "$checked" -eq 0 ]]; then
    echo "== format checked no file" >&2
    exit 1
fi

scripts/build.sh build RelWithDebInfo
run_stage release build --timeout 900

scripts/build.sh build-asan Debug
run_stage asan build-asan --timeout 1800

# The code that runs on several threads (the walk, the plain delete's batch)
# is checked under ThreadSanitizer: its tests carry the CTest label
# "threads" (THREADED in their folder's CMakeLists.txt), and the target
# thread_tests builds them. A report fails the test (exit code 66).
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPURLOX_TSAN=ON \
    -DPURLOX_BUILD_BENCH=OFF
cmake --build build-tsan --parallel "$jobs" --target thread_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    run_stage tsan build-tsan --timeout 900 -L '^threads$'

scripts/build.sh build-fuzz Debug -DPURLOX_FUZZ=ON -DPURLOX_SANITIZE=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
run_stage fuzz build-fuzz --timeout 900
