#!/bin/bash
# Runs the GUI program's benchmarks and prints their figures (nothing is asserted):
#   1. start-up time, resident memory and idle CPU of dravik beside a minimal wxWidgets
#      program, on a private Xvfb with no window manager (so that the window's mapping is
#      seen directly on the root window);
#   2. chat latency between two dravik programs, on the same Xvfb with openbox running.
# Every program runs inside private network namespaces. Needs root, Xvfb and openbox.
#
#   bench/gui_bench.sh [BUILD_DIR]      (default: build; BUILD_DIR must hold gui_bench)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bench=$(find "$build" -name gui_bench -type f -perm -u+x | head -1)
[ -n "$bench" ] || { echo "gui_bench not built in $build" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces)" >&2; exit 1; }

display=""
for n in $(seq 160 199); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY="$display" GDK_BACKEND=x11 NO_AT_BRIDGE=1
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

echo "dravik GUI benchmarks on $(nproc) cores, $(uname -r), display $display"
"$bench" startup "${STARTUP_RUNS:-10}"

openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 0.5
"$bench" latency "${LATENCY_MESSAGES:-20}"
