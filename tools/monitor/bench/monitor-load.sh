#!/usr/bin/env bash
# nem-monitor under load, measured from outside:
#  1. CPU of a live run (JSON lines, all four slots) against the simulator's default slots, from
#     the kernel's utime + stime of the process, in percent of one core;
#  2. accounting at RATE reports a second from monitor_flood: what the server sent, what the
#     monitor counted as received and lost, and the kernel's UDP receive-buffer drops meanwhile.
#
#   monitor-load.sh BUILD_DIR [SECONDS [RATE]]     (BUILD_DIR: a release build with benchmarks)
set -euo pipefail

build=$1
seconds=${2:-20}
rate=${3:-40000}
monitor=$build/tools/monitor/nem-monitor
simulator=$build/tools/sim/nem-sim
flood=$build/tools/monitor/bench/monitor_flood
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

wait_for_line() { # FILE PATTERN
    for _ in $(seq 100); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "no '$2' in $1" >&2
    return 1
}
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rcvbuf_errors() { awk '/^Udp:/ { n++; if (n == 2) print $6 }' /proc/net/snmp; }

# 1. Default load.
"$simulator" --port 0 >"$work/sim.out" &
wait_for_line "$work/sim.out" listening
address=$(sed -n 's/^nem-sim listening on //p' "$work/sim.out")
"$monitor" --json --server "$address" --duration $((seconds + 5)) >"$work/live.json" &
monitor_pid=$!
sleep 3 # subscribed, all slots streaming
before=$(ticks $monitor_pid)
sleep "$seconds"
after=$(ticks $monitor_pid)
wait $monitor_pid
received=$(tail -n 1 "$work/live.json" | grep -o '"received":[0-9]*' | cut -d: -f2 | paste -sd+ | bc)
awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" -v r="$received" \
    'BEGIN { printf "default load: nem-monitor %.2f %% of one core over %d s (%d reports in the run)\n", 100 * t / (hz * s), s, r }'

# 2. Flood.
flood_seconds=10
port=$((20000 + RANDOM % 20000))
"$flood" $port "$rate" $flood_seconds >"$work/flood.out" &
flood_pid=$!
wait_for_line "$work/flood.out" listening
drops_before=$(rcvbuf_errors)
"$monitor" --json --slots 0 --server 127.0.0.1:$port --duration $((flood_seconds + 2)) \
    >"$work/flood.json" &
monitor_pid=$!
wait $flood_pid
sleep 1
flood_before=$(ticks $monitor_pid)
wait $monitor_pid
drops_after=$(rcvbuf_errors)
sent=$(sed -n 's/^sent \([0-9]*\).*/\1/p' "$work/flood.out")
last=$(tail -n 1 "$work/flood.json")
field() { echo "$last" | grep -o "\"$1\":[0-9]*" | head -1 | cut -d: -f2; }
# The flood server sends slot 0 only: a monitor that heard none of it measured nothing.
if [[ -z $(field received) || $(field received) == 0 ]]; then
    echo "monitor-load.sh: the monitor received none of the $sent reports of slot 0 (expected" \
        "about $sent): see $work/flood.json; is --slots 0 asked for?" >&2
    trap - EXIT
    exit 1
fi
echo "flood at $rate reports/s for $flood_seconds s: sent $sent; monitor received $(field received)," \
    "lost $(field lost), duplicated $(field duplicated), reordered $(field reordered)," \
    "last packet $(field lastPacketNumber); kernel receive-buffer drops $((drops_after - drops_before))"
