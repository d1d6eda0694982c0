#!/usr/bin/env python3
"""Orvane Recorder against `ffmpeg -f x11grab`: the same scenes, the same encoder settings,
alternating recorders, medians and ratios.

Run through bench/run.sh, which builds the programs and starts the virtual display and sound
server; this script expects DISPLAY and PULSE_SERVER to point at them.
"""

import argparse
import datetime
import json
import os
import platform
import select
import shlex
import signal
import statistics
import subprocess
import sys
import threading
import time

# The scenes, in the order they run. "pictures" is how the analyser counts what arrived.
SCENES = {
    "still": "a still desktop, nothing moves",
    "pointer": "still desktop, pointer moving (XTest, 60 Hz)",
    "motion": "full motion 1920x1080 at the frame rate, picture number in the corner",
    "partial": "partial updates: typing (12.5 characters/s) and a clock",
    "sound": "tone into speaker1 and mic1 while the pointer moves",
    "sync": "white square flashes and a beep sounds in speaker1 every 2 s",
    "m4a": "sound alone into an M4A (AC-3): the sound scene's tones, no pictures recorded",
}
SOUND_SCENES = ("sound", "sync", "m4a")
# Scenes that record no pictures, and the scene the scene tool draws and plays for them.
AUDIO_SCENES = {"m4a": "sound"}
# Scenes whose pictures the analyser can redraw, for the quality column, and the drawing each
# is judged against: the sound scene shows the pointer scene's pictures. The partial and sync
# scenes draw text and flashes the analyser does not redraw.
QUALITY_SCENES = {"pointer": "pointer", "motion": "motion", "sound": "pointer"}
# Where the sync scene flashes and what it beeps (bench/scene_main.cpp).
FLASH = (860, 440, 200)
BEEP_HZ = 1000
SPEAKER_HZ, MIC_HZ = 440, 660
# Orvane Recorder with its constant frame rate (filler pictures, the default), with the
# variable rate (pictures only where the screen changed), and ffmpeg.
RECORDERS = ("orvane", "orvane-vfr", "ffmpeg")
# Bytes a filler picture adds to a file: its 7-byte slice with the 4-byte length, and its
# entries in the sample tables.
FILLER_BYTES = 24
# A run counts as quiet when everything else on the machine kept fewer cores than this busy.
QUIET_LOAD = 0.3

TARGETS_TEXT = """\
| target | figure | result |
|---|---|---|
"""


def log(message):
    print(f"bench: {message}", file=sys.stderr, flush=True)


def clock_ticks():
    return os.sysconf("SC_CLK_TCK")


def process_cpu_seconds(pid):
    """utime + stime of a running process, from /proc."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            rest = f.read().rsplit(")", 1)[1].split()
        return (int(rest[11]) + int(rest[12])) / clock_ticks()
    except (OSError, IndexError, ValueError):
        return None


def machine_busy_seconds():
    """CPU seconds the whole machine spent busy (all cores) since boot."""
    with open("/proc/stat") as f:
        fields = [int(v) for v in f.readline().split()[1:]]
    idle = fields[3] + (fields[4] if len(fields) > 4 else 0)
    return (sum(fields[:8]) - idle) / clock_ticks()


def server_pids(state_dir):
    """The virtual devices' X server and sound server, from the devices' own bookkeeping."""
    pids = {}
    try:
        with open(os.path.join(state_dir, "pids")) as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 2 and parts[0] in ("xvfb", "pulseaudio"):
                    pids[parts[0]] = int(parts[1])
    except OSError:
        pass
    return pids


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


class Bench:
    def __init__(self, args):
        self.args = args
        self.bin = args.bin_dir
        self.recorder = os.path.join(self.bin, "cli", "orvane-record")
        self.scene_tool = os.path.join(self.bin, "bench", "orvane-bench-scene")
        self.analyse_tool = os.path.join(self.bin, "bench", "orvane-bench-analyse")
        self.settings_tool = os.path.join(self.bin, "bench", "orvane-bench-settings")
        self.work = args.work_dir
        self.out_dir = os.path.join(self.work, "recordings")
        self.home = os.path.join(self.work, "home")
        self.logs = os.path.join(self.work, "logs")
        for d in (self.out_dir, self.home, self.logs):
            os.makedirs(d, exist_ok=True)
        self.display = os.environ.get("DISPLAY", "")
        self.servers = server_pids(args.state_dir) if args.state_dir else {}
        self.settings = json.loads(subprocess.check_output(
            [self.settings_tool, "--size", args.screen, "--fps", str(args.fps),
             "--video-quality", str(args.video_quality),
             "--audio-quality", str(args.audio_quality)], text=True))
        self.runs = []

    # --- commands --------------------------------------------------------------------------

    def orvane_command(self, scene, seconds, recorder="orvane"):
        a = self.args
        cmd = [self.recorder, "--seconds", str(seconds), "--output", self.out_dir,
               "--fps", str(a.fps), "--video-quality", str(a.video_quality),
               "--audio-quality", str(a.audio_quality)]
        if scene not in AUDIO_SCENES:
            cmd.append("--variable-frame-rate" if recorder == "orvane-vfr" else "--constant-frame-rate")
        if scene in AUDIO_SCENES:
            cmd += ["--mode", "audio"]
        if scene in SOUND_SCENES:
            cmd += ["--speaker", "speaker1", "--mic", "mic1"]
        else:
            cmd += ["--speaker", "none", "--mic", "none"]
        return cmd

    def ffmpeg_command(self, scene, seconds, output):
        a, s = self.args, self.settings
        crf = s["crf"].split(".")[0] if s["crf"].endswith(".000000") else s["crf"]
        cmd = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "warning", "-nostats", "-y"]
        if scene in AUDIO_SCENES:
            q = ["-thread_queue_size", "1024"]
            return cmd + q + ["-f", "pulse", "-i", "speaker1.monitor"] + q + [
                "-f", "pulse", "-i", "mic1", "-filter_complex", "[0:a][1:a]amix=inputs=2[a]",
                "-map", "[a]", "-c:a", s["m4a_audio_encoder"], "-b:a", str(s["m4a_audio_bit_rate"]),
                "-t", str(seconds), output]
        cmd += ["-f", "x11grab", "-framerate", str(a.fps), "-video_size", a.screen,
                "-draw_mouse", "1", "-i", f"{self.display}+0,0"]
        if scene in SOUND_SCENES:
            # A deeper input queue than the default 8 packets, as FFmpeg itself advises when two
            # live sound inputs and a screen grab share one process; without it the sound inputs
            # block and the file starts out of sync.
            q = ["-thread_queue_size", "1024"]
            cmd += q + ["-f", "pulse", "-i", "speaker1.monitor"] + q + ["-f", "pulse", "-i", "mic1",
                    "-filter_complex", "[1:a][2:a]amix=inputs=2[a]", "-map", "[a]", "-map", "0:v",
                    "-c:a", s["audio_encoder"], "-b:a", str(s["audio_bit_rate"])]
        cmd += ["-c:v", s["encoder"], "-preset", s["preset"], "-crf", crf,
                "-profile:v", s["profile"], "-pix_fmt", s["pix_fmt"],
                "-bf", str(s["max_b_frames"]), "-g", str(s["gop"]),
                "-t", str(seconds), output]
        return cmd

    def analyse_command(self, scene, path):
        cmd = [self.analyse_tool, path]
        if scene == "motion":
            cmd += ["--code", "--fps", str(self.args.fps)]
        if scene in QUALITY_SCENES:
            cmd += ["--quality", QUALITY_SCENES[scene]]
        if scene == "sync":
            cmd += ["--flash", ",".join(map(str, FLASH)), "--beep", str(BEEP_HZ)]
        if scene in ("sound", "m4a"):
            cmd += ["--tone", str(SPEAKER_HZ), "--tone", str(MIC_HZ)]
        return cmd

    def seconds_for(self, scene):
        if self.args.smoke and scene == "sync":
            # Two flashes at the least.
            return max(self.args.seconds, 5)
        return self.args.seconds

    # --- one run ---------------------------------------------------------------------------

    def start_scene(self, scene, seconds, log_file):
        flashes = int(seconds / 2) + 10
        proc = subprocess.Popen(
            [self.scene_tool, "--scene", AUDIO_SCENES.get(scene, scene), "--fps", str(self.args.fps), "--flashes", str(flashes)],
            stdout=subprocess.PIPE, stderr=log_file, text=True)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            ready, _, _ = select.select([proc.stdout], [], [], 1.0)
            if ready:
                line = proc.stdout.readline()
                if line.strip() == "ready":
                    return proc
                if not line:
                    break
        proc.kill()
        proc.wait()
        raise RuntimeError(f"scene {scene} did not start (see {log_file.name})")

    def stop_scene(self, proc):
        proc.send_signal(signal.SIGTERM)
        try:
            out, _ = proc.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            out, _ = proc.communicate()
        for line in reversed(out.splitlines()):
            if line.startswith("{"):
                try:
                    return json.loads(line)
                except ValueError:
                    break
        return {"ok": False}

    def run_recorder(self, cmd, env, timeout, stdout_path, stderr_path):
        """Runs a recorder to its end; returns (exit code, wall seconds, rusage)."""
        with open(stdout_path, "w") as out, open(stderr_path, "w") as err:
            started = time.monotonic()
            proc = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
            killer = threading.Timer(timeout, proc.kill)
            killer.start()
            try:
                # wait4 gives the child's own CPU time and peak resident memory.
                _, status, usage = os.wait4(proc.pid, 0)
            finally:
                killer.cancel()
            proc.returncode = os.waitstatus_to_exitcode(status)
            return proc.returncode, time.monotonic() - started, usage

    def run_one(self, rep, scene, recorder):
        seconds = self.seconds_for(scene)
        tag = f"{rep:02d}-{scene}-{recorder}"
        env = dict(os.environ)
        if recorder.startswith("orvane"):
            # A home of its own: no stored choices of the user's main window take part.
            env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
            cmd = self.orvane_command(scene, seconds, recorder)
            output = None
        else:
            output = os.path.join(self.out_dir, f"{tag}.{'m4a' if scene in AUDIO_SCENES else 'mp4'}")
            cmd = self.ffmpeg_command(scene, seconds, output)
        stdout_path = os.path.join(self.logs, f"{tag}.out")
        stderr_path = os.path.join(self.logs, f"{tag}.err")
        with open(os.path.join(self.logs, f"{tag}.scene.err"), "w") as scene_log:
            gen = self.start_scene(scene, seconds, scene_log)
            try:
                time.sleep(self.args.settle)
                servers_before = {k: process_cpu_seconds(p) for k, p in self.servers.items()}
                gen_before = process_cpu_seconds(gen.pid)
                busy_before = machine_busy_seconds()
                code, wall, usage = self.run_recorder(cmd, env, seconds + 60, stdout_path, stderr_path)
                busy_after = machine_busy_seconds()
                gen_after = process_cpu_seconds(gen.pid)
                servers_after = {k: process_cpu_seconds(p) for k, p in self.servers.items()}
            finally:
                scene_stats = self.stop_scene(gen)
        if output is None:
            lines = [l for l in open(stdout_path).read().splitlines() if l.strip()]
            output = lines[-1] if lines else ""
        run = {
            "rep": rep, "scene": scene, "recorder": recorder, "seconds": seconds,
            "command": cmd, "exit_code": code, "wall_s": wall,
            "cpu_user_s": usage.ru_utime, "cpu_sys_s": usage.ru_stime,
            "cpu_s": usage.ru_utime + usage.ru_stime,
            "peak_rss_mb": usage.ru_maxrss / 1024.0,
            "scene_stats": scene_stats,
        }
        for name in self.servers:
            b, a = servers_before.get(name), servers_after.get(name)
            run[f"{name}_cpu_s"] = (a - b) if a is not None and b is not None else None
        others = busy_after - busy_before - run["cpu_s"]
        for part in [gen_after - gen_before if gen_after is not None and gen_before is not None else None,
                     run.get("xvfb_cpu_s"), run.get("pulseaudio_cpu_s")]:
            if part is not None:
                others -= part
        # Cores kept busy by everything else on the machine while this run recorded.
        run["other_load"] = max(0.0, others) / wall if wall > 0 else None
        analysis = {}
        if code == 0 and output and os.path.exists(output):
            try:
                analysis = json.loads(subprocess.check_output(self.analyse_command(scene, output), text=True))
            except (subprocess.CalledProcessError, ValueError) as e:
                analysis = {"error": f"analysis failed: {e}"}
            if not self.args.keep:
                os.remove(output)
        else:
            analysis = {"error": f"no recording (exit code {code}; see {stderr_path})"}
        run["analysis"] = analysis
        self.derive(run)
        return run

    def derive(self, run):
        """The figures of the table from a run's raw measurements."""
        a = run["analysis"]
        fps = self.args.fps
        duration = a.get("duration_s") or None
        run["duration_s"] = duration
        run["cpu_s_per_min"] = run["cpu_s"] / duration * 60 if duration else None
        run["size_mb"] = a["size_bytes"] / 1e6 if "size_bytes" in a else None
        run["pictures"] = a.get("video_pictures")
        run["expected_pictures"] = (round(fps * duration) if duration and run["scene"] not in AUDIO_SCENES
                                    else None)
        run["pictures_pct"] = (100.0 * run["pictures"] / run["expected_pictures"]
                               if run["pictures"] and run["expected_pictures"] else None)
        if "code" in a and run["expected_pictures"]:
            run["distinct"] = a["code"]["distinct"]
            run["distinct_pct"] = 100.0 * a["code"]["distinct"] / run["expected_pictures"]
        if "xvfb_cpu_s" in run and run["xvfb_cpu_s"] is not None and duration:
            run["xvfb_cpu_s_per_min"] = run["xvfb_cpu_s"] / duration * 60
        if "sync" in a:
            for k in ("offset_start_ms", "offset_end_ms", "drift_ms_per_min", "pairs"):
                run[k] = a["sync"][k]
        if "tones" in a:
            run["tones"] = a["tones"]
        if "quality" in a:
            run["psnr_y_db"] = a["quality"]["psnr_y_db"]

    # --- the whole bench -------------------------------------------------------------------

    def run(self):
        scenes = self.args.scenes
        total = self.args.repeat * len(scenes) * len(RECORDERS)
        n = 0
        for rep in range(self.args.repeat):
            # Alternate who goes first, so that slow drifts of the machine hit both alike.
            order = RECORDERS if rep % 2 == 0 else tuple(reversed(RECORDERS))
            for scene in scenes:
                for recorder in order:
                    n += 1
                    log(f"[{n}/{total}] {scene} with {recorder} ({self.seconds_for(scene)} s)")
                    run = self.run_one(rep, scene, recorder)
                    self.runs.append(run)
                    log("    " + self.summary_line(run))
                    time.sleep(self.args.pause)

    @staticmethod
    def summary_line(run):
        def f(v, fmt="{:.2f}"):
            return "-" if v is None else fmt.format(v)
        parts = [f"cpu {f(run['cpu_s'])} s ({f(run.get('cpu_s_per_min'))} s/min)",
                 f"rss {f(run['peak_rss_mb'], '{:.0f}')} MB",
                 f"pictures {run.get('pictures')}/{run.get('expected_pictures')}"]
        if "distinct" in run:
            parts.append(f"distinct {run['distinct']} ({f(run['distinct_pct'], '{:.1f}')} %)")
        if "offset_start_ms" in run:
            parts.append(f"offset {f(run['offset_start_ms'], '{:.1f}')}/{f(run['offset_end_ms'], '{:.1f}')} ms"
                         f" drift {f(run['drift_ms_per_min'], '{:.1f}')} ms/min ({run['pairs']} pairs)")
        parts.append(f"other load {f(run.get('other_load'))}")
        if "error" in run["analysis"]:
            parts.append("ERROR " + run["analysis"]["error"])
        return ", ".join(parts)

    def medians(self, scene, recorder, key, quiet=False):
        return median([r.get(key) for r in self.runs
                       if r["scene"] == scene and r["recorder"] == recorder and "error" not in r["analysis"]
                       and (not quiet or (r.get("other_load") is not None and r["other_load"] < QUIET_LOAD))])

    def quiet_counts(self, scene):
        return [sum(1 for r in self.runs if r["scene"] == scene and r["recorder"] == rec
                    and r.get("other_load") is not None and r["other_load"] < QUIET_LOAD) for rec in RECORDERS]

    def failures(self):
        bad = []
        for r in self.runs:
            a = r["analysis"]
            why = None
            if r["exit_code"] != 0:
                why = f"exit code {r['exit_code']}"
            elif "error" in a:
                why = a["error"]
            elif r["scene"] not in AUDIO_SCENES and not any(s.get("video") for s in a.get("streams", [])):
                why = "no video stream"
            elif (r["duration_s"] or 0) < 0.5 * r["seconds"]:
                why = f"only {r['duration_s']} s recorded"
            elif r["scene"] in SOUND_SCENES and not any(not s.get("video") for s in a.get("streams", [])):
                why = "no sound stream"
            elif not r["scene_stats"].get("ok", False):
                why = "the scene generator failed"
            if why:
                bad.append(f"{r['scene']} with {r['recorder']} (rep {r['rep']}): {why}")
        return bad


# --- report ----------------------------------------------------------------------------------

def fmt(v, pattern="{:.2f}"):
    return "–" if v is None else pattern.format(v)


def ratio(a, b):
    return a / b if a is not None and b not in (None, 0) else None


def difference(a, b):
    return a - b if a is not None and b is not None else None


def table(bench, quiet=False):
    rows = []
    head = ("| scene | recorder | CPU s / rec. min | peak RSS MB | pictures / expected | "
            "distinct pictures | size MB | PSNR Y dB | X server CPU s / min | "
            "A/V offset start / end ms | drift ms/min |")
    rows.append(head)
    rows.append("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for scene in bench.args.scenes:
        for rec in RECORDERS:
            m = lambda k: bench.medians(scene, rec, k, quiet)
            pics = m("pictures")
            exp = m("expected_pictures")
            distinct = "–"
            if scene == "motion":
                distinct = f"{fmt(m('distinct'), '{:.0f}')} ({fmt(m('distinct_pct'), '{:.1f}')} %)"
            sync = drift = "–"
            if scene == "sync":
                sync = f"{fmt(m('offset_start_ms'), '{:+.1f}')} / {fmt(m('offset_end_ms'), '{:+.1f}')}"
                drift = fmt(m("drift_ms_per_min"), "{:+.1f}")
            rows.append(f"| {scene} | {rec} | {fmt(m('cpu_s_per_min'))} | {fmt(m('peak_rss_mb'), '{:.0f}')} | "
                        f"{fmt(pics, '{:.0f}')} / {fmt(exp, '{:.0f}')} | {distinct} | {fmt(m('size_mb'))} | "
                        f"{fmt(m('psnr_y_db'))} | {fmt(m('xvfb_cpu_s_per_min'))} | {sync} | {drift} |")
        o = lambda k: bench.medians(scene, "orvane", k, quiet)
        f_ = lambda k: bench.medians(scene, "ffmpeg", k, quiet)
        rows.append(f"| {scene} | **orvane / ffmpeg** | **{fmt(ratio(o('cpu_s_per_min'), f_('cpu_s_per_min')), '{:.3f}')}** | "
                    f"**{fmt(ratio(o('peak_rss_mb'), f_('peak_rss_mb')), '{:.2f}')}** | | | "
                    f"**{fmt(ratio(o('size_mb'), f_('size_mb')), '{:.2f}')}** | "
                    f"{fmt(difference(o('psnr_y_db'), f_('psnr_y_db')), '{:+.2f}')} | "
                    f"{fmt(ratio(o('xvfb_cpu_s_per_min'), f_('xvfb_cpu_s_per_min')), '{:.2f}')} | | |")
        v = lambda k: bench.medians(scene, "orvane-vfr", k, quiet)
        if scene not in AUDIO_SCENES:
            rows.append(f"| {scene} | **constant / variable rate** | "
                        f"**{fmt(ratio(o('cpu_s_per_min'), v('cpu_s_per_min')), '{:.3f}')}** | "
                        f"**{fmt(ratio(o('peak_rss_mb'), v('peak_rss_mb')), '{:.2f}')}** | | | "
                        f"**{fmt(ratio(o('size_mb'), v('size_mb')), '{:.3f}')}** | "
                        f"{fmt(difference(o('psnr_y_db'), v('psnr_y_db')), '{:+.2f}')} | "
                        f"{fmt(ratio(o('xvfb_cpu_s_per_min'), v('xvfb_cpu_s_per_min')), '{:.2f}')} | | |")
    return "\n".join(rows)


def targets(bench):
    o = lambda s, k: bench.medians(s, "orvane", k)
    f_ = lambda s, k: bench.medians(s, "ffmpeg", k)
    out = []

    def check(name, value, limit, shown, better="<="):
        if value is None:
            out.append(f"| {name} | {shown} | not measured |")
            return
        ok = value <= limit if better == "<=" else value >= limit
        out.append(f"| {name} | {shown} | {'met' if ok else '**not met**'} |")

    scenes = bench.args.scenes
    v = lambda s, k: bench.medians(s, "orvane-vfr", k)
    if "still" in scenes:
        r = ratio(o("still", "cpu_s_per_min"), f_("still", "cpu_s_per_min"))
        check("still desktop, constant rate: CPU ≤ 0.05 × ffmpeg", r, 0.05, f"{fmt(r, '{:.3f}')} ×")
    for scene in [s for s in ("still", "pointer", "partial", "sync", "motion") if s in scenes]:
        r = ratio(o(scene, "cpu_s_per_min"), v(scene, "cpu_s_per_min"))
        check(f"{scene}: constant rate CPU ≤ 1.05 × variable rate", r, 1.05, f"{fmt(r, '{:.3f}')} ×")
        size, vsize = o(scene, "size_mb"), v(scene, "size_mb")
        pics, vpics = o(scene, "pictures"), v(scene, "pictures")
        if None not in (size, vsize, pics, vpics):
            allowed = 1.02 * vsize + max(0, pics - vpics) * FILLER_BYTES / 1e6
            check(f"{scene}: constant rate size ≤ 1.02 × variable + {FILLER_BYTES} B a filler",
                  size / allowed, 1.0, f"{size:.3f} MB against {allowed:.3f} MB")
        d = difference(o(scene, "psnr_y_db"), v(scene, "psnr_y_db"))
        if d is not None:
            check(f"{scene}: constant rate PSNR at most 0.1 dB below variable", d, -0.1, f"{d:+.2f} dB", ">=")
    if "pointer" in scenes:
        r = ratio(o("pointer", "cpu_s_per_min"), f_("pointer", "cpu_s_per_min"))
        check("still desktop + pointer: CPU ≤ 0.1 × ffmpeg", r, 0.1, f"{fmt(r, '{:.3f}')} ×")
        check("still desktop + pointer: CPU ≤ 0.33 × ffmpeg (second round)", r, 0.33, f"{fmt(r, '{:.3f}')} ×")
    if "motion" in scenes:
        r = ratio(o("motion", "cpu_s_per_min"), f_("motion", "cpu_s_per_min"))
        check("full motion 1080p30: CPU ≤ 0.9 × ffmpeg", r, 0.9, f"{fmt(r, '{:.3f}')} ×")
        d = o("motion", "distinct_pct")
        check("full motion 1080p30: ≥ 99 % of the pictures delivered", d, 99, f"{fmt(d, '{:.1f}')} %", ">=")
        r = ratio(o("motion", "peak_rss_mb"), f_("motion", "peak_rss_mb"))
        check("full motion 1080p30: peak memory ≤ 0.6 × ffmpeg", r, 0.6, f"{fmt(r, '{:.2f}')} ×")
    if "sound" in scenes:
        r = ratio(o("sound", "cpu_s_per_min"), f_("sound", "cpu_s_per_min"))
        check("pointer with sound: CPU ≤ 0.5 × ffmpeg", r, 0.5, f"{fmt(r, '{:.3f}')} ×")
    if "sync" in scenes:
        v = o("sync", "cpu_s_per_min")
        check("flashes and beeps: CPU ≤ 2.5 s per recorded minute", v, 2.5, f"{fmt(v, '{:.2f}')} s")
        for key, label in (("offset_start_ms", "start"), ("offset_end_ms", "end")):
            v = o("sync", key)
            check(f"A/V offset at the {label} ≤ 10 ms", None if v is None else abs(v), 10, f"{fmt(v, '{:+.1f}')} ms")
        v = o("sync", "drift_ms_per_min")
        check("A/V drift ≤ 5 ms per minute", None if v is None else abs(v), 5, f"{fmt(v, '{:+.1f}')} ms/min")
    return TARGETS_TEXT + "\n".join(out)


def raw_runs(bench):
    rows = ["| rep | scene | recorder | CPU s | CPU s/min | RSS MB | pictures | distinct | size MB | "
            "PSNR Y dB | offset start/end ms | drift ms/min | other load (cores) | generator late ticks |",
            "|---:|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for r in bench.runs:
        sync = "–"
        if "offset_start_ms" in r:
            sync = f"{fmt(r['offset_start_ms'], '{:+.1f}')} / {fmt(r['offset_end_ms'], '{:+.1f}')}"
        st = r["scene_stats"]
        rep = f"{r['session']}.{r['rep']}" if "session" in r else str(r["rep"])
        rows.append(f"| {rep} | {r['scene']} | {r['recorder']} | {fmt(r['cpu_s'])} | "
                    f"{fmt(r.get('cpu_s_per_min'))} | {fmt(r['peak_rss_mb'], '{:.0f}')} | "
                    f"{fmt(r.get('pictures'), '{}')} | {fmt(r.get('distinct'), '{}')} | {fmt(r.get('size_mb'))} | "
                    f"{fmt(r.get('psnr_y_db'))} | {sync} | {fmt(r.get('drift_ms_per_min'), '{:+.1f}')} | {fmt(r.get('other_load'))} | "
                    f"{st.get('late_ticks', '–')}/{st.get('ticks', '–')} |")
    return "\n".join(rows)


def command_text(bench, scene):
    seconds = bench.seconds_for(scene)
    commands = []
    for recorder in RECORDERS:
        if recorder == "ffmpeg":
            c = bench.ffmpeg_command(scene, seconds, "OUT.mp4")
        else:
            c = bench.orvane_command(scene, seconds, recorder)
            c[0] = "orvane-record"
            c[c.index("--output") + 1] = "OUTDIR"
        commands.append(" ".join(shlex.quote(x) for x in c))
    return commands


def source_commit():
    """The checked-out commit, read-only; marked when the working tree differs from it."""
    try:
        src = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        commit = subprocess.check_output(["git", "-C", src, "rev-parse", "--short", "HEAD"], text=True,
                                         stderr=subprocess.DEVNULL).strip()
        dirty = subprocess.check_output(["git", "-C", src, "status", "--porcelain", "--untracked-files=no"],
                                        text=True, stderr=subprocess.DEVNULL).strip()
        return commit + (" (with uncommitted changes)" if dirty else "")
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def write_results(bench, path, sessions):
    a = bench.args
    try:
        ffmpeg_version = subprocess.check_output(["ffmpeg", "-version"], text=True).splitlines()[0]
    except (OSError, subprocess.CalledProcessError):
        ffmpeg_version = "unknown"
    other = median([r.get("other_load") for r in bench.runs])
    other_max = max([r.get("other_load") or 0 for r in bench.runs] or [0])
    s = bench.settings
    lines = [
        "# Benchmark results: Orvane Recorder against `ffmpeg -f x11grab`",
        "",
        "Re-run with `bash bench/run.sh` whenever the engine's hot paths change (capture, conversion,",
        "change detection, encoding); it rewrites this file.",
        "",
        f"- CPU: {cpu_model()}, {os.cpu_count()} cores; {platform.system()} {platform.release()}",
        f"- orvane-record built in Release; {ffmpeg_version}",
        f"- Display: Xvfb 1920x1080x24 and PulseAudio with null sinks, started by the bench "
        f"(tests/support/virtual-devices.sh)",
        f"- Runs: {len(bench.runs) // 2} pairs ({', '.join(a.scenes)}), {fmt(a.seconds, '{:g}')} s each, alternating "
        f"which recorder goes first; figures are medians",
        f"- Machine load: other processes kept {fmt(other)} cores busy during a run (median; at most "
        f"{other_max:.2f}); see \"other load\" for each run below",
    ]
    for i, sess in enumerate(sessions, 1):
        lb, la = sess.get("load_before") or [0, 0, 0], sess.get("load_after") or [0, 0, 0]
        lines.append(f"- Session {i}: {sess.get('started', '?')} to {sess.get('finished', '?')}, source "
                     f"{sess.get('commit', '?')}, load average {lb[0]:.2f} / {lb[1]:.2f} / {lb[2]:.2f} before and "
                     f"{la[0]:.2f} / {la[1]:.2f} / {la[2]:.2f} after; `{sess.get('invocation', '?')}`")
    lines += [f"- {note}" for note in getattr(a, "note", [])]
    lines += [
        "",
        "## Settings (read from orvane-record's opened encoder by `orvane-bench-settings`)",
        "",
        f"{s['encoder']}, preset {s['preset']}, crf {float(s['crf']):g} (video quality {a.video_quality}), profile "
        f"{s['profile']}, {s['pix_fmt']}, no B-frames ({s['max_b_frames']}), GOP {s['gop']}, encoder threads "
        f"{s['threads']} (0 = x264 picks), {a.fps} pictures/s; sound {s['audio_encoder']} at "
        f"{s['audio_bit_rate']} bit/s (audio quality {a.audio_quality}).",
        "",
        "## Medians",
        "",
        table(bench),
        "",
        "- CPU: user + system time of the recorder process (wait4), per minute of recording.",
        "- Pictures: pictures in the file against frame rate × duration. With the variable rate",
        "  (orvane-vfr) Orvane Recorder writes a picture only when something changed; with the",
        "  constant rate (orvane, the default) the periods between are filled with pictures of a few",
        "  bytes that repeat the one before, so the file has every picture without encoding them.",
        "- Distinct pictures (full motion): different picture numbers decoded from the file against",
        "  frame rate × duration.",
        "- X server CPU: what Xvfb spent during the run; it serves the recorder's screen copies and",
        "  the scene's drawing (the same for both).",
        "- A/V offset: flash time minus beep time in the file (positive: the picture comes late),",
        "  median of the first and of the last five flashes; drift: Theil-Sen slope over all of them.",
        "",
        "## Targets",
        "",
        targets(bench),
        "",
    ]
    counts = {scene: bench.quiet_counts(scene) for scene in a.scenes}
    if any(min(c) > 0 for c in counts.values()):
        lines += [
            f"## Medians over the quiet runs only (other processes below {QUIET_LOAD} cores)",
            "",
            f"Runs per scene ({', '.join(RECORDERS)}): "
            + ", ".join(f"{s} {'/'.join(map(str, c))}" for s, c in counts.items()) + ".",
            "",
            table(bench, quiet=True),
            "",
        ]
    lines += [
        "## Commands",
        "",
    ]
    for scene in a.scenes:
        lines += [f"{scene} ({SCENES[scene]}):", "", "```sh", *command_text(bench, scene), "```", ""]
    lines += ["DISPLAY and PULSE_SERVER point at the bench's own devices; orvane-record runs with a",
              "private HOME, so no stored settings take part.", "",
              "## All runs", "", raw_runs(bench), ""]
    x264 = {}
    for r in bench.runs:
        x = r["analysis"].get("x264")
        if x:
            x264.setdefault(r["recorder"], set()).add(x)
    if x264:
        lines += ["## x264 settings as written into the files", ""]
        for rec, values in x264.items():
            for v in sorted(values):
                lines += [f"- {rec}: `{v}`"]
        lines += [""]
    with open(path, "w") as f:
        f.write("\n".join(lines))


def report_from(paths, args):
    """A report over the runs saved by earlier sessions (--json), e.g. to pool several."""
    runs, sessions, settings = [], [], None
    for i, path in enumerate(paths, 1):
        with open(path) as f:
            saved = json.load(f)
        settings = settings or saved["settings"]
        sessions.append(saved.get("session", {}))
        for k, v in saved.get("args", {}).items():
            setattr(args, k, v)
        for r in saved["runs"]:
            r["session"] = i
            runs.append(r)
    bench = Bench.__new__(Bench)
    bench.args, bench.runs, bench.settings = args, runs, settings
    bench.recorder, bench.out_dir, bench.display = "orvane-record", "OUTDIR", ":N"
    return bench, sessions


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--bin-dir", help="build folder with cli/orvane-record and bench/ tools")
    p.add_argument("--state-dir", help="the virtual devices' state folder (for the servers' CPU)")
    p.add_argument("--work-dir", help="folder for recordings and logs")
    p.add_argument("--smoke", action="store_true", help="a few seconds per scene, one repetition")
    p.add_argument("--repeat", type=int, default=5)
    p.add_argument("--seconds", type=float, default=30)
    p.add_argument("--scenes", default=",".join(SCENES))
    p.add_argument("--fps", type=int, default=30)
    p.add_argument("--screen", default="1920x1080", help="the display's size, as run.sh made it")
    p.add_argument("--video-quality", type=int, default=55)
    p.add_argument("--audio-quality", type=int, default=50)
    p.add_argument("--settle", type=float, default=1.0, help="seconds between scene start and recorder start")
    p.add_argument("--pause", type=float, default=1.0, help="seconds between runs")
    p.add_argument("--keep", action="store_true", help="keep the recordings")
    p.add_argument("--results", help="write the report here (Markdown)")
    p.add_argument("--json", help="write every run's measurements here")
    p.add_argument("--report-from", nargs="+", metavar="JSON",
                   help="measure nothing: write the report over the runs saved in these --json files")
    p.add_argument("--invocation", default="bash bench/run.sh")
    p.add_argument("--note", action="append", default=[], help="a line for the report's header")
    args = p.parse_args()
    args.scenes = [s for s in args.scenes.split(",") if s]
    for s in args.scenes:
        if s not in SCENES:
            p.error(f"unknown scene {s} (known: {', '.join(SCENES)})")
    if args.report_from:
        bench, sessions = report_from(args.report_from, args)
        print(table(bench))
        if args.results:
            write_results(bench, args.results, sessions)
            log(f"results written to {args.results}")
        return 0
    if not args.bin_dir or not args.work_dir:
        p.error("--bin-dir and --work-dir are needed to measure")
    if args.smoke:
        args.repeat = 1
        args.seconds = min(args.seconds, 2)
        args.settle = min(args.settle, 0.3)
        args.pause = 0

    session = {"started": datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z"),
               "load_before": os.getloadavg(), "commit": source_commit(), "invocation": args.invocation}
    bench = Bench(args)
    log(f"orvane-record settings: {json.dumps(bench.settings)}")
    bench.run()
    session.update(finished=datetime.datetime.now().astimezone().strftime("%H:%M"), load_after=os.getloadavg())

    print()
    print(table(bench))
    print()
    if not args.smoke:
        print(targets(bench))
        print()
    if args.json:
        saved_args = {k: getattr(args, k) for k in ("scenes", "repeat", "seconds", "fps", "video_quality",
                                                      "audio_quality", "smoke")}
        with open(args.json, "w") as f:
            json.dump({"settings": bench.settings, "session": session, "args": saved_args, "runs": bench.runs},
                      f, indent=1, default=str)
    if args.results:
        write_results(bench, args.results, [session])
        log(f"results written to {args.results}")
    bad = bench.failures()
    for b in bad:
        log("FAILED: " + b)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
