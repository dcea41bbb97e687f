#!/bin/bash
# Installs the built package, checks what it installed and that the programs run from
# /usr/bin, starts the installed program once on a private X display inside a private
# network namespace (its socket never sees a real network), then removes the package and
# checks that it is gone. Needs root.
#   scripts/test-package.sh [DEB]    (default: build-package/dravik_*.deb)
# Refuses to run while dravik is installed already: it removes the package at the end.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)

# The part that runs on the private display (scripts/with-display.sh calls back).
if [ "${1:-}" = "--on-display" ]; then
    netns=$2 home=$3 nick=$4
    ip netns exec "$netns" env -i HOME="$home" XDG_DATA_HOME="$home/.local/share" \
        LANG=C.UTF-8 LC_ALL=C.UTF-8 DISPLAY="$DISPLAY" GDK_BACKEND=x11 NO_AT_BRIDGE=1 \
        GSETTINGS_BACKEND=memory /usr/bin/dravik >"$home/output.log" 2>&1 &
    pid=$!
    status=0
    if window=$(timeout 20 xdotool search --sync --onlyvisible --name "^$nick — dravik\$" |
        head -n 1) && [ -n "$window" ]; then
        echo "ok: the installed program shows its main window \"$nick — dravik\" ($window)"
        # The toolkit may set the icon property a moment after the title that was found.
        if timeout 5 sh -c "until xprop -id $window _NET_WM_ICON | grep -q CARDINAL; do
            sleep 0.1; done"; then
            echo "ok: the window carries the application icon"
        else
            echo "FAILED: the window has no icon"
            status=1
        fi
    else
        echo "FAILED: no main window \"$nick — dravik\" within 20 s"
        status=1
    fi
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ $status -ne 0 ]; then
        echo "--- the program's output:"
        cat "$home/output.log"
    fi
    exit $status
fi

[ "$(id -u)" -eq 0 ] || { echo "test-package.sh needs root" >&2; exit 1; }
deb=${1:-}
if [ -z "$deb" ]; then
    debs=("$ROOT"/build-package/dravik_*.deb)
    deb=${debs[0]}
fi
[ -f "$deb" ] || { echo "test-package.sh: no package $deb (run scripts/build-package.sh)" >&2; exit 1; }
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")
if dpkg-query -W -f='${Status}' dravik 2>/dev/null | grep -q 'install ok installed'; then
    echo "test-package.sh: dravik is installed already; remove it first (this test removes it)" >&2
    exit 1
fi

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

prefix=zn$$
home=$(mktemp -d /tmp/dravik-package-home.XXXXXX)
cleanup() {
    "$ROOT/scripts/netns.sh" down "$prefix" || true
    rm -rf "$home"
    if dpkg-query -W -f='${Status}' dravik 2>/dev/null | grep -q 'install ok installed'; then
        DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq dravik >/dev/null || true
    fi
}
trap cleanup EXIT

start=$SECONDS
echo "Installing $deb"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
version=$(dpkg-deb -f "$deb" Version)
upstream=${version%-*}

out=$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/dravik --version 2>&1) &&
    [ "$out" = "dravik $upstream" ] && ok "/usr/bin/dravik --version: $out" ||
    fail "/usr/bin/dravik --version printed '$out'"

# dravik-cli is part of the package whenever the sources have it.
if [ -f "$ROOT/cli/CMakeLists.txt" ] || [ -e /usr/bin/dravik-cli ]; then
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/dravik-cli --version 2>&1) &&
        [[ "$out" == *"$upstream"* ]] && ok "/usr/bin/dravik-cli --version: $out" ||
        fail "/usr/bin/dravik-cli --version printed '$out'"
fi

id=io.github.sartow.dravik
for f in /usr/bin/dravik /usr/share/dravik/resources.xrs /usr/share/applications/$id.desktop \
    /usr/share/metainfo/$id.metainfo.xml /usr/share/icons/hicolor/scalable/apps/$id.svg \
    /usr/share/icons/hicolor/48x48/apps/$id.png /usr/share/man/man1/dravik.1.gz \
    /usr/share/doc/dravik/copyright; do
    [ -f "$f" ] && ok "$f" || fail "$f is not installed"
done

# One start of the installed program, with a settings file so that no first-start dialog
# comes up; in a namespace of its own, on a display of its own.
"$ROOT/scripts/netns.sh" up "$prefix" 1
nick=packaged
printf '[Global]\nPort=8989\nNick=%s\n[Status]\nType=1\nDescription=\n' "$nick" >"$home/dravik.cfg"
"$ROOT/scripts/with-display.sh" "$0" --on-display "$prefix-1" "$home" "$nick" ||
    failures=$((failures + 1))

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq dravik >/dev/null
if dpkg-query -W -f='${Status}' dravik 2>/dev/null | grep -q 'install ok installed' ||
    [ -e /usr/bin/dravik ] || [ -e /usr/share/dravik/resources.xrs ]; then
    fail "dravik is still installed after apt-get remove"
else
    ok "apt-get remove took dravik away"
fi

echo "test-package.sh: $((SECONDS - start)) s"
[ $failures -eq 0 ] || { echo "test-package.sh: $failures failures"; exit 1; }
echo "test-package.sh: all passed"
