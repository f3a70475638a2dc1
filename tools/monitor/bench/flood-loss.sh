#!/usr/bin/env bash
# The real reports a flood of junk costs a client, with the system's default receive buffer and
# with the one the client asks for, side by side in one run beside nem-sim streaming four slots at
# 1000 Hz, and with the server stalling instead; then the yardstick of docs/performance.md from the
# same build.
#
#   flood-loss.sh BUILD_DIR [SECONDS [JUNK_HZ [BURST_MS...]]]
#
# BUILD_DIR: a release build with benchmarks. One measurement per BURST_MS (default 1 and 10): the
# junk due sent at once every BURST_MS milliseconds.
set -euo pipefail

build=$1
seconds=${2:-60}
junk=${3:-50000}
shift $(($# < 3 ? $# : 3))
bursts=("${@:-1}")
[ $# -gt 0 ] || bursts=(1 10)
simulator=$build/tools/sim/nem-sim
measure=$build/tools/monitor/bench/flood_loss
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

echo "net.core.rmem_max $(cat /proc/sys/net/core/rmem_max), rmem_default" \
    "$(cat /proc/sys/net/core/rmem_default); $(nproc) processors"
"$simulator" --port 0 --slot=3=ds4 --rate=0=1000 --rate=1=1000 --rate=2=1000 --rate=3=1000 \
    >"$work/sim.out" &
for _ in $(seq 100); do
    grep -q listening "$work/sim.out" 2>/dev/null && break
    sleep 0.1
done
port=$(sed -n 's/^nem-sim listening on .*:\([0-9]*\)$/\1/p' "$work/sim.out")
for burst in "${bursts[@]}"; do
    "$measure" "$port" "$junk" "$seconds" "$burst"
done
# No junk, the server stopped for 0.2 s every second: it sends the reports it owes at once after
# each stop (it skips them only when more than 0.25 s behind).
sim_pid=$(jobs -p | head -1)
"$measure" "$port" 0 "$seconds" >"$work/stalls.out" &
measure_pid=$!
sleep 3
while kill -0 $measure_pid 2>/dev/null; do
    kill -STOP "$sim_pid"
    sleep 0.2
    kill -CONT "$sim_pid"
    sleep 0.8
done
echo "server stopped for 0.2 s every second:"
cat "$work/stalls.out"
"$build/client/bench/bench_client" --benchmark_filter=Crc
