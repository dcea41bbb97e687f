#!/bin/bash
# Runs a command on a private D-Bus session bus with a desktop notification server (dunst)
# on it, and records what is said to that server, then stops all of it.
#   scripts/with-notifications.sh [--silent-service] COMMAND [ARGS...]
# With --silent-service, the server is one that hangs (scripts/silent-notification-service.py:
# it answers GetServerInformation and GetCapabilities, and no Notify), and the command sees
# DRAVIK_NOTIFY_SILENT=1.
# dunst draws on X: without DISPLAY the whole run goes under scripts/with-display.sh.
# The command sees:
#   DBUS_SESSION_BUS_ADDRESS  the private bus
#   DRAVIK_NOTIFY_RECORD      a file to which dbus-monitor writes, as they happen, the calls
#                             and signals of org.freedesktop.Notifications and the server's
#                             replies (dbus-monitor's text format)
# The bus starts no service on demand, so only our dunst answers, and dunst reads only a
# private configuration (nothing expires while a test looks), never the user's. On failure,
# the record and dunst's output go to stderr.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
self="$here/$(basename "$0")"

if [ "${1:-}" = "--silent-service" ]; then
  export DRAVIK_NOTIFY_SILENT=1
  shift
fi

if [ $# -eq 0 ]; then
  echo "usage: $0 [--silent-service] COMMAND [ARGS...]" >&2
  exit 2
fi

if [ -z "${DISPLAY:-}" ]; then
  exec "$here/with-display.sh" "$self" "$@"
fi

# Inside the private bus: the server, the recorder, then the command.
if [ "$1" = "--on-private-bus" ]; then
  shift
  work=$DRAVIK_NOTIFY_WORK
  record="$work/record.txt"
  : >"$record"

  stop_children() {
    [ -n "${dunst_pid:-}" ] && kill "$dunst_pid" 2>/dev/null || true
    [ -n "${monitor_pid:-}" ] && kill "$monitor_pid" 2>/dev/null || true
    wait 2>/dev/null || true
  }
  trap stop_children EXIT

  show_logs() {
    echo "---- notification record ($record, last lines) ----" >&2
    tail -n 300 "$record" >&2 || true
    echo "---- the server (dunst, or the silent one) ----" >&2
    tail -n 50 "$work/dunst.log" >&2 || true
  }

  # The server's replies carry the ids it gives; no interface names them, so they are
  # matched by sender.
  stdbuf -oL dbus-monitor --session \
    "interface='org.freedesktop.Notifications'" \
    "type='method_return',sender='org.freedesktop.Notifications'" \
    "type='error',sender='org.freedesktop.Notifications'" >"$record" 2>"$work/monitor.log" &
  monitor_pid=$!

  if [ -n "${DRAVIK_NOTIFY_SILENT:-}" ]; then
    "$here/silent-notification-service.py" >"$work/dunst.log" 2>&1 &
  else
    dunst -config "$work/config/dunst/dunstrc" >"$work/dunst.log" 2>&1 &
  fi
  dunst_pid=$!

  # Ready when the server answers and the question is in the record.
  ready=no
  for _ in $(seq 1 200); do
    if dbus-send --session --print-reply=literal --dest=org.freedesktop.Notifications \
        /org/freedesktop/Notifications org.freedesktop.Notifications.GetServerInformation \
        >/dev/null 2>&1 && grep -q 'member=GetServerInformation' "$record"; then
      ready=yes
      break
    fi
    sleep 0.05
  done
  if [ "$ready" != yes ]; then
    echo "the notification server did not come up on the private bus" >&2
    show_logs
    exit 1
  fi

  export DRAVIK_NOTIFY_RECORD="$record"
  rc=0
  "$@" || rc=$?
  [ "$rc" -eq 0 ] || show_logs
  exit "$rc"
fi

for tool in dbus-run-session dbus-monitor dbus-send dunst dunstctl stdbuf; do
  command -v "$tool" >/dev/null || {
    echo "$tool is missing: run scripts/install-deps.sh" >&2
    exit 1
  }
done

# One of the run's displays, held as the tests hold theirs (tests/e2e/displayslot.h): dunst
# draws on it, and the command is told that the display is already its own.
hold_display() {
  [ -n "${DRAVIK_DISPLAY_SHARED:-}" ] && return
  local offered=${DRAVIK_DISPLAYS:-$DISPLAY} display lock fd
  while :; do
    for display in $offered; do
      lock="/tmp/.dravik-display-$(printf '%s' "$display" | tr -c 'A-Za-z0-9' '_').lock"
      exec {fd}>>"$lock"
      if flock -n "$fd"; then
        export DISPLAY=$display DRAVIK_DISPLAY_SHARED=1
        return
      fi
      exec {fd}>&-
    done
    sleep 0.02
  done
}
hold_display

work=$(mktemp -d /tmp/dravik-notify-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Nothing from the user's or the system's configuration directories.
mkdir -p "$work/config/dunst"
export XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/config"
cat >"$work/config/dunst/dunstrc" <<'EOF'
[global]
    monitor = 0
    follow = none
    markup = full
    idle_threshold = 0
    show_age_threshold = -1

[urgency_low]
    timeout = 0

[urgency_normal]
    timeout = 0

[urgency_critical]
    timeout = 0
EOF

# The standard session bus, less its service directories: nothing is started on demand.
cat >"$work/bus.conf" <<'EOF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF

export DRAVIK_NOTIFY_WORK="$work"
rc=0
dbus-run-session --config-file="$work/bus.conf" -- "$self" --on-private-bus "$@" || rc=$?
exit "$rc"
