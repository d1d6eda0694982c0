#!/usr/bin/env bash
# Installs what is needed, builds every test and runs them: first in the Release build (the
# one users run, the same folder scripts/run.sh builds), then all of them again in an
# AddressSanitizer/UndefinedBehaviorSanitizer build with the standard library's own checks,
# then the threading tests (locks, queue, recording job) in a ThreadSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
# Three builds of the same sources, and again in every fresh clone: ccache compiles a file
# once per configuration. Paths are taken relative to the clone so that clones share it.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=20G
launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=ON -DORVANE_FUZZ=OFF "${launcher[@]}" >/dev/null
cmake --build build/release
(cd build/release && ctest --output-on-failure -j "$jobs")

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON "${launcher[@]}" >/dev/null
cmake --build build/asan
(cd build/asan && ctest --output-on-failure -j "$jobs")

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TSAN=ON "${launcher[@]}" >/dev/null
cmake --build build/tsan --target tsan_tests
(cd build/tsan && ctest --output-on-failure -j "$jobs" -L tsan)
