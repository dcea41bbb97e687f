#!/bin/bash
# Pictures of the real program for the documentation: docs/screenshots/main-window.png,
# chat.png and settings.png. Starts alice, bob and carol (away, with a description) as
# scripts/try-two.sh does, each in a network namespace of its own, on a private Xvfb with
# openbox; alice and bob exchange a line, and the windows are driven and captured with
# xdotool and ImageMagick's import (both installed with apt-get when missing). Removes
# everything it made at the end. Needs root.
#
#   scripts/screenshots.sh [BUILD_DIR]      (default: build; BUILD_DIR holds dravik)
set -euo pipefail

# shellcheck source=scripts/lib/session.sh
source "$(dirname "$0")/lib/session.sh"
out=$session_root/docs/screenshots
import=/usr/bin/import  # Debian's ImageMagick, not another convert earlier in PATH

install_missing() {
  local p missing=()
  for p in xvfb openbox xdotool x11-utils imagemagick; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The windows on the display and the output of every copy, for the record of a failure.
fail() {
  local log w
  echo "screenshots.sh: $*" >&2
  echo "windows (active: $(xdotool getactivewindow 2>/dev/null)):" >&2
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    echo "  $w pid $(xdotool getwindowpid "$w" 2>/dev/null): $(xdotool getwindowname "$w")" >&2
  done
  for log in "$session_homes"/*/output.log "$session_homes/openbox.log"; do
    [ -s "$log" ] && { echo "--- $log:"; cat "$log"; } >&2
  done
  exit 1
}

# wait_until WHAT SECONDS COMMAND...: runs COMMAND until it succeeds.
wait_until() {
  local what=$1 seconds=$2 deadline
  shift 2
  deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "gave up after ${seconds} s waiting for $what"
    sleep 0.2
  done
}

# Prints the first visible window of process PID whose title matches the extended regular
# expression TITLE; fails when there is none.
window_of() {
  xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n 1 | grep .
}

# WINDOW=$(find_window WHAT SECONDS PID TITLE)
find_window() {
  wait_until "$1" "$2" window_of "$3" "$4" >/dev/null
  window_of "$3" "$4"
}

is_active() {
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]
}

try_activate() {
  xdotool windowactivate "$1" 2>/dev/null || true
  sleep 0.1
  is_active "$1"
}

activate() {
  wait_until "window $1 ($(xdotool getwindowname "$1")) to become active" 5 try_activate "$1"
}

# Gives the contact list of a main window the keyboard: a click into its lower half, below
# any rows the list shows here.
focus_list() {
  local WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"
  activate "$1"
  xdotool mousemove --window "$1" $((WIDTH / 2)) $((HEIGHT * 3 / 4)) click 1
}

# open_chat PID MAIN KEYS NICK: selects a row of the main window's list with KEYS and opens
# its chat with Return, again and again until the chat window with NICK is there (the row
# appears once the peer has answered).
try_open_chat() {
  focus_list "$2"
  # shellcheck disable=SC2086 # KEYS are several key names
  xdotool key --clearmodifiers $3 Return
  for _ in $(seq 1 5); do
    window_of "$1" "Chat - $4\$" >/dev/null && return 0
    sleep 0.2
  done
  return 1
}
open_chat() {
  wait_until "a chat window with $4 after Return on $4's row of \"$(xdotool getwindowname "$2")\"
  (is $4 listed there? does this build open a row's chat on Return?)" 30 try_open_chat "$@"
  window_of "$1" "Chat - $4\$"
}

# Types a line into a chat window, once it has the keyboard, and sends it.
say() {
  wait_until "window $1 ($(xdotool getwindowname "$1")) to take the keyboard" 5 is_active "$1"
  xdotool type --delay 20 "$2"
  xdotool key --clearmodifiers Return
}

# Tools, Settings... in alice's main window, by its keyboard accelerators.
try_open_settings() {
  activate "$alice_main"
  xdotool key --clearmodifiers alt+t
  sleep 0.5 # the menu opening
  xdotool key --clearmodifiers s
  for _ in $(seq 1 5); do
    window_of "$alice" '^Settings$' >/dev/null && return 0
    sleep 0.2
  done
  xdotool key --clearmodifiers Escape # a menu left open
  return 1
}
open_settings() {
  wait_until "alice's settings dialog (alt+t, s)" 20 try_open_settings
  window_of "$alice" '^Settings$'
}

capture() {
  activate "$1"
  xdotool windowraise "$1"
  sleep 0.5 # the last repaint after raising
  "$import" -silent -frame -window "$1" "$out/$2"
  echo "wrote docs/screenshots/$2 ($(/usr/bin/identify -format '%wx%h' "$out/$2"))"
}

session_init "${1:-$session_root/build}" "zt$$" 3
install_missing
mkdir -p "$out"
session_start_xvfb
wait_until "openbox to manage the display" 10 \
  sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

session_start alice 1 "Writing the release notes"
alice=$session_last_pid
session_start bob
bob=$session_last_pid
alice_main=$(find_window "alice's main window" 20 "$alice" '^alice .+ dravik$')
bob_main=$(find_window "bob's main window" 20 "$bob" '^bob .+ dravik$')
xdotool windowmove "$alice_main" 40 40
xdotool windowmove "$bob_main" 860 560

# bob is alice's first row (carol starts only once he is listed).
alice_chat=$(open_chat "$alice" "$alice_main" Home bob)
xdotool windowmove "$alice_chat" 420 40
say "$alice_chat" "Hi bob, still on for the demo at three?"
bob_chat=$(find_window "alice's line to open bob's chat window" 10 "$bob" 'Chat - alice$')
xdotool windowmove "$bob_chat" 420 560

# bob answers from his chat window, and the answer counts as unread in alice's title.
bob_chat=$(open_chat "$bob" "$bob_main" Home alice)
say "$bob_chat" "Yes, room 2. I'll bring the projector."
find_window "bob's answer to reach alice's chat window" 10 "$alice" '^\(1\) Chat - bob$' >/dev/null

session_start carol 2 "In a meeting until 2 pm"
carol_chat=$(open_chat "$alice" "$alice_main" "Home Down" carol)
xdotool windowminimize "$carol_chat"

activate "$alice_chat"
find_window "alice's chat to count as read" 5 "$alice" '^Chat - bob$' >/dev/null
capture "$alice_chat" chat.png

# bob's row selected, so that carol's description shows on the plain background.
focus_list "$alice_main"
xdotool key --clearmodifiers Home
capture "$alice_main" main-window.png

settings=$(open_settings)
capture "$settings" settings.png
xdotool key --clearmodifiers Escape
