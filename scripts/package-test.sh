#!/usr/bin/env bash
# Builds the Debian package in a release tree, checks it with lintian (errors fail; warnings are
# printed and listed in the README with why each is accepted), installs it with apt, runs the
# installed programs, then purges it and checks that every path it installed is gone again.
set -euo pipefail
cd "$(dirname "$0")/.."

package=nem-controller-test
version=$(sed -n 's/^project(NemControllerTest VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
export DEBIAN_FRONTEND=noninteractive

echo "== Package: build"
cmake --preset package
cmake --build --preset package -j "$(nproc)"
rm -f build/package/"$package"_*.deb
cmake --build build/package --target package
deb=$(realpath build/package/"$package"_"$version"_*.deb)
echo "$deb"

echo "== Package: lintian"
lintian --fail-on error --display-level '>=warning' "$deb"

echo "== Package: install"
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    apt-get purge -y -q "$package"
fi
apt-get install -y -q --no-install-recommends "$deb"

workdir=$(mktemp -d)
simulator_pid=""
cleanup() {
    if [[ -n "$simulator_pid" ]]; then
        kill -TERM "$simulator_pid" 2>/dev/null || true
        wait "$simulator_pid" 2>/dev/null || true
    fi
    rm -rf "$workdir"
}
trap cleanup EXIT

# What the package put on the machine, and which of it are directories.
dpkg-query -L "$package" > "$workdir/paths"
while read -r path; do
    [[ -d "$path" && ! -L "$path" ]] && echo "$path"
done < "$workdir/paths" > "$workdir/directories"

echo "== Package: the installed programs"
for program in varnel nem-sim; do
    [[ "$(command -v "$program")" == "/usr/bin/$program" ]] ||
        { echo "$program is not installed in /usr/bin"; exit 1; }
    [[ -f "/usr/share/man/man1/$program.1.gz" ]] ||
        { echo "no manual page for $program"; exit 1; }
done
# Every program prints the project's version.
check_version() {
    local shown
    shown=$(QT_QPA_PLATFORM=offscreen "$1" --version)
    [[ "$shown" == "$1 $version" ]] || { echo "$1 --version printed '$shown'"; exit 1; }
    echo "$shown"
}
check_version varnel
check_version nem-sim
nem-sim --help > /dev/null
desktop-file-validate /usr/share/applications/varnel.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.ostrand.varnel.metainfo.xml

if [[ -x /usr/bin/nem-monitor ]]; then
    [[ -f /usr/share/man/man1/nem-monitor.1.gz ]] || { echo "no manual page for nem-monitor"; exit 1; }
    check_version nem-monitor
    # The installed simulator on a free port, which it prints on its first line.
    nem-sim --port 0 > "$workdir/nem-sim.out" &
    simulator_pid=$!
    port=""
    for _ in $(seq 100); do
        port=$(sed -n '1s/^nem-sim listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$workdir/nem-sim.out")
        [[ -n "$port" ]] && break
        sleep 0.1
    done
    [[ -n "$port" ]] || { echo "the installed nem-sim did not start"; exit 1; }
    nem-monitor --check --server "127.0.0.1:$port"
    kill -TERM "$simulator_pid"
    wait "$simulator_pid"
    simulator_pid=""
else
    echo "nem-monitor is not in the package; its check is skipped"
fi

dissector=$(dpkg-query -L "$package" | grep '/wireshark/plugins/nem\.lua$' || true)
if [[ -n "$dissector" ]] && command -v tshark > /dev/null; then
    # Wireshark finds the dissector in its system folder by itself.
    # The whole list first: grep -q would leave tshark writing into a closed pipe.
    tshark -G protocols 2>/dev/null | cut -f3 > "$workdir/protocols"
    grep -qx nem "$workdir/protocols" || { echo "tshark does not load $dissector"; exit 1; }
    echo "tshark loads $dissector"
fi

echo "== Package: purge"
apt-get purge -y -q "$package"
left=0
while read -r path; do
    if grep -qxF "$path" "$workdir/directories"; then
        # A directory may stay while another package owns it or still keeps files in it.
        if [[ -d "$path" ]] && [[ -z "$(ls -A "$path")" ]] && ! dpkg-query -S "$path" > /dev/null 2>&1; then
            echo "left behind: empty directory $path"
            left=1
        fi
    elif [[ -e "$path" || -L "$path" ]]; then
        echo "left behind: $path"
        left=1
    fi
done < "$workdir/paths"
((left == 0)) || exit 1
echo "The package installs, runs and purges cleanly."
