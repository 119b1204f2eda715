#!/usr/bin/env bash
# Installs the dependencies, builds Orvelle in Release and installs it for the current
# user: VST3 into ~/.vst3, LV2 into ~/.lv2, the user manual into Orvelle's data folder
# (scripts/install-files.sh); prints where the Standalone app is.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"

"$root/scripts/install-deps.sh"

# The LV2 build step instantiates the plug-in, which writes its settings and Init
# preset below HOME: keep the build away from the user's own files.
build_home="$(mktemp -d)"
trap 'rm -rf "$build_home"' EXIT

HOME="$build_home" cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DORVELLE_BUILD_TESTS=OFF -DORVELLE_BUILD_BENCH=OFF
HOME="$build_home" cmake --build "$build" --parallel "$(nproc)" \
    --target Orvelle_VST3 Orvelle_LV2 Orvelle_Standalone orvelle_manual

artefacts="$build/Orvelle_artefacts/Release"
"$root/scripts/install-files.sh" "$artefacts" "$build/Orvelle Manual.pdf"

echo "Standalone app: $artefacts/Standalone/Orvelle"
