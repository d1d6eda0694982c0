#!/usr/bin/env bash
# Installs what is needed, builds every test and runs them: all tests in an
# AddressSanitizer/UndefinedBehaviorSanitizer build, then the threading tests (locks, queue,
# recording job) again in a ThreadSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON >/dev/null
cmake --build build/asan
(cd build/asan && ctest --output-on-failure -j "$jobs")

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TSAN=ON >/dev/null
cmake --build build/tsan --target tsan_tests
(cd build/tsan && ctest --output-on-failure -j "$jobs" -L tsan)
