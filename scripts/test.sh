#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test inside the network-safe wrapper.
# Usage: scripts/test.sh [extra ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
scripts/netns-run.sh ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
