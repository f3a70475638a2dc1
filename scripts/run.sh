#!/usr/bin/env bash
# Builds and runs the program, started against 127.0.0.1:26760 with every slot's data requested.
# When nothing listens there the project's NEM server simulator is started first, and stopped
# again when the window closes. Arguments are passed on to the program (see varnel --help).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release

simulator_pid=""
stop_simulator() {
    if [[ -n "$simulator_pid" ]]; then
        kill -TERM "$simulator_pid" 2>/dev/null || true
        wait "$simulator_pid" 2>/dev/null || true
    fi
}
trap stop_simulator EXIT

if [[ -z "$(ss -Hlun 'sport = :26760' 2>/dev/null)" ]]; then
    # Slot 3 is free by default; given a controller, all four slots are live.
    build/release/tools/sim/nem-sim --slot 3=ds4 &
    simulator_pid=$!
    echo "Started the NEM simulator on 127.0.0.1:26760 (pid $simulator_pid)"
else
    echo "Something already listens on UDP port 26760; using it as the server"
fi

build/release/app/varnel --server 127.0.0.1:26760 --start --data 1,2,3,4 "$@"
