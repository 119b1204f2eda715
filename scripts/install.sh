#!/usr/bin/env bash
# Installs the dependencies, builds Orvelle in Release and installs the plug-in:
# VST3 into ~/.vst3, LV2 into ~/.lv2; prints where the Standalone app is.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"

"$root/scripts/install-deps.sh"

user_home="$HOME"
# The LV2 build step instantiates the plug-in, which writes its settings and Init
# preset below HOME: keep the build away from the user's own files.
build_home="$(mktemp -d)"
trap 'rm -rf "$build_home"' EXIT

HOME="$build_home" cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DORVELLE_BUILD_TESTS=OFF -DORVELLE_BUILD_BENCH=OFF
HOME="$build_home" cmake --build "$build" --parallel "$(nproc)" \
    --target Orvelle_VST3 Orvelle_LV2 Orvelle_Standalone

artefacts="$build/Orvelle_artefacts/Release"
mkdir -p "$user_home/.vst3" "$user_home/.lv2"
rm -rf "$user_home/.vst3/Orvelle.vst3" "$user_home/.lv2/Orvelle.lv2"
cp -r "$artefacts/VST3/Orvelle.vst3" "$user_home/.vst3/"
cp -r "$artefacts/LV2/Orvelle.lv2" "$user_home/.lv2/"

echo "Installed VST3: $user_home/.vst3/Orvelle.vst3"
echo "Installed LV2:  $user_home/.lv2/Orvelle.lv2"
echo "Standalone app: $artefacts/Standalone/Orvelle"
