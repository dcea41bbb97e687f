#!/bin/bash
# Every installed manual page formats without a warning from man/groff:
# check-man-pages.sh PREFIX SOURCE_DIR (dravik-cli.1 is required when the sources have it).
set -uo pipefail
prefix=$1 source=$2
failures=0
required=(dravik.1)
[ -f "$source/cli/CMakeLists.txt" ] && required+=(dravik-cli.1)
for page in "${required[@]}"; do
    [ -f "$prefix/share/man/man1/$page" ] || { echo "FAILED: $page is not installed"; failures=$((failures + 1)); }
done
shopt -s nullglob
for page in "$prefix"/share/man/man*/*; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "FAILED: $page"
        printf '%s\n' "$warnings"
        failures=$((failures + 1))
    else
        echo "ok: $page"
    fi
done
[ $failures -eq 0 ]
