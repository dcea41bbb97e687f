# shellcheck shell=bash
# Pieces shared by the scripts that run several copies of dravik side by side (try-two.sh,
# screenshots.sh): each copy in a private network namespace of its own (on a bridge of ours,
# never the host's network) with a temporary home directory holding a ready dravik.cfg, all
# on one X display. Sourced, not run. Needs root.
#
#   session_init BUILD_DIR PREFIX COUNT  checks BUILD_DIR, makes COUNT namespaces and the
#                                        homes, and removes all of it (and every process
#                                        started here) when the script exits
#   session_start_xvfb                   a new Xvfb with openbox; sets DISPLAY
#   session_start NICK [TYPE [DESCRIPTION]]
#                                        the next copy, with that nick and status (1 available,
#                                        2 away, 3 busy); its process id in session_last_pid

session_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
session_pids=()          # the copies of dravik
session_display_pids=()  # openbox and Xvfb, ended after the copies
session_prefix=""
session_homes=""
session_count=0

session_die() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# Ends the processes: politely first, then after three seconds for good.
session_stop() {
  local pid
  for pid in "$@"; do kill "$pid" 2>/dev/null || true; done
  for pid in "$@"; do
    for _ in $(seq 1 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
}

session_cleanup() {
  # A second Ctrl+C (or the one that reaches the whole process group) must not cut it short.
  trap - EXIT
  trap '' INT TERM
  session_stop "${session_pids[@]}"
  session_stop "${session_display_pids[@]}"
  wait 2>/dev/null || true
  if [ -n "$session_prefix" ]; then "$session_root/scripts/netns.sh" down "$session_prefix" || true; fi
  if [ -n "$session_homes" ]; then rm -rf "$session_homes"; fi
  echo "cleaned up"
}

session_init() {
  local build=$1 program=$1/dravik
  [ -x "$program" ] || session_die "no program at $program (build it first)"
  [ -f "$build/resources.xrs" ] || session_die "no resources.xrs beside $program"
  [ "$(id -u)" -eq 0 ] || session_die "needs root (network namespaces)"
  session_program=$(cd "$build" && pwd)/dravik
  trap session_cleanup EXIT
  trap 'exit 130' INT TERM
  session_homes=$(mktemp -d /tmp/dravik-session-XXXXXX)
  session_prefix=$2
  "$session_root/scripts/netns.sh" up "$session_prefix" "$3"
  session_subnet=$("$session_root/scripts/netns.sh" subnet "$session_prefix")
}

session_start_xvfb() {
  local n
  DISPLAY=""
  for n in $(seq 100 149); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then DISPLAY=":$n"; break; fi
  done
  [ -n "$DISPLAY" ] || session_die "no free X display number from :100 to :149"
  export DISPLAY
  # -noreset: by default the server starts afresh when its last client leaves, and a client
  # connecting during that (openbox, right after the xdpyinfo probes) is turned away.
  Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  local xvfb=$!
  session_display_pids+=("$xvfb")
  for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
  xdpyinfo >/dev/null 2>&1 || session_die "Xvfb on $DISPLAY did not come up within 5 s"
  # Another server that took the number first would answer just as well.
  [ "$(tr -d ' \n' <"/tmp/.X${DISPLAY#:}-lock" 2>/dev/null)" = "$xvfb" ] ||
    session_die "display $DISPLAY was taken by another X server; try again"
  if command -v openbox >/dev/null; then
    openbox >"$session_homes/openbox.log" 2>&1 &
    session_display_pids+=("$!")
  fi
}

session_start() {
  local nick=$1 type=${2:-1} description=${3:-}
  session_count=$((session_count + 1))
  local ns="$session_prefix-$session_count" home="$session_homes/$nick"
  mkdir -p "$home"
  printf '[Global]\nPort=8989\nNick=%s\n[Status]\nType=%s\nDescription=%s\n[ProtoMonitor]\nOnStartup=0\n' \
    "$nick" "$type" "$description" >"$home/dravik.cfg"
  ip netns exec "$ns" env HOME="$home" LANG=C.UTF-8 GDK_BACKEND=x11 NO_AT_BRIDGE=1 \
    GSETTINGS_BACKEND=memory DISPLAY="$DISPLAY" "$session_program" >"$home/output.log" 2>&1 &
  session_last_pid=$!
  session_pids+=("$session_last_pid")
  echo "$nick: 10.99.$session_subnet.$session_count in namespace $ns, home $home"
}
