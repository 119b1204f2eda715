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
#
# Each file is copied next to its target first and takes the target's place only once
# the copy is complete: a copy that fails leaves the installed plug-in as it was and no
# half-copied bundle behind. A run stopped by a signal (TERM, HUP, INT) leaves the
# installed bundle or the new one in place, never neither, and then ends by that
# signal (status 128 + its number in a shell); a run killed outright (KILL, a power cut) between moving the
# installed bundle aside and putting the new one in place leaves it aside, and the
# next run puts it back first. Runs started at the same time take turns (see
# lock_folders).
#
# The exit status says whether the new files are in place: 0 when they are, even if an
# old copy could not be removed completely (a folder in it that the user may not
# change), which a warning on standard error then names. What cannot be removed is
# moved out of the way (".Orvelle.vst3.trash.XXXXXX" next to the bundle) and tried
# again by the next run: leftovers of earlier runs never block an install.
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

# Paths are read here the way the plug-in reads them (JUCE 7 on Linux, juce::File's
# constructor): "." and ".." segments are dropped as text, repeated slashes collapse,
# "~" and "~/..." start at the home folder, "~name/..." at that user's home, any other
# relative path at the current folder, and trailing slashes go.
juce_path() {
    local p="$1"
    if [ -z "$p" ]; then
        printf '\n'
        return
    fi

    if [[ $p == *./* ]]; then
        local -a segments=()
        local rest="$p"
        while [[ $rest == */* ]]; do
            segments+=("${rest%%/*}")
            rest="${rest#*/}"
        done
        segments+=("$rest")

        local i=1 changed=0
        while ((i < ${#segments[@]})); do
            if [[ ${segments[i]} == ".." && ${segments[i - 1]} != ".." ]]; then
                segments=("${segments[@]:0:i-1}" "${segments[@]:i+1}")
                changed=1
                i=$((i >= 2 ? i - 2 : 0))
            elif [[ ${segments[i]} == "." ]]; then
                segments=("${segments[@]:0:i}" "${segments[@]:i+1}")
                changed=1
                i=$((i - 1))
            fi
            i=$((i + 1))
        done

        if ((changed)); then
            p="$(IFS=/; printf '%s' "${segments[*]}")"
        fi
    fi

    # A leading "//" followed by a name is kept (a network path), as JUCE does.
    local network=0
    if [[ $p == //* && ${p#//} != /* ]]; then
        network=1
        p="${p#//}"
    fi
    while [[ $p == *//* ]]; do
        p="${p//\/\//\/}"
    done
    if ((network)); then
        p="//$p"
    fi

    if [[ $p == "~" || $p == "~/"* ]]; then
        p="$home${p:1}"
    elif [[ $p == "~"* ]]; then
        local user="${p:1}" user_home=""
        user="${user%%/*}"
        # getent also takes a number as a user id; a name is looked up only by name.
        if [[ -n $user && $user != *[!0-9]* ]]; then
            user_home=""
        else
            user_home="$(getent passwd -- "$user" 2>/dev/null | cut -d: -f6 || true)"
        fi
        if [ -n "$user_home" ]; then
            local after=""
            [[ $p == */* ]] && after="${p#*/}"
            p="${user_home%/}/$after"
        fi
    elif [[ $p != /* ]]; then
        juce_path "$(pwd -P)/$p"
        return
    fi

    while [[ $p == */ && $p != / ]]; do
        p="${p%/}"
    done
    printf '%s\n' "$p"
}

# The user's application data folder as the plug-in finds it (JUCE 7 on Linux): the
# first line of ~/.config/user-dirs.dirs that starts with XDG_CONFIG_HOME (after
# leading white space) and names an existing folder, else ~/.config. From each such
# line every "$HOME" is replaced by the home folder, the text after the first "=" is
# taken, trimmed of white space, and a leading quote and then a trailing quote (either
# kind) are removed. Every step is literal: no shell expansion of any kind.
config_folder() {
    local dirs="$home/.config/user-dirs.dirs"
    if [ -f "$dirs" ]; then
        local LC_ALL=C
        local ws=$' \t\n\v\f\r'
        local line value folder first=1
        # Lines end at "\n", "\r\n" or "\r"; the file may start with a UTF-8 mark.
        while IFS= read -r line || [ -n "$line" ]; do
            if ((first)); then
                line="${line#$'\xef\xbb\xbf'}"
                first=0
            fi
            line="${line#"${line%%[!$ws]*}"}"
            [[ $line == XDG_CONFIG_HOME* ]] || continue
            line="${line//'$HOME'/"$home"}"
            [[ $line == *=* ]] || continue
            value="${line#*=}"
            value="${value#"${value%%[!$ws]*}"}"
            value="${value%"${value##*[!$ws]}"}"
            if [[ $value == [\"\']* ]]; then
                value="${value:1}"
                if [[ $value == *[\"\'] ]]; then
                    value="${value%?}"
                fi
            fi
            folder="$(juce_path "$value")"
            if [ -n "$folder" ] && [ -d "$folder" ]; then
                printf '%s\n' "$folder"
                return
            fi
        done < <(tr '\r' '\n' < "$dirs")
    fi
    printf '%s\n' "$home/.config"
}

exists() {
    [ -e "$1" ] || [ -L "$1" ]
}

# What a run that ends early must tidy up: the partial copy, and the installed bundle
# that was moved aside to make room for the new one. moved_aside is set before the
# move, so a run stopped right after the move still knows where the installed bundle
# went; tidy_up then looks at what is where: with the new bundle not yet in place the
# installed one goes back, with it in place the installed one goes. A signal is
# handled between two commands (after the command running when it came has ended), so
# it ends the run through tidy_up, which itself runs to its end and then ends the run
# by that signal, so that whoever started the run (a shell interrupted as well) knows.
# The traps are set below, once every function that tidy_up calls is defined.
staging="" replacing="" moved_aside="" moved_aside_trash="" stopped_by=""
tidy_up() {
    trap '' HUP INT TERM
    if [ -n "$staging" ]; then
        rm -rf -- "$staging" || true
    fi
    if [ -n "$moved_aside" ] && exists "$moved_aside"; then
        if ! exists "$replacing"; then
            mv -T -- "$moved_aside" "$replacing" || true
        else
            discard "$moved_aside" "$moved_aside_trash" || true
        fi
    fi
    unlock_folders
    if [ -n "$stopped_by" ]; then
        trap - EXIT "$stopped_by"
        kill -s "$stopped_by" "$$"
    fi
}

# Runs for the same folders take turns: a run locks each folder it changes, before its
# first change and until it ends, so whatever it finds there that looks like a copy in
# progress is what a run that has ended left. The lock is a lock file in the folder
# (flock(1), which waits for it), so it belongs to the folder, not to a path: runs
# whose HOME is spelt differently, or whose data folders coincide, take turns as well.
# The folders are locked in one order (by device and inode number), a folder reached
# by two paths once, so two runs never wait for each other in a circle. The lock file
# goes at the end of the run while the lock is still held; a run that then gets the
# lock on the removed file opens and locks the file now at that path instead.
#
# lock_file and lock_fd name the lock file being locked and the run's open file on it,
# from before the file is opened (and perhaps created) until its lock is held and it is
# in locked_files, so that a run stopped in between knows what it may have to remove.
lock_name=".Orvelle.install.lock"
locked_files=() lock_file="" lock_fd=""
lock_folders() {
    local LC_ALL=C
    local -a folders=("$@") keys=() order=()
    local -A folder_of=()
    local key folder lock i j
    mapfile -t keys < <(stat -L -c '%d:%i' -- "$@")
    if [ "${#keys[@]}" -ne $# ]; then
        echo "$0: could not lock the folders to install into: nothing was installed" >&2
        return 1
    fi
    for i in "${!keys[@]}"; do
        key="${keys[i]}"
        [ -z "${folder_of[$key]:-}" ] || continue
        folder_of[$key]="${folders[i]}"
        # Sorted as it goes (a handful of folders).
        j=${#order[@]}
        while ((j > 0)) && [[ ${order[j - 1]} > $key ]]; do
            order[j]="${order[j - 1]}"
            j=$((j - 1))
        done
        order[j]="$key"
    done

    for key in "${order[@]}"; do
        folder="${folder_of[$key]}"
        lock="$folder/$lock_name"
        lock_file="$lock"
        while :; do
            if ! exec {lock_fd}<>"$lock" || ! wait_for_lock "$lock_fd"; then
                echo "$0: could not lock $folder: nothing was installed" >&2
                return 1
            fi
            [ "/dev/fd/$lock_fd" -ef "$lock" ] && break
            exec {lock_fd}<&-
            lock_fd=""
        done
        locked_files+=("$lock")
        lock_file="" lock_fd=""
    done
}

# Waits for the lock on the open file fd. flock waits in the background and the run in
# wait, which a signal interrupts: a run stopped while another run holds the lock ends
# at once, not once the other run has let go.
wait_for_lock() {
    local status=0
    flock -x "$1" &
    wait "$!" || status=$?
    return "$status"
}

# Removes the lock files; the locks themselves go with the run (its open files). A run
# stopped while locking ends its wait for a lock, and removes the file it was locking
# only if it holds that file's lock after all: else the file is another run's, which
# holds it or removes it at its end.
unlock_folders() {
    local waiter
    for waiter in $(jobs -pr); do
        kill "$waiter" 2>/dev/null || true
    done
    if [ -n "$lock_fd" ] && flock -n "$lock_fd" 2>/dev/null && [ "/dev/fd/$lock_fd" -ef "$lock_file" ]; then
        locked_files+=("$lock_file")
    fi
    lock_file="" lock_fd=""
    if [ "${#locked_files[@]}" -gt 0 ]; then
        rm -f -- "${locked_files[@]}" || true
    fi
    locked_files=()
}

# Removes path, a copy that is no longer needed, if it exists. What cannot be removed
# completely is renamed to trash_name.XXXXXX for a later run to try again; if it cannot
# even be renamed it stays where it is. Either way a warning names it and the run goes
# on.
discard() {
    local path="$1" trash_name="$2" trash
    exists "$path" || return 0
    rm -rf -- "$path" || true
    exists "$path" || return 0

    if [[ $path == "$trash_name".* ]]; then
        echo "$0: warning: could not remove $path completely: remove it by hand" >&2
        return 0
    fi
    trash="$(mktemp -u -- "$trash_name.XXXXXX")"
    if mv -T -- "$path" "$trash"; then
        echo "$0: warning: could not remove $path completely; what is left of it is now $trash: remove it by hand" >&2
    else
        echo "$0: warning: could not remove $path completely: remove it by hand" >&2
    fi
}

# Puts a copy of the bundle source in the place of target (a folder). Fails, leaving
# target as it was, when the copy cannot take its place.
install_bundle() {
    local source="$1" target="$2"
    local folder name staged old trash_name leftover
    folder="$(dirname -- "$target")"
    name="$(basename -- "$target")"
    staged="$folder/.$name.partial"
    old="$folder/.$name.old"
    trash_name="$folder/.$name.trash"

    # The installed bundle, moved aside by a run that was killed before the new one
    # took its place, goes back first.
    for leftover in "$old" "$old".*; do
        if ! exists "$target" && exists "$leftover"; then
            mv -T -- "$leftover" "$target" || true
        fi
    done

    # Partial copies, and old copies that earlier runs could not remove.
    for leftover in "$staged" "$staged".* "$old" "$old".* "$trash_name".*; do
        discard "$leftover" "$trash_name"
    done
    # A leftover that could be neither removed nor renamed keeps its name: this run
    # takes others.
    if exists "$staged"; then
        staged="$(mktemp -u -- "$staged.XXXXXX")"
    fi
    if exists "$old"; then
        old="$(mktemp -u -- "$old.XXXXXX")"
    fi

    staging="$staged"
    # -T: the copy is the folder staged itself, never a folder inside it.
    if ! cp -R -T -- "$source" "$staged"; then
        echo "$0: could not copy $source: $target is left as it was" >&2
        return 1
    fi

    replacing="$target"
    if exists "$target"; then
        moved_aside="$old" moved_aside_trash="$trash_name"
        if ! mv -T -- "$target" "$old"; then
            echo "$0: could not move $target aside: it is left as it was" >&2
            return 1
        fi
    fi
    mv -T -- "$staged" "$target"
    staging="" replacing="" moved_aside=""
    discard "$old" "$trash_name"
}

trap tidy_up EXIT
trap 'stopped_by=HUP; exit 129' HUP
trap 'stopped_by=INT; exit 130' INT
trap 'stopped_by=TERM; exit 143' TERM

home="$HOME"
home="$(juce_path "$HOME")"

# Maker's folder, then the plug-in's bundle identifier (CMakeLists.txt).
config="$(config_folder)"
data_folder="${config%/}/Dunmere/com.dunmere.orvelle"

mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$data_folder"
lock_folders "$HOME/.vst3" "$HOME/.lv2" "$data_folder"
install_bundle "$artefacts/VST3/Orvelle.vst3" "$HOME/.vst3/Orvelle.vst3"
install_bundle "$artefacts/LV2/Orvelle.lv2" "$HOME/.lv2/Orvelle.lv2"

staging="$data_folder/Orvelle Manual.pdf.partial"
cp -- "$manual" "$staging"
mv -f -- "$staging" "$data_folder/Orvelle Manual.pdf"
staging=""

echo "Installed VST3:   $HOME/.vst3/Orvelle.vst3"
echo "Installed LV2:    $HOME/.lv2/Orvelle.lv2"
echo "Installed manual: $data_folder/Orvelle Manual.pdf"
