#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12 (run as root). Does nothing when
# everything is already there.
set -euo pipefail

packages=(
    g++ cmake ninja-build git python3
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libboost1.81-dev libboost-system1.81-dev
    libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
    libcli11-dev
    clang libclang-rt-14-dev
    nlohmann-json3-dev
    xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core iproute2 procps tmux
    help2man desktop-file-utils appstream lintian dpkg-dev file
    libpcap-dev tshark
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64 unzip
    chromium chromium-driver python3-selenium
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # tshark asks whether non-root users may capture; they need not.
    echo "wireshark-common wireshark-common/install-setuid boolean false" | debconf-set-selections
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
