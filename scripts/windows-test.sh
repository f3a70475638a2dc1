#!/usr/bin/env bash
# The Windows programs: builds the `windows` preset (mingw-w64), runs the libraries' tests under
# Wine, then checks servers across the two systems on loopback: the Windows nem-monitor against
# the Linux nem-sim, as it comes and with a fault, the Linux nem-monitor against the Windows
# nem-sim, and the Windows nem-monitor's browser view read from Linux. The Linux programs come
# from the debug-asan build (built first by scripts/test.sh).
# Prints how long the build and the tests took, beside the yardstick of the benchmarks' build
# when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

linux=build/debug-asan/tools
windows=build/windows/tools
for program in "$linux/sim/nem-sim" "$linux/monitor/nem-monitor"; do
    [[ -x "$program" ]] || { echo "$program is missing: build the debug-asan preset first" >&2; exit 1; }
done

workdir=$(mktemp -d)
# A Wine prefix of this run's own, made once below; Wine's debug chatter off.
export WINEPREFIX="$workdir/wine" WINEDEBUG=-all
servers=()
cleanup() {
    for pid in "${servers[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    wineserver -k 2>/dev/null || true
    rm -rf "$workdir"
}
trap cleanup EXIT

started=$(date +%s)
echo "== Windows: build (mingw-w64)"
cmake --preset windows
cmake --build --preset windows -j "$(nproc)"
built=$(date +%s)

echo "== Windows: one kind of thread in Asio"
# Asio picks the threads of its io_context by what was included before it; objects that disagree
# link into programs that join a thread as the other kind and free an io_context under its running
# timer thread (cmake/WindowsDependencies.cmake). Every object must use winpthreads.
mixed=$(find build/windows -name '*.obj' -print0 | xargs -0 x86_64-w64-mingw32-nm -A -C 2> /dev/null |
    grep 'asio::detail::win_thread' | cut -d: -f1 | sort -u || true)
[[ -z $mixed ]] || { echo "built with Asio's Windows threads:" $mixed >&2; exit 1; }

echo "== Windows: the libraries' tests under Wine"
wineboot -i > /dev/null 2>&1
ctest --preset windows
tested=$(date +%s)

echo "== Windows: --version"
version=$(sed -n 's/^project(NemControllerTest VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
for program in nem-monitor nem-sim; do
    line=$(wine "$windows/${program#nem-}/$program.exe" --version | tr -d '\r')
    echo "$line"
    [[ "$line" == "$program $version" ]] || { echo "expected '$program $version'" >&2; exit 1; }
done

echo "== Windows: the ZIP"
cmake --build --preset windows --target package
zip="build/windows/nem-tools-$version-windows-x86_64.zip"
# Listed once: grep -q ending a pipe early would make unzip fail on the closed pipe.
listing=$(unzip -l "$zip")
echo "$listing"
for member in nem-monitor.exe nem-sim.exe README.txt protocol.md LICENSE.txt licenses/Boost.txt \
    licenses/CLI11.txt licenses/nlohmann-json.txt licenses/mingw-w64-runtime-and-winpthreads.txt \
    licenses/gcc-runtime-libstdc++-libgcc.txt; do
    grep -q "/$member\$" <<< "$listing" || { echo "$zip lacks $member" >&2; exit 1; }
done

# Starts a server in the background and waits until it says it listens.
start_server() {
    local log=$1
    shift
    "$@" > "$log" 2>&1 &
    servers+=("$!")
    for _ in $(seq 1 300); do
        grep -q 'listening on' "$log" && return 0
        sleep 0.1
    done
    echo "the server did not start: $*" >&2
    cat "$log" >&2
    exit 1
}

# The check rows' verdicts of a JSON check run, "name verdict" per line, in catalogue order.
verdicts() {
    tr -d '\r' < "$1" | python3 -c '
import json, sys
for line in sys.stdin:
    row = json.loads(line)
    if row["type"] == "check":
        print(row["name"], row["verdict"])'
}

# Ports of this run: other servers may be listening on the usual one.
port=$((27000 + RANDOM % 900))

echo "== Windows nem-monitor --check against the Linux nem-sim"
start_server "$workdir/sim-clean.log" "$linux/sim/nem-sim" --port "$port"
wine "$windows/monitor/nem-monitor.exe" --check --server "127.0.0.1:$port"

echo "== Windows nem-monitor --check against the Linux nem-sim with a fault: fails, JUnit written"
faulty=$((port + 1))
start_server "$workdir/sim-fault.log" "$linux/sim/nem-sim" --port "$faulty" \
    --fault drop=0.02@0 --seed 7
status=0
wine "$windows/monitor/nem-monitor.exe" --check --server "127.0.0.1:$faulty" --json \
    --junit "$workdir/junit.xml" > "$workdir/windows.json" || status=$?
[[ $status -eq 1 ]] || { echo "expected exit status 1, got $status" >&2; exit 1; }
grep -q '<failure' "$workdir/junit.xml" || { echo "no failure in the JUnit file" >&2; exit 1; }
# The same rows judged by the Linux nem-monitor against the same server give the same verdicts.
"$linux/monitor/nem-monitor" --check --server "127.0.0.1:$faulty" --json \
    > "$workdir/linux.json" || true
# Failing or not is compared: on a loaded machine the arrival jitter of either run may warn.
paste <(verdicts "$workdir/linux.json") <(verdicts "$workdir/windows.json") |
    awk '{ printf "%-32s Linux %-8s Windows %s\n", $1, $2, $4 }'
failed() { verdicts "$1" | awk '$2 == "fail" { print $1 }'; }
if ! diff <(failed "$workdir/linux.json") <(failed "$workdir/windows.json"); then
    echo "the Windows and the Linux nem-monitor fail different checks" >&2
    exit 1
fi

echo "== Linux nem-monitor --check against the Windows nem-sim under Wine"
simulated=$((port + 2))
start_server "$workdir/sim-windows.log" wine "$windows/sim/nem-sim.exe" --port "$simulated"
# Under Wine the simulator's timers and sockets are served by wineserver, which on a busy machine
# can hold a reply or a report back for a second: a timing check (renewal, silence) then fails
# for Wine's sake. A fault of the Windows build fails every attempt; a stall of Wine's, one.
attempts=3
for attempt in $(seq 1 "$attempts"); do
    if "$linux/monitor/nem-monitor" --check --server "127.0.0.1:$simulated"; then
        break
    fi
    if ((attempt == attempts)); then
        echo "the Linux nem-monitor failed the Windows nem-sim $attempts times in a row" >&2
        exit 1
    fi
    echo "attempt $attempt of $attempts failed; checking again (Wine may have stalled)"
done

echo "== Windows nem-monitor --web against the Linux nem-sim: page and stream fetched from Linux"
python3 tools/monitor/web/tests/web-wine-test.py "$windows/monitor/nem-monitor.exe" \
    "$linux/sim/nem-sim"

finished=$(date +%s)
yardstick=""
bench_client=build/package/client/bench/bench_client # built by the benchmarks stage
if [[ -x $bench_client ]]; then
    yardstick=$("$bench_client" --benchmark_filter='^Crc32Zlib$' \
        --benchmark_format=csv 2> /dev/null | awk -F, '/Crc32Zlib/ { printf "%.0f ns", $4 }')
fi
echo "Windows stage: build $((built - started)) s, tests $((tested - built)) s," \
    "cross checks $((finished - tested)) s; load average $(cut -d' ' -f1-3 /proc/loadavg)" \
    "${yardstick:+; yardstick Crc32Zlib $yardstick CPU}"
