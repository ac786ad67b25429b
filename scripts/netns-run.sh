#!/usr/bin/env bash
# Runs a command inside a private network and mount namespace, so that nothing it sends can
# leave the machine: only loopback and two test hosts on one veth pair exist there
# (zdt0 = 198.51.100.1, zdt1 = 198.51.100.2, a documentation range that is never routed).
# The private mount namespace also gives the command a fresh /dev/shm. The fixed ports of the
# programs are kept out of the ephemeral range.
# Needs root (or sudo). Usage: scripts/netns-run.sh COMMAND [ARGS...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

SUDO=
[ "$(id -u)" -eq 0 ] || SUDO="sudo --preserve-env"

exec $SUDO unshare --net --mount --propagation private /bin/sh -c '
  set -e
  mount -t tmpfs -o mode=1777 tmpfs /dev/shm
  ip link set lo up
  ip link add zdt0 type veth peer name zdt1
  ip addr add 198.51.100.1/24 brd + dev zdt0
  ip addr add 198.51.100.2/24 brd + dev zdt1
  ip link set zdt0 up
  ip link set zdt1 up
  # The ports the programs use by default (discovery 36510, its answer ports up to 36600, the
  # device command port 36520 and log port 36525) are never handed out as ephemeral ports here,
  # so a test that binds one is not refused because a socket of another test happened to get it.
  echo 36510-36600 > /proc/sys/net/ipv4/ip_local_reserved_ports
  export MORVANE_TEST_NETNS=1
  exec "$@"
' netns-run "$@"
