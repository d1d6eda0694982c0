#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Orvane Recorder needs.
# Idempotent: when everything is already present it returns at once without touching apt.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config git
  # compiles a file once for all build folders and clones (the test script uses it)
  ccache
  qt6-base-dev qt6-base-dev-tools
  # the window's English texts: lrelease builds them, the test of the catalogue runs lupdate
  qt6-tools-dev qt6-l10n-tools
  libavcodec-dev libavformat-dev libavutil-dev libavfilter-dev libswscale-dev libswresample-dev
  libx264-dev
  libcurl4-openssl-dev libssl-dev libjsoncpp-dev libzip-dev
  libx11-dev libx11-xcb-dev libxcb-shm0-dev libxcb-xfixes0-dev libxcb-damage0-dev
  libxcb-randr0-dev libxcb-shape0-dev libxext-dev libxfixes-dev libxdamage-dev libxrandr-dev libxtst-dev
  libpulse-dev libgtest-dev libyuv-dev
  # an H.264 decoder without FFmpeg's code, for the tests of our own pictures
  libopenh264-dev
  # a FUSE file system of the tests' own whose writes fail on demand
  fuse3 libfuse3-dev
  # Wayland desktops: the screen-cast portal over D-Bus, its PipeWire stream, and the
  # compositor's own list of outputs with their logical layout and scale
  libsystemd-dev libpipewire-0.3-dev libwayland-dev wayland-protocols
  # run and test
  # the display with several monitors: X.Org's dummy driver has real RandR outputs, and
  # xrandr arranges and changes them
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  xvfb x11-utils pulseaudio pulseaudio-utils ffmpeg fonts-wqy-microhei
  libcpp-httplib-dev clang libclang-rt-14-dev
  xdotool openbox
  # install and package checks: the desktop entry, the metainfo, the Debian package
  desktop-file-utils appstream dpkg-dev file man-db
  # a tray for the tray icon and a private session bus for notifications in tests
  trayer dbus
  # a headless Wayland desktop with the screen-cast portal (tests/support/wayland): the
  # compositor, a client to draw with, PipeWire, the portal, and what builds its backend
  sway foot xdg-desktop-portal pipewire pipewire-bin wireplumber
  meson xz-utils libgbm-dev libdrm-dev libinih-dev
  # the tests' own global-shortcuts backend for that desktop (tests/support/wayland)
  python3-dbus python3-gi
  # what reads our files in the tests besides FFmpeg: an editor's engine (MLT), GStreamer's
  # player and discoverer, and a browser
  melt gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-base-apps
  gstreamer1.0-plugins-good gstreamer1.0-libav chromium
  # h264parse, and GStreamer's openh264 decoder, for the tests of our own H.264 pictures
  gstreamer1.0-plugins-bad
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
