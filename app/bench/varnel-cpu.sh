#!/usr/bin/env bash
# CPU use of the whole program under Xvfb, from the kernel's utime + stime counters of its
# process: first idle (window shown, client not started), then with four live slots from the
# simulator, every data box ticked. Prints one line per phase, in percent of one core; the X
# server's share is printed beside it, and the program's context switches a second (all its
# threads, voluntary and involuntary: each is a wake-up or a preemption).
#
#   varnel-cpu.sh VARNEL NEM_SIM FORM_GEOMETRY [SECONDS [SCREENSHOT]]
set -euo pipefail

varnel=$1
simulator=$2
form_geometry=$3
seconds=${4:-20}
screenshot=${5:-} # taken at the end, to see that all four slots were live

source "$(dirname "${BASH_SOURCE[0]}")/../tests/xvfb-session.sh"
start_xvfb
try_simulator "$simulator" 0 || fail "the simulator did not start"
measure_form "$form_geometry" portSpinBox startButton dataPort1 dataPort2 dataPort3 dataPort4
start_program "$varnel"
xdotool windowfocus --sync "$window"

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Context switches of every thread of a process so far (threads that ended are not counted).
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { n += $2 } END { print n + 0 }'; }
# CPU of the program and of the X server over the measuring time, in percent of one core.
measure() {
    local phase=$1 program_before x_before program_after x_after hz switches_before switches_after
    hz=$(getconf CLK_TCK)
    program_before=$(ticks "$varnel_pid")
    x_before=$(ticks "$xvfb_pid")
    switches_before=$(switches "$varnel_pid")
    sleep "$seconds"
    program_after=$(ticks "$varnel_pid")
    x_after=$(ticks "$xvfb_pid")
    switches_after=$(switches "$varnel_pid")
    awk -v p=$((program_after - program_before)) -v x=$((x_after - x_before)) -v hz="$hz" \
        -v c=$((switches_after - switches_before)) -v s="$seconds" -v phase="$phase" \
        'BEGIN { printf "%-5s program %5.1f %% of one core   X server %5.1f %%   %6.0f context switches/s   (%d s)\n", phase, 100 * p / (hz * s), 100 * x / (hz * s), c / s, s }'
}

sleep 3 # start-up settles
measure idle

start_all_slots "$port"
sleep 3 # data flowing in all four slots
measure live
kill -0 "$varnel_pid" 2>/dev/null || fail "the program has gone"
if [[ -n $screenshot ]]; then
    import -window "$window" "$screenshot"
fi
