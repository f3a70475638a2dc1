#!/usr/bin/env bash
# Arrival-to-screen latency of the window under Xvfb, with the simulator's four live slots: the
# yardstick first (zlib's CRC-32 of 100 bytes, bench_client), then latency_probe's figures per
# slot, with the program's CPU and context switches over the same time, and the yardstick again.
# Given a second probe (another build's), the two take turns against the same X server and
# simulator, ROUNDS times, so that before and after are measured side by side.
#
#   varnel-latency.sh BENCH_LATENCY NEM_SIM BENCH_CLIENT [SECONDS [ROUNDS OTHER_BENCH_LATENCY]]
set -euo pipefail

probe=$1
simulator=$2
bench_client=$3
seconds=${4:-20}
rounds=${5:-1}
other=${6:-}

source "$(dirname "${BASH_SOURCE[0]}")/../tests/xvfb-session.sh"
"$bench_client" --benchmark_filter='Crc32Zlib$' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E 'Crc32Zlib_(median|mean)'
start_xvfb
try_simulator "$simulator" 0 || fail "the simulator did not start"
for ((round = 1; round <= rounds; ++round)); do
    for each in "$probe" ${other:+"$other"}; do
        [[ -n $other ]] && echo "== $each, round $round"
        "$each" "$port" "$seconds"
    done
done
"$bench_client" --benchmark_filter='Crc32Zlib$' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E 'Crc32Zlib_median'
