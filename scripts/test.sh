#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test inside the network-safe wrapper.
# Usage: scripts/test.sh [extra ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
# Most tests wait on sockets, timers and simulated devices rather than compute: on a small machine
# run at least four at a time.
jobs=$(nproc)
[ "$jobs" -ge 4 ] || jobs=4
scripts/netns-run.sh ctest --test-dir build --output-on-failure -j"$jobs" "$@"
