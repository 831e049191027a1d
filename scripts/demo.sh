#!/usr/bin/env bash
# make demo: the console on a simulated probe bus. On a desktop the window stays until closed;
# without a display it runs under Xvfb, presses Start with a real click and saves a screenshot.
set -euo pipefail
build=${1:-build}
bin="$build/bin"
work=$(mktemp -d)
bus="$work/probe-bus"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Probes at 02, 03 (slowly changing), 05, 07 (silent) and 09, at the pace of a 9600 baud line.
"$bin/probe-sim" --demo --pace --link "$bus" > "$work/sim.out" 2> "$work/sim.err" &
pids+=($!)
for _ in $(seq 50); do [ -e "$bus" ] && break; sleep 0.1; done
[ -e "$bus" ] || { echo "probe-sim did not start:"; cat "$work/sim.err"; exit 1; }
echo "probe-sim serves the bus on $(head -n1 "$work/sim.out") (linked as $bus)"

export PROBE_CONSOLE_PORT1="$bus"
for n in 2 3 4; do export PROBE_CONSOLE_PORT$n="$work/no-port-$n"; done
echo "probe-cli read 02: $("$bin/probe-cli" COMM=1 read 02)"
echo "probe-cli ident 03: $("$bin/probe-cli" COMM=1 ident 03)"

cd "$work"   # the console keeps its scratch file "flt2str" in the current directory
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    echo "Starting the console on $DISPLAY: press Start, then close the window to end the demo."
    "$OLDPWD/$bin/probe-console"
    exit 0
fi

# No display: a virtual one, a real click on Start, and a screenshot after some polling passes.
for n in $(seq 91 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY="$display"
"$OLDPWD/$bin/probe-console" 2> "$work/console.err" &
pids+=($!)
window=$(timeout 20 xdotool search --sync --name "QRX HK42 FT71W" | head -n1)
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
# Start stands at 2820 + 562, 7200 + 217 twips: 15 twips to a pixel at 96 DPI.
xdotool mousemove $((X + 225)) $((Y + 494)) click 1
echo "Start pressed; polling for a few seconds..."
sleep 8
shot="$OLDPWD/$build/demo.png"
import -window root "$shot"
echo "Screenshot of the console after some polling passes: $shot"
