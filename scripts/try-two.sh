#!/bin/bash
# Try dravik here: starts two copies, alice and bob, each in a private network namespace of
# its own (on a bridge of ours, never the host's network), each with a temporary home
# directory holding a ready dravik.cfg, both on one X display: the current $DISPLAY, or a
# new Xvfb when there is none. Runs until either program exits or Ctrl+C, then removes
# everything it made. Needs root.
#
#   scripts/try-two.sh [BUILD_DIR]      (default: build; BUILD_DIR holds dravik)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
program=$build/dravik
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 1; }
[ -f "$build/resources.xrs" ] || { echo "no resources.xrs beside $program" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces)" >&2; exit 1; }

prefix="zt$$"
homes=$(mktemp -d /tmp/dravik-try-XXXXXX)
pids=()
xvfb_pid=""

cleanup() {
  trap - EXIT INT TERM
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 1 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  "$root/scripts/netns.sh" down "$prefix" || true
  rm -rf "$homes"
  echo "cleaned up"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 100 149); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then DISPLAY=":$n"; break; fi
  done
  [ -n "${DISPLAY:-}" ] || { echo "no free X display number" >&2; exit 1; }
  export DISPLAY
  Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  pids+=("$xvfb_pid")
  for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
  if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & pids+=("$!"); fi
  echo "Started Xvfb on $DISPLAY. To watch it: x11vnc -display $DISPLAY (then a VNC viewer),"
  echo "or take a picture: import -window root -display $DISPLAY shot.png"
fi

"$root/scripts/netns.sh" up "$prefix" 2
subnet=$("$root/scripts/netns.sh" subnet "$prefix")

i=0
for nick in alice bob; do
  i=$((i + 1))
  home="$homes/$nick"
  mkdir -p "$home"
  printf '[Global]\nPort=8989\nNick=%s\n[Status]\nType=1\nDescription=\n[ProtoMonitor]\nOnStartup=0\n' \
    "$nick" >"$home/dravik.cfg"
  ip netns exec "$prefix-$i" env HOME="$home" LANG=C.UTF-8 GDK_BACKEND=x11 NO_AT_BRIDGE=1 \
    GSETTINGS_BACKEND=memory DISPLAY="$DISPLAY" "$program" >"$home/output.log" 2>&1 &
  pids+=("$!")
  echo "$nick: 10.99.$subnet.$i in namespace $prefix-$i, home $home"
  sleep 0.5
done

echo "Both run on $DISPLAY. Close either window, or press Ctrl+C, to stop."
# Ends as soon as either program (the last two entries) exits.
wait -n "${pids[-2]}" "${pids[-1]}" || true
