#!/bin/bash
# Try dravik here: starts two copies, alice and bob, each in a private network namespace of
# its own (on a bridge of ours, never the host's network), each with a temporary home
# directory holding a ready dravik.cfg, both on one X display: the current $DISPLAY, or a
# new Xvfb when there is none. Runs until either program exits or Ctrl+C, then removes
# everything it made. Needs root.
#
#   scripts/try-two.sh [BUILD_DIR]      (default: build; BUILD_DIR holds dravik)
set -euo pipefail

# shellcheck source=scripts/lib/session.sh
source "$(dirname "$0")/lib/session.sh"
session_init "${1:-$session_root/build}" "zt$$" 2

if [ -z "${DISPLAY:-}" ]; then
  session_start_xvfb
  echo "Started Xvfb on $DISPLAY. To watch it: x11vnc -display $DISPLAY (then a VNC viewer),"
  echo "or take a picture: import -window root -display $DISPLAY shot.png"
fi

for nick in alice bob; do
  session_start "$nick"
  sleep 0.5
done

echo "Both run on $DISPLAY. Close either window, or press Ctrl+C, to stop."
# Ends as soon as either program exits.
wait -n "${session_pids[@]}" || true
