#!/usr/bin/env bash
# The Motion plot window on four live simulator slots under Xvfb: the program's CPU with the plot
# closed, then open (Ctrl+P, every slot shown, its default span of 30 s), then hidden again, each
# phase in percent of one core with the X server's share beside it, from the kernel's utime +
# stime counters of each process. With SCREENSHOT, the plot window is saved there at the end of
# its phase; FAULT is passed to the simulator as --fault (e.g. drop=0.02@1 or
# counter-restart=1000@2). SPAN_KEYS, keys typed into the span box (e.g. "Page_Down Page_Down"
# for 10 s), sets another span.
#
#   [SPAN_KEYS=...] varnel-plot.sh VARNEL NEM_SIM [SECONDS [SCREENSHOT [FAULT]]]
set -euo pipefail

varnel=$1
simulator=$2
seconds=${3:-20}
screenshot=${4:-}
fault=${5:-}

source "$(dirname "${BASH_SOURCE[0]}")/../tests/xvfb-session.sh"
start_xvfb
faults=()
[[ -n $fault ]] && faults=(--fault "$fault")
try_simulator "$simulator" 0 "${faults[@]}" || fail "the simulator did not start"

start_program "$varnel" --server "127.0.0.1:$port" --start --data all
xdotool windowfocus --sync "$window"

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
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
        'BEGIN { printf "%-11s program %5.1f %% of one core   X server %5.1f %%   (%d s)\n", phase, 100 * p / (hz * s), 100 * x / (hz * s), s }'
}

sleep 3 # data flowing in all four slots
measure closed

xdotool key --window "$window" ctrl+p
find_plot() {
    plot=$(xdotool search --onlyvisible --name "^Motion plot\$" 2>/dev/null | head -n 1)
    [[ -n $plot ]]
}
wait_for 100 find_plot || fail "no visible window titled 'Motion plot'"
xdotool windowsize --sync "$plot" 1000 760 || true
xdotool windowfocus --sync "$plot"
# The span box has the focus after the slot box; Page Up and Down step it by ten seconds.
xdotool key --window "$plot" Tab ${SPAN_KEYS:-}
sleep 3
measure plot-open
if [[ -n $screenshot ]]; then
    import -window "$plot" "$screenshot"
fi
xdotool windowunmap --sync "$plot"
sleep 2
measure plot-hidden
kill -0 "$varnel_pid" 2>/dev/null || fail "the program has gone"
