#!/usr/bin/env python3
"""The recorder's Wayland path (screen-cast portal and PipeWire, on a headless sway) against its
X11 path (Xvfb), on the same pictures: a still screen, and a full-screen test pattern panning
every picture at 30 pictures/s (GStreamer's videotestsrc, shown by waylandsink on the Wayland
desktop and by ximagesink on the X display). Prints the recorder's CPU seconds per recorded
minute, its peak memory and the pictures in the file, as medians over the repetitions.

Run through bench/wayland.sh, which starts both desktops and passes their environments."""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

SCENES = ("still", "motion")
PATHS = ("x11", "wayland")


def pattern_command(path):
    caps = "video/x-raw,width=1920,height=1080,framerate=30/1"
    # sway gives the only window the whole screen (waylandsink's own full-screen request
    # fails in GStreamer 1.22); with no window manager, the X window opens at 0,0.
    sink = ["waylandsink"] if path == "wayland" else ["ximagesink"]
    return ["gst-launch-1.0", "-q", "videotestsrc", "is-live=true", "horizontal-speed=8", "!",
            caps, "!", "videoconvert", "!"] + sink


def pictures_in(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
                          "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path],
                         capture_output=True, text=True).stdout.strip()
    return int(out) if out.isdigit() else 0


def run_one(args, path, scene, env, work):
    out_dir = tempfile.mkdtemp(dir=work)
    pattern = None
    if scene == "motion":
        pattern = subprocess.Popen(pattern_command(path), env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
    time.sleep(args.settle)
    cmd = [args.recorder, "--seconds", str(args.seconds), "--output", out_dir, "--fps", "30",
           "--speaker", "none", "--mic", "none"]
    started = time.monotonic()
    with open(os.path.join(out_dir, "log"), "w") as log:
        proc = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - started
    if pattern:
        pattern.terminate()
        pattern.wait()
    files = [f for f in os.listdir(out_dir) if f.endswith(".mp4")]
    code = os.waitstatus_to_exitcode(status)
    if code != 0 or not files:
        sys.exit(f"{path}/{scene}: the recorder failed ({code}); see {out_dir}/log")
    return {"path": path, "scene": scene,
            "cpu_per_min": (usage.ru_utime + usage.ru_stime) * 60 / args.seconds,
            "peak_mb": usage.ru_maxrss / 1024, "pictures": pictures_in(os.path.join(out_dir, files[0])),
            "wall": wall}


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--recorder", required=True)
    p.add_argument("--x11-env", required=True, help="JSON file: the X display's environment")
    p.add_argument("--wayland-env", required=True, help="JSON file: the Wayland desktop's")
    p.add_argument("--work-dir", required=True)
    p.add_argument("--repeat", type=int, default=3)
    p.add_argument("--seconds", type=float, default=30)
    p.add_argument("--settle", type=float, default=2.0)
    args = p.parse_args()
    envs = {}
    for path, file in (("x11", args.x11_env), ("wayland", args.wayland_env)):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE")}
        env.update(json.load(open(file)))
        envs[path] = env
    runs = []
    for rep in range(args.repeat):
        for scene in SCENES:
            for path in PATHS:
                run = run_one(args, path, scene, envs[path], args.work_dir)
                runs.append(run)
                print(f"{rep} {scene:7} {path:8} cpu {run['cpu_per_min']:.2f} s/min  "
                      f"peak {run['peak_mb']:.0f} MB  pictures {run['pictures']}", flush=True)
    print()
    print("| scene | path | CPU s / recorded min | peak MB | pictures in the file |")
    print("|---|---|---:|---:|---:|")
    for scene in SCENES:
        for path in PATHS:
            mine = [r for r in runs if r["scene"] == scene and r["path"] == path]
            med = lambda key: statistics.median(r[key] for r in mine)
            print(f"| {scene} | {path} | {med('cpu_per_min'):.2f} | {med('peak_mb'):.0f} | "
                  f"{med('pictures'):.0f} |")


if __name__ == "__main__":
    main()
