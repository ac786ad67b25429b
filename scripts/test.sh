#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test inside the network-safe wrapper.
# Usage: scripts/test.sh [extra ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# A full build folder takes about 3.5 GB: say what the disk has, so a build stopped by a full disk
# reads as such in the log.
echo "free disk space for the build: $(df -h --output=avail . | tail -1 | tr -d ' ')"
cmake --build build -j"$(nproc)"
# Most tests wait on sockets, timers and simulated devices rather than compute: on a small machine
# run at least four at a time.
# A fresh build directory has no record of how long each test takes, so CTest would start them in
# declaration order and could leave a minute-long test for the end: seed the record with
# durations measured earlier (tests/ctest-costs.txt); CTest keeps it current from then on.
costs=build/Testing/Temporary/CTestCostData.txt
if [ ! -f "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  cp tests/ctest-costs.txt "$costs"
fi
jobs=$(nproc)
[ "$jobs" -ge 4 ] || jobs=4
status=0
scripts/netns-run.sh ctest --test-dir build --output-on-failure -j"$jobs" "$@" || status=$?
if [ "$status" -ne 0 ]; then
  # A failing test's own lines are buried in its debug output: repeat them last, where they are seen.
  echo "---- failed checks ----"
  grep -h -A4 -E '^(FAIL!|XPASS|QFATAL)' build/Testing/Temporary/LastTest.log | cut -c1-400 | head -80 || true
fi
exit "$status"
