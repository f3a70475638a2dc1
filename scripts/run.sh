#!/usr/bin/env bash
# Builds and runs the program. When nothing listens on 127.0.0.1:26760 the project's NEM server
# simulator is started there first, and stopped again when the window closes.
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
    build/release/tools/nem-sim &
    simulator_pid=$!
    echo "Started the NEM simulator on 127.0.0.1:26760 (pid $simulator_pid)"
else
    echo "Something already listens on UDP port 26760; using it as the server"
fi

build/release/app/varnel
