#!/bin/bash
# Builds and runs every test of the project. Run as root (namespace tests need it):
#   sudo scripts/test.sh
# Stages: dependencies; Release build (with line tables) in build/ with the GUI and all
# tests on private displays; the Debian package built from a copy of the sources into
# build-package/, installed, started once in a network namespace and removed again; clang
# ASan+UBSan build in build-asan/ of everything but the tests that need a display (the GUI
# libraries and the program too, so clang's -Wthread-safety sees all of them), its suites and
# a bounded fuzz run; ThreadSanitizer build in build-tsan/ with the threaded engine, bridge
# and history tests. The package and sanitizer builds run in the background, at the lowest
# priority, while the main tests run. Every build here turns warnings into errors
# (DRAVIK_WERROR); a plain cmake build does not. ccache, when installed, serves repeated
# compiles.
# Environment: JOBS (parallel jobs, default: cores), DRAVIK_FUZZ_SECONDS (default 60),
# DISPLAYS (X displays for the main tests, default 3; as many tests that show windows run
# at once),
# BUILD (the first build directory, default build; the others get -asan and -tsan added),
# STAGES (which of "deps main package asan tsan bench" to run, default all but bench; bench
# builds the benchmarks in the first build directory without running them).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${DRAVIK_FUZZ_SECONDS:-60}
BUILD=${BUILD:-build}
STAGES=${STAGES:-deps main package asan tsan}
cd "$ROOT"

# Each stage's banner carries the time it starts; the summary at the end, how long each took.
stage_name="" stage_start=$SECONDS timings=()
stage_done() {
    if [ -n "$stage_name" ]; then
        timings+=("$(printf '%4d s  %s' $((SECONDS - stage_start)) "$stage_name")")
    fi
    stage_name=""
}
stage() {
    stage_done
    stage_name="$*" stage_start=$SECONDS
    printf '\n======== %s (%s) ========\n' "$*" "$(date +%T)"
}
want() { [[ " $STAGES " == *" $1 "* ]]; }

# Namespaces of test processes that died (crashed or were killed) go away whatever happens.
# The background builds and everything they started.
kill_tree() {
    local child
    for child in $(pgrep -P "$1" || true); do kill_tree "$child"; done
    kill "$1" 2>/dev/null || true
}
cleanup() {
    local rc=$?
    [ -n "${background_pid:-}" ] && kill_tree "$background_pid"
    "$ROOT/scripts/netns.sh" sweep || true
    stage_done
    printf '\n======== Stage times ========\n'
    printf '%s\n' "${timings[@]}"
    local name
    for name in package asan tsan; do
        [ -e "${LOGS:-/nonexistent}/$name.time" ] &&
            printf '%4d s  (the %s build, in the background)\n' "$(cat "$LOGS/$name.time")" "$name"
    done
    printf '%4d s  in all\n' "$SECONDS"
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

if command -v ccache >/dev/null; then
    # One cache for all stages, dpkg-buildpackage included (debhelper gives it a HOME of its
    # own, where ccache would look for a cache of its own).
    CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
    # Paths in the source tree are hashed relative to it, and the compile's directory is left
    # out of the hash (only debug information names it), so that another clone or build
    # folder finds the same entries.
    export CCACHE_DIR CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
    ccache -z >/dev/null
fi

# Builds that later stages need go on in the background, at the lowest priority, while the
# main tests run: those tests mostly wait for windows, timers and peers, keep the processor
# whenever they ask for it, and the builds take what is left. Each build's output goes to
# $LOGS/NAME.log, its exit status to NAME.rc and its duration to NAME.time; await() shows
# them in the stage that needs the build.
LOGS=$(mktemp -d /tmp/dravik-ci-XXXXXX)
background_build() {
    local name=$1
    shift
    (
        set +e
        renice -n 19 -p "$BASHPID" >/dev/null
        start=$SECONDS
        "$@" >"$LOGS/$name.log" 2>&1
        rc=$?
        echo $((SECONDS - start)) >"$LOGS/$name.time"
        echo $rc >"$LOGS/$name.rc"
    )
}
await() {
    local name=$1
    while [ ! -e "$LOGS/$name.rc" ]; do sleep 1; done
    local rc
    rc=$(cat "$LOGS/$name.rc")
    if [ "$rc" -ne 0 ]; then
        cat "$LOGS/$name.log"
        echo "the build '$name' failed (exit status $rc)" >&2
        return "$rc"
    fi
    tail -n 5 "$LOGS/$name.log"
    echo "(built in the background in $(cat "$LOGS/$name.time") s; whole log: $LOGS/$name.log)"
}

build_package() { JOBS="$JOBS" "$ROOT/scripts/build-package.sh" "$ROOT/build-package"; }

# The GUI libraries and the program are built too, so that clang's warnings and its
# -Wthread-safety analysis see all our code; the tests that need a display are left out.
# -O1, as the sanitizers' own documentation advises: fast enough, and quicker to build.
build_asan() {
    CC=clang CXX=clang++ cmake -S . -B "$BUILD-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DDRAVIK_WERROR=ON -DDRAVIK_GUI=ON -DDRAVIK_DISPLAY_TESTS=OFF -DDRAVIK_BENCH=OFF \
        -DDRAVIK_FUZZ=ON -DDRAVIK_SANITIZE=address,undefined -DDRAVIK_FUZZ_SECONDS="$FUZZ_SECONDS" &&
        cmake --build "$BUILD-asan" -j"$JOBS"
}

# Only what its stage runs: the threaded engine, the bridge and the history.
build_tsan() {
    CC=clang CXX=clang++ cmake -S . -B "$BUILD-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DDRAVIK_WERROR=ON -DDRAVIK_GUI=OFF -DDRAVIK_BENCH=OFF -DDRAVIK_FUZZ=OFF \
        -DDRAVIK_SANITIZE=thread &&
        cmake --build "$BUILD-tsan" -j"$JOBS" --target zolt_netns_tests zolt_race_tests \
            bridge_thread_tests history_tests history_thread_tests
}

if want main; then
    # The build type a user gets from -DCMAKE_BUILD_TYPE=Release, with line tables for the
    # stack traces of failing tests. Benchmarks are built by the bench stage only.
    stage "Build: $BUILD/ (Release -g1, GUI)"
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g1 -DDRAVIK_WERROR=ON \
        -DDRAVIK_GUI=ON -DDRAVIK_DISPLAY_TESTS=ON -DDRAVIK_TESTS=ON -DDRAVIK_BENCH=OFF
    cmake --build "$BUILD" -j"$JOBS"
fi

{
    want package && background_build package build_package
    want asan && background_build asan build_asan
    want tsan && background_build tsan build_tsan
} &
background_pid=$!

if want main; then
    # Each test that shows windows holds one of the displays while it runs; the others run
    # beside them. Most of a test's time is waiting, so more tests run than there are cores.
    stage "Tests: $BUILD/ (all, on ${DISPLAYS:=3} private displays)"
    (cd "$BUILD" && "$ROOT/scripts/with-display.sh" --displays "$DISPLAYS" \
        ctest --output-on-failure -j"$((DISPLAYS + 1))")
fi

if want package; then
    stage "Package: build-package/ (dpkg-buildpackage from a copy of the sources, lintian)"
    await package

    stage "Package: install, start once in a namespace, remove"
    "$ROOT/scripts/test-package.sh" "$ROOT"/build-package/dravik_*.deb
fi

if want asan; then
    stage "Build: $BUILD-asan/ (clang, AddressSanitizer + UndefinedBehaviorSanitizer, fuzzer, GUI)"
    await asan

    stage "Tests: $BUILD-asan/ (all without a display, fuzzing ${FUZZ_SECONDS} s)"
    (cd "$BUILD-asan" &&
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            ctest --output-on-failure -j"$JOBS")
fi

if want tsan; then
    stage "Build: $BUILD-tsan/ (clang, ThreadSanitizer)"
    await tsan

    stage "Tests: $BUILD-tsan/ (threaded engine tests, chat history)"
    # Without address-space randomisation: clang 14's ThreadSanitizer cannot map its shadow
    # memory under the large randomisation of newer kernels.
    (cd "$BUILD-tsan" &&
        TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
            setarch "$(uname -m)" -R ctest --output-on-failure -j"$JOBS" -L 'zolt-threaded|history')
fi
wait "$background_pid"

if want bench; then
    # Compiled only: they print figures and take minutes to run (scripts/bench.sh runs them).
    stage "Build: $BUILD/ benchmarks"
    cmake -S . -B "$BUILD" -DDRAVIK_BENCH=ON
    cmake --build "$BUILD" -j"$JOBS"
fi

if command -v ccache >/dev/null; then
    stage_done
    printf '\n======== ccache ========\n'
    ccache -s | sed -n '1,12p'
fi
