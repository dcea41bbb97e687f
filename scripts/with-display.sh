#!/bin/bash
# Runs a command on a private Xvfb display with openbox as window manager, then stops
# both. Usage: scripts/with-display.sh [--no-window-manager] COMMAND [ARGS...]
# --no-window-manager: Xvfb alone, so that windows map as the program asks (start-up
# measurements see the map on the root window).
set -euo pipefail

window_manager=yes
if [ "${1:-}" = "--no-window-manager" ]; then
  window_manager=no
  shift
fi

display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

export DISPLAY="$display" GDK_BACKEND=x11 NO_AT_BRIDGE=1
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
if [ "$window_manager" = yes ]; then
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  sleep 0.3
fi

"$@"
