#!/bin/bash
# Installs what is missing, builds dravik, and starts two copies (alice and bob) in two
# private network namespaces on this display, so that it can be tried on one machine
# without sending anything into the real network. Needs root (or sudo) for the namespaces.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DDRAVIK_TESTS=OFF -DDRAVIK_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"
exec bash scripts/try-two.sh
