#!/bin/bash
# Installs the Debian 12 packages that building, running and testing need. Idempotent:
# only missing packages are fetched. Needs root (or sudo).
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  # repeated compiles served from a cache (the build uses it when it is there)
  ccache
  libwxgtk3.2-dev wx3.2-headers wx-common
  libsqlite3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  iproute2 procps
  xvfb xauth openbox xdotool xclip x11-utils libx11-dev zip
  # desktop notifications; a private session bus and notification server to test them on
  libglib2.0-dev libgdk-pixbuf-2.0-dev dunst dbus-daemon dbus-bin
  # a notification service that hangs, for the tests (scripts/silent-notification-service.py)
  python3-gi
  locales
  # the application icon's sizes, rendered at build time
  librsvg2-bin
  # checks of the installed desktop entry, AppStream metadata and manual pages
  desktop-file-utils appstream man-db groff-base
  # the Debian package
  dpkg-dev debhelper lintian
  # the Wireshark dissector's tests read captures with tshark
  tshark
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  # tshark's package would ask whether non-root users may capture; the answer is no.
  echo "wireshark-common wireshark-common/install-setuid boolean false" |
    $SUDO debconf-set-selections
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A UTF-8 locale, so that non-ASCII names and messages survive the multibyte conversion.
if ! locale -a 2>/dev/null | grep -qi '^C\.utf-\?8$'; then
  $SUDO sed -i 's/^# *\(en_US.UTF-8\)/\1/' /etc/locale.gen
  $SUDO locale-gen >/dev/null
fi
