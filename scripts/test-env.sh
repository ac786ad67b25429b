#!/usr/bin/env bash
# Runs one test program with a private environment: fresh temporary HOME, XDG folders,
# data root and COM-port folder, offscreen Qt. Nothing of the real user or of other runs is touched.
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: $0 TEST [ARGS...]" >&2; exit 2; }

root=$(mktemp -d "${TMPDIR:-/tmp}/morvane-test.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config" "$root/data-home" "$root/cache" "$root/runtime" "$root/data" "$root/com" "$root/tmp"
chmod 700 "$root/runtime"

export HOME="$root/home"
export XDG_CONFIG_HOME="$root/config"
export XDG_DATA_HOME="$root/data-home"
export XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/runtime"
export ZD_DATA_PATH="$root/data"
export ZD_COM_DIR="$root/com"
export TMPDIR="$root/tmp"
export QT_QPA_PLATFORM=offscreen
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY

"$@"
