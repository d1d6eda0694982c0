#!/usr/bin/env bash
# The recorder's Wayland path against its X11 path on the same pictures: builds orvane-record
# in Release, starts a private X display (1920x1080) and a headless Wayland desktop with the
# screen-cast portal (tests/support/wayland/session.sh), and runs bench/wayland_bench.py.
#
#   bash bench/wayland.sh [--repeat N] [--seconds S] [--build-dir DIR] [--no-build]
#
# CPU figures are only worth something on a quiet machine: check `uptime` first.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build/bench"
build=1
pass=()
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build_dir=$2; shift 2 ;;
        --no-build) build=0; shift ;;
        -h | --help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) pass+=("$1"); shift ;;
    esac
done

# The moving pattern is drawn by GStreamer on both desktops.
need=(gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-bad gstreamer1.0-x)
missing=()
for p in "${need[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null

if [ $build -eq 1 ]; then
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF >/dev/null
    cmake --build "$build_dir" --target orvane-record --parallel "$(nproc)"
fi

work="$(mktemp -d /tmp/orvane-bench-wayland.XXXXXX)"
cleanup() {
    bash "$root/tests/support/wayland/session.sh" stop "$work/wayland" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# Each desktop's environment as JSON, for the bench to give each recorder the right one.
to_json() { python3 -c 'import json,sys,shlex
env={}
for line in sys.stdin:
    for word in shlex.split(line.replace("export ","",1)):
        k,_,v=word.partition("="); env[k]=v
print(json.dumps(env))'; }
ORVANE_PORTAL_BACKEND_DIR="$build_dir/wayland-portal-backend" \
    bash "$root/tests/support/wayland/session.sh" start "$work/wayland" | to_json > "$work/wayland.json"
bash "$root/tests/support/virtual-devices.sh" run "$work/devices" -- bash -c \
    'printf "{\"DISPLAY\": \"%s\", \"PULSE_SERVER\": \"%s\"}" "$DISPLAY" "$PULSE_SERVER" > "$1/x11.json"
     shift; exec python3 "$@"' _ "$work" "$root/bench/wayland_bench.py" \
    --recorder "$build_dir/cli/orvane-record" --x11-env "$work/x11.json" \
    --wayland-env "$work/wayland.json" --work-dir "$work" "${pass[@]}"
