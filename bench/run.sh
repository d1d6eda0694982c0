#!/usr/bin/env bash
# Orvane Recorder against `ffmpeg -f x11grab`, side by side on this machine: builds
# orvane-record and the bench tools in Release, starts a private virtual display (1920x1080)
# and sound server, runs every scene with both recorders (alternating, several times) and
# prints medians and ratios. A full run rewrites bench/RESULTS.md.
#
#   bash bench/run.sh [--smoke] [--repeat N] [--seconds S] [--scenes pointer,motion,...]
#                     [--build-dir DIR] [--no-build] [--keep] [--results FILE] [--json FILE]
#                     [--fps N] [--video-quality Q] [--audio-quality Q] [--screen WxH]
#
#   --smoke      a few seconds per scene, once: checks that the bench works, measures nothing
#   --no-build   use the programs already in --build-dir (default build/bench)
#   --keep       keep the recordings and logs (their folder is printed)
#   --screen     the display's size (default 1920x1080), e.g. 3840x2160 for the 4K figures
#
# CPU figures are only worth something on a quiet machine: check `uptime` first.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
invocation="bash bench/run.sh $*"

build_dir="$root/build/bench"
build=1
smoke=0
keep=0
results=""
pass=()
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build_dir=$2; shift 2 ;;
        --no-build) build=0; shift ;;
        --smoke) smoke=1; pass+=("$1"); shift ;;
        --keep) keep=1; pass+=("$1"); shift ;;
        --results) results=$2; shift 2 ;;
        --screen) export ORVANE_SCREEN="${2}x24"; pass+=("$1" "$2"); shift 2 ;;
        -h | --help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) pass+=("$1"); shift ;;
    esac
done
if [ -z "$results" ] && [ $smoke -eq 0 ]; then
    results="$root/bench/RESULTS.md"
fi

for tool in ffmpeg python3 Xvfb pulseaudio; do
    command -v "$tool" >/dev/null || {
        echo "bench: $tool is missing (bash scripts/setup.sh installs it)" >&2
        exit 1
    }
done

if [ $build -eq 1 ]; then
    # Release, and never the sanitizer build: the figures are about the product.
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF >/dev/null
    cmake --build "$build_dir" --target orvane_bench --parallel "$(nproc)"
fi

work="$(mktemp -d /tmp/orvane-bench.XXXXXX)"
cleanup() {
    if [ $keep -eq 1 ]; then
        echo "bench: recordings and logs kept in $work" >&2
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

args=(--bin-dir "$build_dir" --state-dir "$work/devices" --work-dir "$work"
      --invocation "$invocation")
[ -z "$results" ] || args+=(--results "$results")
status=0
bash "$root/tests/support/virtual-devices.sh" run "$work/devices" -- \
    python3 "$root/bench/bench.py" "${args[@]}" "${pass[@]}" || status=$?
exit $status
