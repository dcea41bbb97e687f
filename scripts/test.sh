#!/bin/bash
# Builds and runs every test of the project. Run as root (namespace tests need it):
#   sudo scripts/test.sh
# Stages: dependencies; Release-ish build in build/ with the GUI and all tests under a private
# display; clang ASan+UBSan build in build-asan/ with the protocol library's suites and a
# bounded fuzz run; ThreadSanitizer build in build-tsan/ with the threaded engine tests;
# the Debian package built from a copy of the sources into build-package/, installed, started
# once in a network namespace and removed again.
# Environment: JOBS (parallel jobs, default: cores), DRAVIK_FUZZ_SECONDS (default 60),
# BUILD (the first build directory, default build; the others get -asan and -tsan added),
# STAGES (which of "deps main package asan tsan" to run, default all).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${DRAVIK_FUZZ_SECONDS:-60}
BUILD=${BUILD:-build}
STAGES=${STAGES:-deps main package asan tsan}
cd "$ROOT"

stage() { printf '\n======== %s (%s) ========\n' "$*" "$(date +%T)"; }
want() { [[ " $STAGES " == *" $1 "* ]]; }

# Namespaces of test processes that died (crashed or were killed) go away whatever happens.
cleanup() {
    local rc=$?
    "$ROOT/scripts/netns.sh" sweep || true
    if [ $rc -eq 0 ]; then
        stage "ALL TESTS PASSED"
    else
        stage "FAILED (exit status $rc)"
    fi
}
trap cleanup EXIT

if [ "$(id -u)" -ne 0 ]; then
    echo "scripts/test.sh needs root (network namespaces): run it with sudo" >&2
    exit 1
fi

if want deps; then
    stage "Dependencies"
    "$ROOT/scripts/install-deps.sh"
fi
"$ROOT/scripts/netns.sh" sweep

if want main; then
    stage "Build: $BUILD/ (RelWithDebInfo, GUI)"
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVIK_GUI=ON -DDRAVIK_TESTS=ON \
        -DDRAVIK_BENCH=ON
    cmake --build "$BUILD" -j"$JOBS"

    stage "Tests: $BUILD/ (all, on a private display)"
    (cd "$BUILD" && "$ROOT/scripts/with-display.sh" ctest --output-on-failure -j"$JOBS")
fi

if want package; then
    stage "Package: build-package/ (dpkg-buildpackage from a copy of the sources, lintian)"
    JOBS="$JOBS" "$ROOT/scripts/build-package.sh" "$ROOT/build-package"

    stage "Package: install, start once in a namespace, remove"
    "$ROOT/scripts/test-package.sh" "$ROOT"/build-package/dravik_*.deb
fi

if want asan; then
    stage "Build: $BUILD-asan/ (clang, AddressSanitizer + UndefinedBehaviorSanitizer, fuzzers)"
    CC=clang CXX=clang++ cmake -S . -B "$BUILD-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DDRAVIK_GUI=OFF -DDRAVIK_BENCH=OFF -DDRAVIK_FUZZ=ON -DDRAVIK_SANITIZE=address,undefined \
        -DDRAVIK_FUZZ_SECONDS="$FUZZ_SECONDS"
    cmake --build "$BUILD-asan" -j"$JOBS"

    stage "Tests: $BUILD-asan/ (protocol library suites, fuzzing ${FUZZ_SECONDS} s)"
    (cd "$BUILD-asan" &&
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            ctest --output-on-failure -j"$JOBS")
fi

if want tsan; then
    stage "Build: $BUILD-tsan/ (clang, ThreadSanitizer)"
    CC=clang CXX=clang++ cmake -S . -B "$BUILD-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DDRAVIK_GUI=OFF -DDRAVIK_BENCH=OFF -DDRAVIK_FUZZ=OFF -DDRAVIK_SANITIZE=thread
    # Only what this stage runs: the threaded engine, the bridge and the history.
    cmake --build "$BUILD-tsan" -j"$JOBS" --target zolt_netns_tests zolt_race_tests \
        bridge_thread_tests history_tests

    stage "Tests: $BUILD-tsan/ (threaded engine tests, chat history)"
    # Without address-space randomisation: clang 14's ThreadSanitizer cannot map its shadow
    # memory under the large randomisation of newer kernels.
    (cd "$BUILD-tsan" &&
        TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
            setarch "$(uname -m)" -R ctest --output-on-failure -j"$JOBS" -L 'zolt-threaded|history')
fi
