#!/usr/bin/env bash
# Installs what is missing (all of it on a fresh machine), builds the tests
# with AddressSanitizer and UndefinedBehaviorSanitizer and runs them headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# Every source file must be as clang-format leaves it.
find src tests tools bench \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run -Werror

JOBS=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1" \
    -DLODREX_SANITIZE=address,undefined -DLODREX_WERROR=ON >/dev/null
cmake --build build-test -j "$JOBS"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1
ctest --test-dir build-test --output-on-failure -j 2 -E desktop_tests

# Then the windows on a real desktop: Xvfb with openbox, xcb platform (the
# test starts and stops them itself).
LODREX_DESKTOP_REQUIRED=1 ctest --test-dir build-test --output-on-failure -R desktop_tests

# The worker and run-control tests again under ThreadSanitizer, in a second,
# small build folder: only their executable is built (lodrex_core with it).
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1" \
    -DLODREX_SANITIZE=thread -DLODREX_WERROR=ON >/dev/null
cmake --build build-tsan -j "$JOBS" --target worker_tsan_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/worker_tsan_tests
