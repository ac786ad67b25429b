#!/usr/bin/env bash
# Starts Morvane inside the network-safe wrapper (scripts/netns-run.sh), so that nothing it
# sends can leave this machine. By default it runs on an X server of its own (Xvfb) started
# inside the namespace; this is how we start the program on our own machines.
#
# Usage: scripts/run-isolated.sh [options]
#   --build DIR         build folder holding bin/Morvane (default: build)
#   --fresh             use a new, empty data root, home and configuration (removed afterwards)
#   --screenshot FILE   once the main window is shown, wait --after seconds (default 3), save the
#                       screen as a PNG and end the program (needs the screen_grab helper)
#   --sim-devices N     start N simulated network devices of every kind (zdsim_devices) inside
#                       the namespace before the program; they end with it. The plain ones (up
#                       to four) are scanners that can be opened (command and log ports on
#                       loopback), each with three configuration libraries; every sixth is a
#                       vision camera that opens in the vision editor (one current solution,
#                       a result pushed every second while it runs)
#   --xdotool "ARGS"    before the screenshot, run "xdotool ARGS" on the program's display (may be
#                       given several times, run in order), e.g. --xdotool "mousemove 200 150 click
#                       --repeat 2 1" --xdotool "sleep 3" to open a listed device
#                       ("exec --sync build/bin/screen_grab STEP.png" saves a step on the way)
#   --display           show it on the caller's display instead; only a local display (":N")
#                       works: a TCP display cannot be reached from inside the namespace
# The program ends with Ctrl-C (SIGINT) or SIGTERM and runs its normal shutdown.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build fresh=0 shot= after=3 own_x=1 sim=0 steps=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --fresh) fresh=1; shift ;;
    --screenshot) shot=$(realpath -m "$2"); shift 2 ;;
    --after) after=$2; shift 2 ;;
    --display) own_x=0; shift ;;
    --sim-devices) sim=$2; shift 2 ;;
    --xdotool) steps="$steps$2
"; shift 2 ;;
    *) echo "run-isolated.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

program=$(realpath "$build/bin/Morvane" 2>/dev/null || true)
[ -x "$program" ] || { echo "run-isolated.sh: $build/bin/Morvane is not built (cmake --build $build --target Morvane)" >&2; exit 1; }

if [ "$own_x" -eq 0 ]; then
  case "${DISPLAY:-}" in
    :*|unix:*) ;;
    "") echo "run-isolated.sh: --display given, but DISPLAY is not set" >&2; exit 1 ;;
    *)
      cat >&2 <<MSG
run-isolated.sh: DISPLAY=$DISPLAY is a display reached over TCP. Inside the private network namespace
only the namespace's own loopback exists, so that display cannot be reached from there.
Run without --display to use an X server of its own inside the namespace (add --screenshot to
look at it), or use a local display (DISPLAY=:N).
MSG
      exit 1 ;;
  esac
fi

if [ "$fresh" -eq 1 ]; then
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/morvane-run.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
  mkdir -p "$scratch"/{home,config,data-home,cache,runtime,data/Morvane,com}
  chmod 700 "$scratch/runtime"
  printf '[ftp]\ndir=%s/ftp\n' "$scratch" > "$scratch/data/Morvane/software.ini"
  export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data-home \
         XDG_CACHE_HOME=$scratch/cache XDG_RUNTIME_DIR=$scratch/runtime ZD_DATA_PATH=$scratch/data ZD_COM_DIR=$scratch/com
fi

simulator=$(dirname "$program")/zdsim_devices
case "$sim" in ''|*[!0-9]*) echo "run-isolated.sh: --sim-devices needs a count" >&2; exit 2 ;; esac
if [ "$sim" -gt 0 ] && [ ! -x "$simulator" ]; then
  echo "run-isolated.sh: --sim-devices needs $simulator (cmake --build $build --target zdsim_devices)" >&2
  exit 1
fi

grabber=$(dirname "$program")/screen_grab
if [ -n "$shot" ] && [ ! -x "$grabber" ]; then
  echo "run-isolated.sh: --screenshot needs $grabber (cmake --build $build --target screen_grab)" >&2
  exit 1
fi

# What runs inside the namespace (and, by default, inside xvfb-run).
inner='
  set -u
  export QT_QPA_PLATFORM=xcb
  if [ "$5" -gt 0 ]; then
    # The simulated devices run until their standard input (descriptor 3 here) closes.
    fifo=$(mktemp -u "${TMPDIR:-/tmp}/zdsim.XXXXXX"); mkfifo "$fifo"
    "$4" "$5" --kinds plain,base,member,ungrouped,plain,camera --spread 50 --serve 4 --libraries 3 <"$fifo" & sim_pid=$!
    exec 3>"$fifo"; rm -f "$fifo"
  fi
  "$0" & pid=$!
  trap "kill -TERM $pid 2>/dev/null" INT TERM
  if [ -n "$1" ]; then
    timeout 60 xdotool search --sync --onlyvisible --name "^Morvane\$" >/dev/null || echo "run-isolated.sh: no main window within 60 s" >&2
    sleep "$3"
    printf "%s" "$6" | while IFS= read -r step; do
      [ -n "$step" ] && { timeout 60 xdotool $step || echo "run-isolated.sh: xdotool $step failed" >&2; }
    done
    "$2" "$1" && echo "run-isolated.sh: screen saved to $1"
    kill -TERM $pid
  fi
  wait $pid; status=$?
  wait $pid 2>/dev/null || true
  if [ "$5" -gt 0 ]; then exec 3>&-; wait $sim_pid 2>/dev/null; fi
  exit $status
'
if [ "$own_x" -eq 1 ]; then
  exec scripts/netns-run.sh xvfb-run -a -s "-screen 0 1920x1080x24" /bin/sh -c "$inner" "$program" "$shot" "$grabber" "$after" "$simulator" "$sim" "$steps"
else
  exec scripts/netns-run.sh /bin/sh -c "$inner" "$program" "$shot" "$grabber" "$after" "$simulator" "$sim" "$steps"
fi
