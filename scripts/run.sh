#!/usr/bin/env bash
# Installs what is needed, builds Orvane Recorder and records a 5-second desktop demo with
# orvane-record. Without a display ($DISPLAY unset) it records a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF >/dev/null
cmake --build build/release

recorder=build/release/cli/orvane-record
echo "Recording 5 seconds of the desktop ..." >&2
if [ -n "${DISPLAY:-}" ]; then
  "$recorder" --seconds 5 </dev/null
else
  echo "(no display: recording a virtual one)" >&2
  state=$(mktemp -d /tmp/orvane-run.XXXXXX)
  bash tests/support/virtual-devices.sh run "$state" -- "$recorder" --seconds 5 </dev/null
  rm -rf "$state"
fi
