#!/bin/bash
# Runs a checker and fails when it fails or says anything (desktop-file-validate prints
# warnings and hints but exits 0 for them): check-quiet.sh COMMAND [ARGS...]
set -uo pipefail
output=$("$@" 2>&1)
status=$?
if [ $status -ne 0 ] || [ -n "$output" ]; then
    printf '%s\n' "$output"
    echo "FAILED: $* (exit status $status)"
    exit 1
fi
echo "ok: $*"
