#!/bin/bash
# Runs the GUI program's benchmarks and prints their figures (nothing is asserted):
#   1. start-up time, resident memory and idle CPU of dravik beside a minimal wxWidgets
#      program, on a private Xvfb with no window manager (so that the window's mapping is
#      seen directly on the root window);
#   2. chat latency between two dravik programs, on another private Xvfb with openbox.
# Both displays come from scripts/with-display.sh. Every program runs inside private
# network namespaces. Needs root, Xvfb and openbox.
#
#   bench/gui_bench.sh [BUILD_DIR]      (default: build; BUILD_DIR must hold gui_bench)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bench=$(find "$build" -name gui_bench -type f -perm -u+x | head -1)
[ -n "$bench" ] || { echo "gui_bench not built in $build" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces)" >&2; exit 1; }

echo "dravik GUI benchmarks on $(nproc) cores, $(uname -r)"
"$root/scripts/with-display.sh" --no-window-manager "$bench" startup "${STARTUP_RUNS:-10}"
"$root/scripts/with-display.sh" "$bench" latency "${LATENCY_MESSAGES:-20}"
