#!/bin/bash
# Builds the benchmarks (Release, build-bench/) and runs them, then prints a summary; about
# 2 minutes on 2 cores. The engine figures need root (network namespaces):
#   sudo scripts/bench.sh
# Environment: JOBS (default: cores), IDLE_SECONDS (idle CPU sample, default 10),
# RATE_ROUNDS (receive-rate rounds of engine and bare loops, about 8 s each, default 5).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
JOBS=${JOBS:-$(nproc)}
IDLE_SECONDS=${IDLE_SECONDS:-10}
RATE_ROUNDS=${RATE_ROUNDS:-5}
BUILD="$ROOT/build-bench"
cd "$ROOT"

stage() { printf '\n======== %s ========\n' "$*"; }
trap '"$ROOT/scripts/netns.sh" sweep 2>/dev/null || true' EXIT

stage "Build: build-bench/ (Release)"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DDRAVIK_GUI=OFF -DDRAVIK_TESTS=OFF \
    -DDRAVIK_BENCH=ON >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target zolt_wire_bench zolt_engine_bench history_bench \
    zolt_delivery_bench

stage "Framing and parsing (Google Benchmark)"
wire=$("$BUILD/bench/zolt_wire_bench" --benchmark_min_time=0.2 2>&1 | tee /dev/stderr)

stage "Running engine in namespaces"
engine=$("$BUILD/bench/zolt_engine_bench" "$IDLE_SECONDS" "$RATE_ROUNDS" 2>&1 | tee /dev/stderr)

stage "Chat history (SQLite)"
history=$("$BUILD/bench/history_bench" 2>&1 | tee /dev/stderr)

stage "Chat lines over a lossy link, in namespaces"
delivery=$("$BUILD/bench/zolt_delivery_bench" 2>&1 | tee /dev/stderr)

stage "Summary"
echo "$wire" | awk '/^BM_/ {printf "%-36s %10s %s CPU per datagram\n", $1, $4, $5}'
echo "$engine" | sed 's/^/  /'
echo "$history" | awk '/^BM_/ {printf "%-52s %10s %s\n", $1, $2, $3}'
echo "$delivery" | tail -n 6 | sed 's/^/  /'
