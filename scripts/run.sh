#!/usr/bin/env bash
# Installs what is needed, builds Orvane Recorder and opens its main window. Without a
# display ($DISPLAY unset) it opens it on a virtual one for a few seconds and saves a
# picture of that screen to build/orvane-recorder.png.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
# The same Release folder the test command builds and tests; only the programs are built here.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target orvane-recorder orvane-record

recorder="$PWD/build/release/app/orvane-recorder"
if [ -n "${DISPLAY:-}" ]; then
  exec "$recorder"
fi

picture="$PWD/build/orvane-recorder.png"
echo "(no display: opening the main window on a virtual one; its picture goes to $picture)" >&2
state=$(mktemp -d /tmp/orvane-run.XXXXXX)
bash tests/support/virtual-devices.sh run "$state" -- bash -c '
  "$1" </dev/null & pid=$!
  sleep 5
  ffmpeg -loglevel error -y -f x11grab -i "$DISPLAY" -frames:v 1 "$2"
  kill -TERM "$pid"
  wait "$pid"' _ "$recorder" "$picture"
rm -rf "$state"
