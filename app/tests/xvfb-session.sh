# Sourced by the scripts that drive the real program under Xvfb: a scratch directory and the
# processes started, all taken down on exit; an X server on a free display; the NEM simulator;
# where the form puts its controls; the program's window and clicks on its controls.
#
# fail() shows the end of every log; the sourcing script may define on_failure, which fail() runs
# first.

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
    if declare -F on_failure >/dev/null; then
        on_failure
    fi
    local log
    for log in "$work"/*.log; do
        [[ -s $log ]] && { echo "--- $(basename "$log")" >&2; tail -n 20 "$log" >&2; }
    done
    exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed, trying every tenth. The
# limit is on the clock, not on the tries: a try that takes a screenshot can itself take a second
# on a loaded machine.
wait_for() {
    local deadline=$(($(date +%s%N) / 100000000 + $1))
    shift
    until "$@"; do
        (($(date +%s%N) / 100000000 < deadline)) || return 1
        sleep 0.1
    done
}

# An X server on a display nobody uses; sets DISPLAY and xvfb_pid. Without -noreset the server
# resets when its last client leaves, and a client connecting just then is refused.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    pids+=("$xvfb_pid")
    wait_for 100 test -s "$work/display" || fail "Xvfb did not start"
    export DISPLAY=":$(head -n 1 "$work/display")"
    export QT_QPA_PLATFORM=xcb
    unset QT_QPA_PLATFORMTHEME
}

# The simulator $1 with a controller in every slot, on port $2 (0: one of the system's
# choosing), with any further arguments for it; fails quietly when it cannot listen. Sets
# simulator_pid and port.
try_simulator() {
    "$1" --port "$2" --slot 3=ds4 "${@:3}" >"$work/simulator.log" 2>&1 &
    simulator_pid=$!
    simulator_ready() {
        grep -q "listening on" "$work/simulator.log" || ! kill -0 "$simulator_pid" 2>/dev/null
    }
    wait_for 100 simulator_ready
    if ! grep -q "listening on" "$work/simulator.log"; then
        kill -TERM "$simulator_pid" 2>/dev/null || true
        wait "$simulator_pid" 2>/dev/null || true
        return 1
    fi
    pids+=("$simulator_pid")
    port=$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$work/simulator.log" | head -n 1)
}

# Where the form puts the named controls, measured by the tool $1 on this X server (same fonts,
# same style): fills gx, gy, gw and gh by object name, and the window's size under "window".
declare -A gx gy gw gh
measure_form() {
    local tool=$1 name x y w h
    shift
    ASAN_OPTIONS=detect_leaks=0 "$tool" "$@" >"$work/geometry.txt" 2>"$work/geometry.log" ||
        fail "could not measure the form"
    while read -r name x y w h; do
        gx[$name]=$x gy[$name]=$y gw[$name]=$w gh[$name]=$h
    done <"$work/geometry.txt"
}

# Starts the program $1, with the arguments after it, and waits for its window; sets varnel_pid
# and window.
start_program() {
    "$@" >"$work/varnel.log" 2>&1 &
    varnel_pid=$!
    pids+=("$varnel_pid")
    find_window() {
        window=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1)
        [[ -n $window ]]
    }
    wait_for 200 find_window || fail "no visible window titled '$title'"
}

# Clicks the middle of a control, with the left button unless a button number follows.
click() {
    local name=$1 button=${2:-1}
    xdotool mousemove --window "$window" $((gx[$name] + gw[$name] / 2)) $((gy[$name] + gh[$name] / 2))
    xdotool click "$button"
}

# Types port $1 into the port box, clicks Start and ticks every data box.
start_all_slots() {
    click portSpinBox
    xdotool key ctrl+a
    xdotool type --delay 20 "$1"
    click startButton
    sleep 0.3
    for n in 1 2 3 4; do
        click "dataPort$n"
    done
}
