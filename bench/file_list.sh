#!/usr/bin/env bash
# The main window with thousands of recordings in its folder: time until it shows, time until
# every duration is read, and how late the UI thread answers while all files change and are
# read again. Builds orvane-bench-file-list in Release and runs it on a private display.
#
#   bash bench/file_list.sh [--files N[,N…]] [--repeat R] [--build-dir DIR] [--no-build]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build/bench"
build=1
files=2000
repeat=3
while [ $# -gt 0 ]; do
    case "$1" in
        --files) files=$2; shift 2 ;;
        --repeat) repeat=$2; shift 2 ;;
        --build-dir) build_dir=$2; shift 2 ;;
        --no-build) build=0; shift ;;
        -h | --help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "bench: unknown option $1" >&2; exit 2 ;;
    esac
done
if [ $build -eq 1 ]; then
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF >/dev/null
    cmake --build "$build_dir" --target orvane-bench-file-list --parallel "$(nproc)"
fi
devices="$(mktemp -d /tmp/orvane-bench-files.XXXXXX)"
trap 'rm -rf "$devices"' EXIT
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for count in ${files//,/ }; do
    for ((k = 0; k < repeat; k++)); do
        bash "$root/tests/support/virtual-devices.sh" run "$devices" -- \
            "$build_dir/bench/orvane-bench-file-list" --files "$count"
    done
done
