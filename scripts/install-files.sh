#!/usr/bin/env bash
# Installs built Orvelle files for the current user (HOME): the VST3 plug-in into
# ~/.vst3, the LV2 plug-in into ~/.lv2 and the user manual, "Orvelle Manual.pdf", into
# Orvelle's data folder, where the about page's "view manual.." button opens it.
#
#   install-files.sh ARTEFACTS_FOLDER MANUAL_PDF
#
# ARTEFACTS_FOLDER is a build's Orvelle_artefacts/<build type> folder; MANUAL_PDF the
# manual that the build typeset (target orvelle_manual). scripts/install.sh builds both
# and then runs this.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 ARTEFACTS_FOLDER MANUAL_PDF" >&2
    exit 2
fi

artefacts="$1"
manual="$2"

for item in "$artefacts/VST3/Orvelle.vst3" "$artefacts/LV2/Orvelle.lv2"; do
    if [ ! -d "$item" ]; then
        echo "$0: $item is missing: build the plug-in first" >&2
        exit 1
    fi
done
if [ ! -f "$manual" ]; then
    echo "$0: $manual is missing: build the target orvelle_manual first" >&2
    exit 1
fi

# The user's application data folder as the plug-in finds it (JUCE on Linux): the
# folder that a line XDG_CONFIG_HOME=... in ~/.config/user-dirs.dirs names, when it
# exists, else ~/.config.
config_folder() {
    local dirs="$HOME/.config/user-dirs.dirs"
    if [ -f "$dirs" ]; then
        local line value
        line="$(grep -m 1 -E '^[[:space:]]*XDG_CONFIG_HOME' "$dirs" || true)"
        if [ -n "$line" ]; then
            value="${line#*=}"
            value="$(printf '%s' "$value" | sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' \
                                                 -e 's/^"\(.*\)"$/\1/' -e "s/^'\(.*\)'\$/\1/")"
            value="${value//\$HOME/$HOME}"
            if [ -d "$value" ]; then
                printf '%s\n' "$value"
                return
            fi
        fi
    fi
    printf '%s\n' "$HOME/.config"
}

# Maker's folder, then the plug-in's bundle identifier (CMakeLists.txt).
data_folder="$(config_folder)/Dunmere/com.dunmere.orvelle"

mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$data_folder"
rm -rf "$HOME/.vst3/Orvelle.vst3" "$HOME/.lv2/Orvelle.lv2"
cp -r "$artefacts/VST3/Orvelle.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/Orvelle.lv2" "$HOME/.lv2/"
cp "$manual" "$data_folder/Orvelle Manual.pdf.partial"
mv -f "$data_folder/Orvelle Manual.pdf.partial" "$data_folder/Orvelle Manual.pdf"

echo "Installed VST3:   $HOME/.vst3/Orvelle.vst3"
echo "Installed LV2:    $HOME/.lv2/Orvelle.lv2"
echo "Installed manual: $data_folder/Orvelle Manual.pdf"
