#!/usr/bin/env bash
# CPU use of the whole program under Xvfb, from the kernel's utime + stime counters of its
# process: first idle (window shown, client not started), then with four live slots from the
# simulator, every data box ticked. Prints one line per phase, in percent of one core; the X
# server's share is printed beside it.
#
#   varnel-cpu.sh VARNEL NEM_SIM FORM_GEOMETRY [SECONDS [SCREENSHOT]]
set -euo pipefail

varnel=$1
simulator=$2
form_geometry=$3
seconds=${4:-20}
screenshot=${5:-} # taken at the end, to see that all four slots were live
title="NEM Controller Test"

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
wait_for() {
    local tenths=$1
    shift
    for ((i = 0; i < tenths; ++i)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
pids+=("$xvfb_pid")
wait_for 100 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME

# The simulator on a port of the system's choosing, a controller in every slot.
"$simulator" --port 0 --slot 3=ds4 >"$work/simulator.log" 2>&1 &
pids+=($!)
wait_for 100 grep -q "listening on" "$work/simulator.log" || fail "the simulator did not start"
port=$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$work/simulator.log" | head -n 1)

"$form_geometry" portSpinBox startButton dataPort1 dataPort2 dataPort3 dataPort4 \
    >"$work/geometry.txt" 2>/dev/null || fail "could not measure the form"
declare -A gx gy gw gh
while read -r name x y w h; do
    gx[$name]=$x gy[$name]=$y gw[$name]=$w gh[$name]=$h
done <"$work/geometry.txt"

"$varnel" >"$work/varnel.log" 2>&1 &
varnel_pid=$!
pids+=("$varnel_pid")
find_window() { window=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1); [[ -n $window ]]; }
wait_for 200 find_window || fail "no window"
xdotool windowfocus --sync "$window"
click() {
    local name=$1
    xdotool mousemove --window "$window" $((gx[$name] + gw[$name] / 2)) $((gy[$name] + gh[$name] / 2))
    xdotool click 1
}

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# CPU of the program and of the X server over the measuring time, in percent of one core.
measure() {
    local phase=$1 program_before x_before program_after x_after hz
    hz=$(getconf CLK_TCK)
    program_before=$(ticks "$varnel_pid")
    x_before=$(ticks "$xvfb_pid")
    sleep "$seconds"
    program_after=$(ticks "$varnel_pid")
    x_after=$(ticks "$xvfb_pid")
    awk -v p=$((program_after - program_before)) -v x=$((x_after - x_before)) -v hz="$hz" \
        -v s="$seconds" -v phase="$phase" \
        'BEGIN { printf "%-5s program %5.1f %% of one core   X server %5.1f %%   (%d s)\n", phase, 100 * p / (hz * s), 100 * x / (hz * s), s }'
}

sleep 3 # start-up settles
measure idle

click portSpinBox
xdotool key ctrl+a
xdotool type --delay 20 "$port"
click startButton
sleep 0.3
for n in 1 2 3 4; do
    click "dataPort$n"
done
sleep 3 # data flowing in all four slots
measure live
kill -0 "$varnel_pid" 2>/dev/null || fail "the program has gone"
if [[ -n $screenshot ]]; then
    import -window "$window" "$screenshot"
fi
