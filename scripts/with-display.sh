#!/bin/bash
# Runs a command on private Xvfb displays with openbox as window manager, then stops them.
# Usage: scripts/with-display.sh [--no-window-manager] [--displays N] COMMAND [ARGS...]
# --no-window-manager: Xvfb alone, so that windows map as the program asks (start-up
# measurements see the map on the root window).
# --displays N: N displays (default 1). $DISPLAY names the first, $DRAVIK_DISPLAYS all of
# them; each test that shows windows holds one while it runs (tests/e2e/displayslot.h), so
# N such tests can run at once.
set -euo pipefail

window_manager=yes
count=1
while [ $# -gt 0 ]; do
  case "$1" in
    --no-window-manager) window_manager=no; shift ;;
    --displays) count=$2; shift 2 ;;
    *) break ;;
  esac
done
[[ "$count" =~ ^[1-9]$ ]] || { echo "with-display.sh: --displays takes 1 to 9" >&2; exit 2; }

pids=()
cleanup() {
  [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

displays=()
n=90
while [ ${#displays[@]} -lt "$count" ]; do
  [ $n -le 140 ] || { echo "no free X display number" >&2; exit 1; }
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    displays+=(":$n")
  fi
  n=$((n + 1))
done

export GDK_BACKEND=x11 NO_AT_BRIDGE=1
for display in "${displays[@]}"; do
  for _ in $(seq 1 100); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
  if [ "$window_manager" = yes ]; then
    DISPLAY=$display openbox >/dev/null 2>&1 &
    pids+=($!)
  fi
done
[ "$window_manager" = yes ] && sleep 0.3

export DISPLAY=${displays[0]} DRAVIK_DISPLAYS="${displays[*]}"
"$@"
