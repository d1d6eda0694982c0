#!/usr/bin/env bash
# Installs what is needed, builds Orvane Recorder and records a short demo file.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF >/dev/null
cmake --build build/release

documents="${XDG_DOCUMENTS_DIR:-$HOME/Documents}"
output="$documents/OrvaneRecorder"
echo "Recording 5 seconds of the engine's test pattern into $output ..." >&2
build/release/engine/orvane-engine-demo "$output" 5
