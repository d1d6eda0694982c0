#!/usr/bin/env bash
# Private virtual devices for tests and benchmarks: an Xvfb display and a PulseAudio server
# with two null-sink "speakers" and a virtual microphone whose signal the test chooses.
#
#   virtual-devices.sh start STATE_DIR [--watch PID|parent] [--monitors]
#   virtual-devices.sh stop  STATE_DIR
#   virtual-devices.sh env   STATE_DIR        prints "export NAME=value" lines for eval
#   virtual-devices.sh run   STATE_DIR -- CMD [ARGS...]
#
# --monitors starts the X.Org server with its dummy video driver instead of Xvfb: Xvfb has one
# monitor and ignores RandR changes, while the dummy driver has real RandR outputs. The display
# then has two monitors side by side of different sizes (the outputs below), and tests can
# change their modes or turn them off with xrandr while a recording runs.
#
# Everything the devices need lives in STATE_DIR, so several builds can run their own
# devices side by side, and nothing touches the user's real desktop session or home.
set -euo pipefail

SCRIPT_PATH="$(readlink -f "${BASH_SOURCE[0]}")"
readonly SCRIPT_PATH
# ORVANE_SCREEN (WIDTHxHEIGHTxDEPTH) gives the display another size, for benchmarks.
readonly SCREEN="${ORVANE_SCREEN:-1920x1080x24}"
# The two monitors of --monitors: the primary DUMMY0 1920x1080 at +1280+0 and DUMMY1
# 1280x1024 at +0+0 on its left, as a laptop beside a smaller external screen.
readonly PRIMARY_OUTPUT=DUMMY0 PRIMARY_MODE=1920x1080
readonly SECOND_OUTPUT=DUMMY1 SECOND_MODE=1280x1024
readonly DISPLAY_FIRST=90
readonly DISPLAY_LAST=200
readonly SAMPLE_RATE=48000
readonly SINKS=(speaker1 speaker2 micfeed)
# A null sink that nobody plays into renders up to 2 s of silence ahead of real time; a
# recorder attaching to its monitor then gets nothing until real time catches up, so its
# recording silently loses up to 2 s. A silent low-latency stream into each sink keeps it
# rendering in step with the clock.
readonly KEEPALIVE_LATENCY_MS=20
readonly MAX_SINK_LATENCY_USEC=50000
readonly READY_TIMEOUT_S=15
# A unix socket path must fit in sun_path (108 bytes with the terminating NUL).
readonly MAX_SOCKET_PATH=100

log() { echo "virtual-devices: $*" >&2; }
die() {
    log "error: $*"
    exit 1
}

usage() {
    cat >&2 <<'EOF'
usage: virtual-devices.sh start STATE_DIR [--watch PID|parent] [--monitors]
       virtual-devices.sh stop  STATE_DIR
       virtual-devices.sh env   STATE_DIR
       virtual-devices.sh run   STATE_DIR -- CMD [ARGS...]
EOF
    exit 2
}

# --- process bookkeeping --------------------------------------------------------------
# STATE_DIR/pids holds "NAME PID STARTTIME" lines. The start time (from /proc) guards
# against killing an unrelated process that has reused a pid from a stale state dir.

proc_starttime() {
    local stat rest
    stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
    rest="${stat##*) }"
    # shellcheck disable=SC2086
    set -- $rest
    # Field 3 (state) is $1 here, so field 22 (starttime) is ${20}.
    [ "$1" != Z ] || return 1
    echo "${20}"
}

# True while PID runs and is still the process that was recorded with START.
proc_is() {
    local now
    now="$(proc_starttime "$1")" || return 1
    [ "$now" = "$2" ]
}

record_pid() {
    local state_dir=$1 name=$2 pid=$3 start
    # A process that died at once has no start time; record it anyway so the caller's
    # checks report the failure rather than this line.
    start="$(proc_starttime "$pid")" || start=0
    echo "$name $pid $start" >>"$state_dir/pids"
}

# Stops everything listed in STATE_DIR/pids, newest first, so the watcher goes before the
# keep-alives, the keep-alives before the sound server, and the sound server before Xvfb.
stop_unlocked() {
    local state_dir=$1
    local -a names=() pids=() starts=()
    local name pid start i

    if [ -f "$state_dir/pids" ]; then
        while read -r name pid start; do
            [ -n "${pid:-}" ] || continue
            names=("$name" "${names[@]}")
            pids=("$pid" "${pids[@]}")
            starts=("$start" "${starts[@]}")
        done <"$state_dir/pids"
    fi

    for i in "${!pids[@]}"; do
        # The watcher calls this itself; it must not kill itself half way.
        [ "${pids[$i]}" != "$$" ] || continue
        if proc_is "${pids[$i]}" "${starts[$i]}"; then
            kill -TERM "${pids[$i]}" 2>/dev/null || true
        fi
    done

    local deadline=$((SECONDS + 5)) killed=0 alive
    while :; do
        alive=()
        for i in "${!pids[@]}"; do
            [ "${pids[$i]}" != "$$" ] || continue
            if proc_is "${pids[$i]}" "${starts[$i]}"; then
                alive+=("$i")
            fi
        done
        [ ${#alive[@]} -gt 0 ] || break
        if [ $SECONDS -ge $deadline ]; then
            if [ $killed -eq 1 ]; then
                for i in "${alive[@]}"; do
                    log "warning: ${names[$i]} (pid ${pids[$i]}) survived SIGKILL"
                done
                break
            fi
            for i in "${alive[@]}"; do
                log "${names[$i]} (pid ${pids[$i]}) ignored SIGTERM; killing it"
                kill -KILL "${pids[$i]}" 2>/dev/null || true
            done
            killed=1
            deadline=$((SECONDS + 3))
        fi
        sleep 0.1
    done

    # The X server removes its lock and socket when terminated, but not when killed.
    if [ -f "$state_dir/display" ]; then
        local n xvfb_pid=""
        n="$(cat "$state_dir/display")"
        for i in "${!names[@]}"; do
            case "${names[$i]}" in xvfb | xorg) xvfb_pid="${pids[$i]}" ;; esac
        done
        if [ -n "$n" ] && [ -n "$xvfb_pid" ] && [ -f "/tmp/.X$n-lock" ] &&
            [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock")" = "$xvfb_pid" ]; then
            rm -f "/tmp/.X$n-lock" "/tmp/.X11-unix/X$n"
        fi
        rm -f "$state_dir/display"
    fi

    if [ -f "$state_dir/runtime" ]; then
        local runtime
        runtime="$(cat "$state_dir/runtime")"
        case "$runtime" in
            "$state_dir"/run | /tmp/orvane-vd.*) rm -rf -- "$runtime" ;;
        esac
        rm -f "$state_dir/runtime"
    fi

    rm -f "$state_dir/pids" "$state_dir/env"
}

do_stop() {
    local state_dir=$1
    [ -d "$state_dir" ] || return 0
    state_dir="$(cd "$state_dir" && pwd -P)"
    (
        flock -w 30 9 || die "cannot lock $state_dir/.lock"
        stop_unlocked "$state_dir"
    ) 9>"$state_dir/.lock"
}

# --- start -----------------------------------------------------------------------------

# The dummy driver's configuration: enough video memory and a virtual size for both monitors
# side by side, refresh ranges wide enough for every standard mode, and no input devices or
# console switching, so the server runs without a seat, a terminal or udev.
write_xorg_config() {
    cat >"$1" <<'EOF'
# Written by virtual-devices.sh; regenerated on every start.
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 4096 2160
    EndSubSection
EndSection
EOF
}

# Starts the X server (Xvfb, or X.Org with the dummy driver when KIND is xorg) on the first
# free display number and sets DISPLAY_NUMBER to it.
DISPLAY_NUMBER=""
start_x_server() {
    local state_dir=$1 kind=$2 n pid
    for ((n = DISPLAY_FIRST; n <= DISPLAY_LAST; n++)); do
        if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then
            continue
        fi
        : >"$state_dir/xvfb.log"
        if [ "$kind" = xorg ]; then
            write_xorg_config "$state_dir/xorg.conf"
            # A -config file and a -logfile of our own, and no console: what the server
            # needs to run for a user who is not root, outside a seat.
            setsid Xorg ":$n" -config "$state_dir/xorg.conf" -logfile "$state_dir/xorg.log" \
                -nolisten tcp -noreset -novtswitch -sharevts \
                </dev/null >>"$state_dir/xvfb.log" 2>&1 &
        else
            setsid Xvfb ":$n" -screen 0 "$SCREEN" -nolisten tcp -noreset \
                </dev/null >>"$state_dir/xvfb.log" 2>&1 &
        fi
        pid=$!
        record_pid "$state_dir" "$kind" "$pid"
        echo "$n" >"$state_dir/display"

        local deadline=$((SECONDS + READY_TIMEOUT_S))
        while :; do
            # The server answering must be ours: when two starts race for one number, the
            # loser's check would otherwise reach the winner's server before its own exits,
            # and two runs would draw on one screen.
            # (The lock file appears only once the server is up: stderr goes away before
            # the redirection that may not find it yet.)
            if [ "$(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock")" = "$pid" ] &&
                xdpyinfo -display ":$n" >/dev/null 2>&1; then
                DISPLAY_NUMBER=$n
                return 0
            fi
            if ! proc_starttime "$pid" >/dev/null; then
                # Another server may have taken this number between the check and the
                # start; try the next one. Anything else is a real failure.
                if grep -q "already active" "$state_dir/xvfb.log"; then
                    sed -i "/^$kind /d" "$state_dir/pids"
                    rm -f "$state_dir/display"
                    break
                fi
                die "$kind :$n exited at start; its log ($state_dir/xvfb.log):$(printf '\n%s' "$(tail -n 20 "$state_dir/xvfb.log")")"
            fi
            [ $SECONDS -lt $deadline ] || die "$kind :$n did not answer within ${READY_TIMEOUT_S}s (log: $state_dir/xvfb.log)"
            sleep 0.1
        done
    done
    die "no free X display number in $DISPLAY_FIRST..$DISPLAY_LAST"
}

# Arranges the dummy driver's outputs as two monitors: the primary on the right, the second
# one, smaller, on its left.
arrange_monitors() {
    local display=":$1" monitors
    DISPLAY=$display xrandr --output "$PRIMARY_OUTPUT" --mode "$PRIMARY_MODE" --primary ||
        die "xrandr could not set $PRIMARY_OUTPUT to $PRIMARY_MODE"
    DISPLAY=$display xrandr --addmode "$SECOND_OUTPUT" "$SECOND_MODE" ||
        die "xrandr could not add $SECOND_MODE to $SECOND_OUTPUT"
    DISPLAY=$display xrandr --output "$SECOND_OUTPUT" --mode "$SECOND_MODE" \
        --left-of "$PRIMARY_OUTPUT" || die "xrandr could not turn $SECOND_OUTPUT on"
    DISPLAY=$display xrandr --output "$PRIMARY_OUTPUT" --primary ||
        die "xrandr could not make $PRIMARY_OUTPUT the primary output"
    monitors="$(DISPLAY=$display xrandr --listmonitors)"
    case "$monitors" in
        "Monitors: 2"*) ;;
        *) die "the display did not get two monitors: $monitors" ;;
    esac
}

write_pulse_config() {
    local state_dir=$1 socket=$2 sink
    {
        echo "# Written by virtual-devices.sh; regenerated on every start."
        echo "load-module module-native-protocol-unix auth-anonymous=1 socket=$socket"
        echo "load-module module-null-sink sink_name=speaker1 format=s16le rate=$SAMPLE_RATE channels=2 sink_properties='device.description=\"Speaker 1\"'"
        echo "load-module module-null-sink sink_name=speaker2 format=s16le rate=$SAMPLE_RATE channels=2 sink_properties='device.description=\"Speaker 2\"'"
        echo "load-module module-null-sink sink_name=micfeed format=s16le rate=$SAMPLE_RATE channels=2 sink_properties='device.description=\"Microphone feed\"'"
        echo "load-module module-virtual-source source_name=mic1 master=micfeed.monitor format=s16le rate=$SAMPLE_RATE channels=2 source_properties='device.description=\"Microphone 1\"'"
        echo "set-default-sink speaker1"
        echo "set-default-source mic1"
    } >"$state_dir/pulse.pa"
}

start_pulseaudio() {
    local state_dir=$1 runtime=$2 pid
    local socket="$runtime/pulse/native"
    mkdir -p "$runtime/pulse" "$state_dir/pulse-state" "$state_dir/home"
    # PulseAudio insists that these belong to the user and are private.
    chmod 700 "$runtime" "$runtime/pulse" "$state_dir/pulse-state" "$state_dir/home"
    write_pulse_config "$state_dir" "$socket"
    : >"$state_dir/pulse.log"

    # Per-user mode, even as root: the server complains that it is not meant to run as root
    # but works, and unlike --system it keeps every file under our own directories.
    # A clean environment keeps it off the user's session bus and config (a DISPLAY would
    # even make D-Bus autolaunch a bus daemon that nobody stops). Realtime scheduling is
    # off because it would ask rtkit over D-Bus, which a test machine usually lacks.
    env -i PATH="$PATH" LC_ALL=C XDG_RUNTIME_DIR="$runtime" PULSE_RUNTIME_PATH="$runtime/pulse" \
        PULSE_STATE_PATH="$state_dir/pulse-state" HOME="$state_dir/home" \
        setsid pulseaudio --daemonize=no --system=no --exit-idle-time=-1 -n \
        -F "$state_dir/pulse.pa" --use-pid-file=no --disallow-exit \
        --realtime=no --high-priority=no --log-level=info \
        --log-target="file:$state_dir/pulse.log" \
        </dev/null >>"$state_dir/pulse.out" 2>&1 &
    pid=$!
    record_pid "$state_dir" pulseaudio "$pid"

    local deadline=$((SECONDS + READY_TIMEOUT_S))
    until pactl info >/dev/null 2>&1; do
        if ! proc_starttime "$pid" >/dev/null; then
            die "pulseaudio exited at start; see $state_dir/pulse.log and $state_dir/pulse.out:$(printf '\n%s' "$(tail -n 20 "$state_dir/pulse.log" "$state_dir/pulse.out")")"
        fi
        [ $SECONDS -lt $deadline ] || die "pulseaudio did not answer within ${READY_TIMEOUT_S}s (log: $state_dir/pulse.log)"
        sleep 0.1
    done

    local names
    names="$(pactl list short sinks | cut -f2 | tr '\n' ' ')$(pactl list short sources | cut -f2 | tr '\n' ' ')"
    for sink in "${SINKS[@]}" mic1; do
        case " $names" in
            *" $sink "*) ;;
            *) die "the sound server lacks device $sink (it has: $names); see $state_dir/pulse.log" ;;
        esac
    done
}

start_keepalives() {
    local state_dir=$1 sink
    for sink in "${SINKS[@]}"; do
        env -u DISPLAY setsid pacat --playback --device="$sink" --latency-msec="$KEEPALIVE_LATENCY_MS" \
            --raw --format=s16le --rate="$SAMPLE_RATE" --channels=2 \
            --client-name=orvane-keepalive --stream-name="keep-alive $sink" \
            </dev/zero >>"$state_dir/keepalive.log" 2>&1 &
        record_pid "$state_dir" "keepalive-$sink" "$!"
    done

    # The silence rendered ahead before the keep-alives connected drains in real time, so
    # this takes about two seconds.
    local deadline=$((SECONDS + READY_TIMEOUT_S)) report
    while :; do
        if report="$(LC_ALL=C pactl list sinks | awk -v max="$MAX_SINK_LATENCY_USEC" -v want="${SINKS[*]}" '
                /^[[:space:]]*Name: / { name = $2 }
                /^[[:space:]]*Latency: / { lat[name] = $2 }
                END {
                    n = split(want, w, " "); bad = 0
                    for (i = 1; i <= n; i++) {
                        s = w[i]
                        if (!(s in lat)) { printf "%s: no latency reported; ", s; bad = 1 }
                        else {
                            printf "%s: %d usec; ", s, lat[s]
                            if (lat[s] + 0 >= max) bad = 1
                        }
                    }
                    exit bad
                }')"; then
            return 0
        fi
        for sink in "${SINKS[@]}"; do
            local line
            line="$(grep "^keepalive-$sink " "$state_dir/pids")"
            # shellcheck disable=SC2086
            set -- $line
            proc_is "$2" "$3" || die "the keep-alive stream of $sink exited; see $state_dir/keepalive.log"
        done
        [ $SECONDS -lt $deadline ] ||
            die "sink latency stayed above $((MAX_SINK_LATENCY_USEC / 1000)) ms for ${READY_TIMEOUT_S}s: $report"
        sleep 0.2
    done
}

# Stops the devices once process PID (started at START) is gone.
start_watcher() {
    local state_dir=$1 pid=$2 start=$3
    setsid nohup bash "$SCRIPT_PATH" __watch "$state_dir" "$pid" "$start" \
        </dev/null >/dev/null 2>&1 &
    record_pid "$state_dir" watcher "$!"
}

cmd_start() {
    local state_dir="" watch="" watch_start="" server=xvfb
    while [ $# -gt 0 ]; do
        case "$1" in
            --monitors)
                server=xorg
                shift
                ;;
            --watch)
                [ $# -ge 2 ] || usage
                watch=$2
                shift 2
                ;;
            -*) usage ;;
            *)
                [ -z "$state_dir" ] || usage
                state_dir=$1
                shift
                ;;
        esac
    done
    [ -n "$state_dir" ] || usage
    case "$watch" in
        "") ;;
        parent) watch=$PPID ;;
        *[!0-9]*) die "--watch needs a pid or 'parent', not '$watch'" ;;
    esac
    if [ -n "$watch" ]; then
        watch_start="$(proc_starttime "$watch")" || die "process $watch to watch does not exist"
    fi

    local tool x_tools=(Xvfb)
    [ "$server" = xvfb ] || x_tools=(Xorg xrandr)
    for tool in "${x_tools[@]}" xdpyinfo pulseaudio pactl pacat setsid flock; do
        command -v "$tool" >/dev/null || die "$tool is not installed (run scripts/setup.sh)"
    done

    mkdir -p "$state_dir"
    state_dir="$(cd "$state_dir" && pwd -P)"

    # Left over from a run that was never stopped.
    if [ -f "$state_dir/pids" ] || [ -f "$state_dir/env" ]; then
        log "stopping devices left over in $state_dir"
        do_stop "$state_dir"
    fi
    rm -f "$state_dir/pulse.out" "$state_dir/keepalive.log"

    local runtime="$state_dir/run"
    if [ ${#runtime} -gt $((MAX_SOCKET_PATH - 13)) ]; then
        runtime="$(mktemp -d /tmp/orvane-vd.XXXXXX)"
    else
        mkdir -p "$runtime"
    fi
    echo "$runtime" >"$state_dir/runtime"

    # shellcheck disable=SC2064
    trap "on_start_exit \$? $(printf %q "$state_dir")" EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM

    export PULSE_SERVER="unix:$runtime/pulse/native"
    # Clients create a cookie under $HOME when none exists; point them at the server's so
    # the user's home stays untouched. The server accepts anonymous clients anyway.
    export PULSE_COOKIE="$state_dir/home/.config/pulse/cookie"

    start_x_server "$state_dir" "$server"
    [ "$server" = xvfb ] || arrange_monitors "$DISPLAY_NUMBER"
    start_pulseaudio "$state_dir" "$runtime"
    start_keepalives "$state_dir"
    if [ -n "$watch" ]; then
        start_watcher "$state_dir" "$watch" "$watch_start"
    fi

    # Written last: its presence means the devices are ready.
    {
        echo "DISPLAY=:$DISPLAY_NUMBER"
        echo "PULSE_SERVER=$PULSE_SERVER"
        echo "PULSE_COOKIE=$PULSE_COOKIE"
    } >"$state_dir/env.tmp"
    mv "$state_dir/env.tmp" "$state_dir/env"
    trap - EXIT INT TERM
    log "display :$DISPLAY_NUMBER and sound server $PULSE_SERVER are ready"
}

on_start_exit() {
    local status=$1 state_dir=$2
    trap - EXIT INT TERM
    if [ "$status" -ne 0 ]; then
        log "start failed; stopping what was started"
        do_stop "$state_dir" || true
    fi
    exit "$status"
}

# --- other commands -------------------------------------------------------------------

cmd_stop() {
    [ $# -eq 1 ] || usage
    do_stop "$1"
}

cmd_env() {
    [ $# -eq 1 ] || usage
    local file="$1/env" line
    [ -f "$file" ] || die "no devices running in $1 (no $file)"
    while IFS= read -r line; do
        case "$line" in
            "" | "#"*) continue ;;
        esac
        printf 'export %s=%q\n' "${line%%=*}" "${line#*=}"
    done <"$file"
}

cmd_run() {
    if [ $# -lt 3 ] || [ "$2" != "--" ]; then
        usage
    fi
    local state_dir=$1
    shift 2
    # The watcher covers the case where this shell is killed before its trap can run.
    bash "$SCRIPT_PATH" start "$state_dir" --watch $$
    # shellcheck disable=SC2064
    trap "do_stop $(printf %q "$state_dir")" EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    local line
    while IFS= read -r line; do
        case "$line" in
            "" | "#"*) continue ;;
        esac
        export "${line%%=*}=${line#*=}"
    done <"$state_dir/env"
    local status=0
    "$@" || status=$?
    exit "$status"
}

cmd_watch() {
    local state_dir=$1 pid=$2 start=$3
    trap '' HUP INT
    while proc_is "$pid" "$start"; do
        sleep 1
    done
    do_stop "$state_dir"
}

[ $# -ge 1 ] || usage
command=$1
shift
case "$command" in
    start) cmd_start "$@" ;;
    stop) cmd_stop "$@" ;;
    env) cmd_env "$@" ;;
    run) cmd_run "$@" ;;
    __watch) cmd_watch "$@" ;;
    -h | --help | help) usage ;;
    *) usage ;;
esac
