#!/usr/bin/env bash
# Installs missing dependencies, builds everything (library, plug-in formats, tests,
# benchmarks) and runs every test through CTest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVELLE_TEST_BUILD_DIR:-$root/build/test}"
jobs="$(nproc)"

"$root/scripts/install-deps.sh"

# Building the LV2 bundle instantiates the plug-in and every test writes settings
# and presets: none of it may touch the real user's files.
test_home="$(mktemp -d)"
trap 'rm -rf "$test_home"' EXIT
export HOME="$test_home"

# Number text must not follow the process locale: give the tests a decimal-comma
# locale to switch to (built into the temporary folder, nothing system-wide).
if command -v localedef >/dev/null 2>&1 && [ -d /usr/share/i18n/locales ]; then
    mkdir -p "$test_home/locale"
    if localedef -i de_DE -f UTF-8 "$test_home/locale/de_DE.UTF-8" >/dev/null 2>&1; then
        export LOCPATH="$test_home/locale"
    fi
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$jobs"

run_tests() {
    if command -v xvfb-run >/dev/null 2>&1; then
        xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    else
        "$@"
    fi
}

run_tests ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900

# The tests that hammer shared state from several threads run once more under
# ThreadSanitizer (their names contain "Concurrent").
tsan_build="${ORVELLE_TSAN_BUILD_DIR:-$root/build/tsan}"
cmake -S "$root" -B "$tsan_build" -DCMAKE_BUILD_TYPE=Release -DORVELLE_TSAN=ON \
    -DORVELLE_BUILD_PLUGIN=OFF -DORVELLE_BUILD_BENCH=OFF
cmake --build "$tsan_build" --parallel "$jobs" --target orvelle_framework_tests orvelle_dsp_tests orvelle_engine_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    run_tests ctest --test-dir "$tsan_build" --output-on-failure --parallel "$jobs" --timeout 900 -R Concurrent

# Closing or rebuilding the editor while a menu, dialog, file chooser or timer is still
# pending must touch no freed memory: those tests (their names contain "Lifetime") run
# once more under AddressSanitizer. Only the library and the editor tests are built.
# Leak checking is off: Xlib, which JUCE loads at run time and unloads at exit, keeps
# allocations of its own that LeakSanitizer reports from the unloaded library.
asan_build="${ORVELLE_ASAN_BUILD_DIR:-$root/build/asan}"
cmake -S "$root" -B "$asan_build" -DCMAKE_BUILD_TYPE=Release -DORVELLE_ASAN=ON \
    -DORVELLE_BUILD_PLUGIN=OFF -DORVELLE_BUILD_BENCH=OFF
cmake --build "$asan_build" --parallel "$jobs" --target orvelle_editor_tests
ASAN_OPTIONS="halt_on_error=1 detect_leaks=0" \
    run_tests ctest --test-dir "$asan_build" --output-on-failure --parallel "$jobs" --timeout 900 -R Lifetime
