#!/usr/bin/env bash
# Installs what is missing, builds Morvane and starts it on this desktop.
# Usage: scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
run.sh: there is no display to show Morvane on (DISPLAY is not set).
Morvane is a desktop program. Start it from a graphical session, or run it headless on a
virtual X server with:  xvfb-run -a scripts/run.sh
MSG
  exit 1
fi

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target Morvane -j"$(nproc)"
exec build/bin/Morvane
