#!/usr/bin/env bash
# Runs one test program with a private environment: fresh temporary HOME, XDG folders,
# data root and COM-port folder, offscreen Qt, and inside the test network its own /dev/shm.
# Nothing of the real user or of other runs is touched.
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: $0 TEST [ARGS...]" >&2; exit 2; }

# The port library's tables and named semaphores live in /dev/shm. Inside the test network's
# namespace (where we are root) each test program gets a /dev/shm of its own, so programs run
# side by side never see each other's open ports.
if [ "${MORVANE_TEST_NETNS:-}" = 1 ] && [ "$(id -u)" -eq 0 ] && [ -z "${MORVANE_TEST_OWN_SHM:-}" ]; then
  export MORVANE_TEST_OWN_SHM=1
  exec unshare --mount --propagation private /bin/sh -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec "$0" "$@"' "$0" "$@"
fi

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
