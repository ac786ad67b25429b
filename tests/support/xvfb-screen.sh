#!/usr/bin/env bash
# Runs one command on an X server of its own (Xvfb) with a single screen of the given size, for
# the GUI tests whose layout depends on the screen: the offscreen platform's screen is always
# 800 x 600. Needs no display of the machine; the server ends with the command.
# Usage: tests/support/xvfb-screen.sh WIDTHxHEIGHT COMMAND [ARGS...]
set -uo pipefail
[ $# -gt 1 ] || { echo "usage: $0 WIDTHxHEIGHT COMMAND [ARGS...]" >&2; exit 2; }
size=$1
shift
[[ $size =~ ^[0-9]+x[0-9]+$ ]] || { echo "$0: bad screen size '$size'" >&2; exit 2; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/xvfb-screen.XXXXXX") || exit 1
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

# Xvfb chooses a free display number itself and writes it to the descriptor once it accepts
# clients, so runs side by side never race for a number. Only the local sockets: no TCP.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
server=$!
display=
for _ in $(seq 200); do
  display=$(head -n 1 "$dir/display" 2>/dev/null)
  [ -n "$display" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "$0: Xvfb did not start:" >&2
    cat "$dir/log" >&2
    exit 1
  fi
  sleep 0.05
done
[ -n "$display" ] || { echo "$0: Xvfb gave no display within 10 s" >&2; cat "$dir/log" >&2; exit 1; }

export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
# No session bus belongs to this server. Without an address, libdbus (loaded by Qt's X11 platform)
# tries to find or start one through the X display, which fails here and leaks its buffer; an
# address where nothing listens makes Qt's bus connection fail at once, as on a machine without one.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-session-bus"
# No test draws with OpenGL. Qt's GLX integration would load Mesa's software driver at the first
# window, which keeps an allocation the sanitizer build reports as a leak once the driver is unloaded.
export QT_XCB_GL_INTEGRATION=none
unset WAYLAND_DISPLAY XAUTHORITY
"$@"
