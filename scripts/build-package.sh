#!/bin/bash
# Builds the Debian package (dravik_<version>_<arch>.deb) from a copy of the sources in a
# temporary folder, so that neither the source tree nor the folder above it gets build files:
#   scripts/build-package.sh [OUTPUT_DIR]    (default: build-package/ in the source tree)
# Prints the package's size and its installed size, and runs lintian on it (its report goes
# to OUTPUT_DIR/lintian.txt; errors fail the build). Needs dpkg-dev, debhelper, lintian and
# the Build-Depends of debian/control: scripts/install-deps.sh installs them.
# Environment: JOBS (parallel jobs, default 2).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$(mkdir -p "${1:-$ROOT/build-package}" && cd "${1:-$ROOT/build-package}" && pwd)
JOBS=${JOBS:-2}

version=$(dpkg-parsechangelog -l "$ROOT/debian/changelog" -S Version)
upstream=${version%-*}
work=$(mktemp -d /tmp/dravik-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
src="$work/dravik-$upstream"
mkdir -p "$src"

# The files of the source tree: what git knows and what it would not ignore (build folders
# stay out); outside a git work tree, everything but build folders.
if git -C "$ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$ROOT" && git ls-files -z --cached --others --exclude-standard) |
        tar -C "$ROOT" --null --files-from=- --ignore-failed-read -cf - 2>/dev/null |
        tar -C "$src" -xf -
else
    tar -C "$ROOT" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$src" -xf -
fi

echo "Building dravik $version in $src"
start=$SECONDS
(cd "$src" && DEB_BUILD_OPTIONS="parallel=$JOBS" dpkg-buildpackage -us -uc -b) \
    >"$work/build.log" 2>&1 || {
    tail -n 60 "$work/build.log"
    echo "build-package.sh: dpkg-buildpackage failed (the whole log was $work/build.log)" >&2
    exit 1
}
debs=("$work"/dravik_"$version"_*.deb)
deb=${debs[0]}
rm -f "$OUT"/dravik_*.deb
cp "$deb" "$OUT/"
deb="$OUT/$(basename "$deb")"

echo "Package: $deb (built in $((SECONDS - start)) s)"
echo "Package size: $(stat -c %s "$deb") bytes"
echo "Installed size: $(dpkg-deb -f "$deb" Installed-Size) KiB"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$'

if command -v lintian >/dev/null; then
    # Info tags included: they name what could be better even where nothing is wrong.
    lintian --info --display-info "$deb" >"$OUT/lintian.txt" 2>/dev/null || true
    echo "lintian ($OUT/lintian.txt):"
    if [ -s "$OUT/lintian.txt" ]; then cat "$OUT/lintian.txt"; else echo "  no tags"; fi
    if grep -q '^E: ' "$OUT/lintian.txt"; then
        echo "build-package.sh: lintian reports errors" >&2
        exit 1
    fi
fi
