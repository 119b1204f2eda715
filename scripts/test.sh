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

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$jobs"

run_ctest=(ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900)
if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "${run_ctest[@]}"
else
    "${run_ctest[@]}"
fi
