#!/usr/bin/env bash
# Installs the Debian packages Orvelle builds with, only those that are missing.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git
    juce-modules-source
    libfftw3-dev libboost-dev libexpat1-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    xvfb xauth locales openbox
    groff poppler-utils
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxi-dev libxcomposite-dev
    libfreetype-dev libfontconfig1-dev libasound2-dev libgl-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
