#!/bin/bash
# What an installation holds, and that the installed programs run from it without a
# display: check-files.sh PREFIX APP_ID VERSION SOURCE_DIR
# dravik-cli is required when the sources have it.
set -uo pipefail
prefix=$1 id=$2 version=$3 source=$4
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

expected=(
    bin/dravik
    share/dravik/resources.xrs
    "share/applications/$id.desktop"
    "share/metainfo/$id.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$id.svg"
    share/man/man1/dravik.1
    share/doc/dravik/LICENSE
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
if [ -f "$source/cli/CMakeLists.txt" ]; then
    expected+=(bin/dravik-cli share/man/man1/dravik-cli.1)
fi

for f in "${expected[@]}"; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/dravik" ] || fail "bin/dravik is not executable"

# Each PNG is the size its folder names.
for size in 16 22 24 32 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ -f "$png" ] || continue
    dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
    [ "$dims" = "${size}x${size}" ] || fail "$png is $dims"
done

# The installed programs answer without a display (and so without any socket).
for program in dravik dravik-cli; do
    [ -x "$prefix/bin/$program" ] || continue
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/$program" --version 2>&1)
    status=$?
    [ $status -eq 0 ] || fail "$program --version exited with $status: $out"
    [ "$out" = "$program $version" ] || [ "$out" = "dravik $version" ] ||
        fail "$program --version printed '$out'"
done

if [ $failures -ne 0 ]; then
    echo "installed files:"
    (cd "$prefix" && find . -type f | sort)
    exit 1
fi
echo "ok: ${#expected[@]} files, dravik --version"
