#!/usr/bin/env bash
# The package as a technician gets it: installed_test.sh SOURCE TREE makes the package of the build
# tree TREE (probe-console_<version>_<arch>.deb, see scripts/package.sh), checks it with lintian,
# installs it with dpkg, checks the programs' hardening, runs them from /usr/bin, reads a man page
# and the desktop entry, asks probe-sim's bus for a reading with probe-cli, and removes the
# package again, also when a step fails. Needs root for dpkg; skips (77) without it,
# and when probe-console is installed already (that installation is not the test's to replace or
# remove).
set -euo pipefail
src=$1
tree=$2
skip=77

step_started=$SECONDS
step() { # the time the last step took, then the next step's name
    echo "    ($((SECONDS - step_started)) s)"
    step_started=$SECONDS
    echo "== $*"
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
# dpkg, waiting (a bounded while) for another package manager on this machine to finish first.
dpkg_when_free() {
    local tries=0
    until dpkg "$@" 2>"$work/dpkg.err"; do
        grep -q 'lock' "$work/dpkg.err" && [ $((tries += 1)) -lt 120 ] || {
            cat "$work/dpkg.err" >&2
            return 1
        }
        sleep 1
    done
    cat "$work/dpkg.err" >&2
}

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing a package needs root (CI runs as root)"
    exit $skip
fi
for tool in dpkg-shlibdeps lintian desktop-file-validate man file; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (make test installs it)"; exit $skip; }
done
if dpkg-query -W -f='${Status}' probe-console 2>/dev/null | grep -q 'install ok installed'; then
    echo "SKIP: probe-console is installed on this machine; remove it (dpkg -r probe-console) to test the package"
    exit $skip
fi

work=$(mktemp -d)
home="$work/home" # the home folder of the console that the desktop entry starts, the test's own
installed=""
sim=""
xserver=""
decoy=""
# The consoles this test started. gio launches the desktop entry detached, so the console is no
# child of ours: it is known by the home folder it was started with, which is this run's alone,
# never by its name (another probe-console on this machine, a user's, is none of the test's).
our_consoles() {
    local environ pid
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = probe-console ] || continue
        tr '\0' '\n' 2>/dev/null <"$environ" | grep -xF "HOME=$home" >/dev/null && echo "$pid"
    done
    return 0
}
# Ends them by their process ids, and waits (a bounded while) until they are gone.
end_our_consoles() {
    local pids pid
    pids=$(our_consoles)
    [ -n "$pids" ] || return 0
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    for _ in $(seq 50); do
        [ -z "$(our_consoles)" ] && return 0
        sleep 0.1
    done
    for pid in $(our_consoles); do kill -KILL "$pid" 2>/dev/null || true; done
}
# Whatever the test started goes with it, also when a step fails: nothing of it may stay behind
# holding ctest's output.
cleanup() {
    set +e # every step, whatever the one before it gave
    end_our_consoles
    [ -n "$xserver" ] && kill "$xserver" 2>/dev/null && wait "$xserver" 2>/dev/null
    [ -n "$decoy" ] && kill "$decoy" 2>/dev/null && wait "$decoy" 2>/dev/null
    [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
    if [ -n "$installed" ]; then
        dpkg_when_free -r probe-console >/dev/null || echo "could not remove probe-console" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT

echo "== build the package"
deb=$(nice "$src/scripts/package.sh" "$tree" | tail -n 1)
echo "$deb"

step "lintian: no error"
lintian_status=0
lintian --fail-on error --display-info "$deb" >"$work/lintian" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports an error (exit $lintian_status)"

step "cmake --install puts the same files under another prefix"
cmake --install "$tree" --prefix "$work/prefix/usr" >/dev/null
diff <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort) \
     <(cd "$work/prefix" && find . -type f | sed 's|^\./||' | sort) || fail "the file lists differ"

step "dpkg -i"
# Minimal images tell dpkg to leave out man pages and documents; this package's own come along.
installed=yes
dpkg_when_free --path-include='/usr/share/man/man1/probe-*' \
    --path-include='/usr/share/doc/probe-console/*' -i "$deb"
version=$(dpkg-query -W -f='${Version}' probe-console)

step "Debian's hardening, and no RUNPATH"
"$src/tests/package/hardening_check.sh" --installed /usr/bin/probe-console /usr/bin/probe-cli \
    /usr/bin/probe-sim || fail "a program lacks Debian's hardening"

step "--version and --help from /usr/bin, without a display"
# Nothing of the caller's display or platform: the console must answer before it needs one.
bare=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
[ "$("${bare[@]}" /usr/bin/probe-cli --version)" = "probe-cli $version" ] || fail "probe-cli --version"
[ "$("${bare[@]}" /usr/bin/probe-sim --version)" = "probe-sim $version" ] || fail "probe-sim --version"
[ "$("${bare[@]}" /usr/bin/probe-console --version)" = "probe-console $version" ] ||
    fail "probe-console --version"
"${bare[@]}" /usr/bin/probe-sim --help >"$work/sim-help" || fail "probe-sim --help exits $?"
grep -q -- '--box-version' "$work/sim-help" || fail "probe-sim --help names no --box-version"
"${bare[@]}" /usr/bin/probe-console --help >"$work/console-help" 2>"$work/console-help.err" ||
    fail "probe-console --help exits $?: $(cat "$work/console-help.err")"
[ ! -s "$work/console-help.err" ] || fail "probe-console --help wrote to stderr: $(cat "$work/console-help.err")"
for word in IEEE= COMM= PROBE_CONSOLE_PORT /dev/ttyS0 --version; do
    grep -q -- "$word" "$work/console-help" || fail "probe-console --help does not name $word"
done

step "man -l reads the console's page"
page=/usr/share/man/man1/probe-console.1.gz
[ -f "$page" ] || fail "$page is not installed"
MANWIDTH=80 man -l "$page" >"$work/man" 2>"$work/man.err" || fail "man -l $page: $(cat "$work/man.err")"
[ ! -s "$work/man.err" ] || fail "man -l $page warns: $(cat "$work/man.err")"
for word in IEEE= COMM= PROBE_CONSOLE_PORT 'usermod -aG dialout' "probe-console $version"; do
    grep -q -- "$word" "$work/man" || fail "the man page does not say $word"
done
for page in probe-cli probe-sim; do
    [ -f "/usr/share/man/man1/$page.1.gz" ] || fail "no man page for $page"
done

step "the desktop entry and its icon"
entry=/usr/share/applications/probe-console.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
grep -Eqx 'Exec=probe-console( .*)?' "$entry" || fail "$entry does not run probe-console"
grep -Eq '^Categories=(.*;)?(Science|Utility);' "$entry" || fail "$entry is in neither Science nor Utility"
icon=$(sed -n 's/^Icon=//p' "$entry")
file "/usr/share/icons/hicolor/32x32/apps/$icon.png" | grep -q 'PNG image data, 32 x 32' ||
    fail "no 32 x 32 PNG icon $icon in the hicolor theme"
[ -f /usr/share/doc/probe-console/copyright ] || fail "no copyright file"
rule=/usr/lib/udev/rules.d/60-probe-console-usb-serial.rules
grep -q 'ATTR{latency_timer}="1"' "$rule" || fail "$rule does not set the adapters' latency timer"

step "the lab board: the page, and the example broker that serves it, enabled by nobody"
board=/usr/share/probe-console/board
for f in index.html board.js worker.js board.css mqtt.min.js; do
    [ -s "$board/$f" ] || fail "$board/$f is not installed"
done
example=/usr/share/doc/probe-console/examples/mosquitto-board.conf
[ -f "$example" ] || fail "no $example"
! dpkg-deb -c "$deb" | awk '{print $6}' | grep -q '^\./etc/' || fail "the package puts files in /etc"
# The example as a lab would adapt it (its ports, password file and ACL): mosquitto takes it and
# serves the installed page.
if command -v mosquitto >/dev/null || [ -x /usr/sbin/mosquitto ]; then
    port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null ||
             node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})'; }
    mqtt_port=$(port)
    ws_port=$(port)
    : >"$work/passwd"
    printf 'topic read probe-console/#\n' >"$work/board.acl"
    sed -e "s|^listener 1883$|listener $mqtt_port 127.0.0.1|" -e "s|^listener 8080 |listener $ws_port |" \
        -e "s|/etc/mosquitto/passwd|$work/passwd|" -e "s|/etc/mosquitto/board.acl|$work/board.acl|" \
        "$example" >"$work/board.conf"
    printf 'user %s\n' "$(id -un)" >>"$work/board.conf"
    /usr/sbin/mosquitto -c "$work/board.conf" >"$work/mosquitto.log" 2>&1 &
    sim=$! # stopped by the cleanup, as probe-sim below is
    served=""
    for _ in $(seq 50); do
        served=$({ exec 3<>"/dev/tcp/127.0.0.1/$ws_port" &&
                   printf 'GET /index.html HTTP/1.0\r\n\r\n' >&3 && cat <&3; } 2>/dev/null) &&
            [ -n "$served" ] && break
        sleep 0.1
    done
    grep -q '<script src="board.js">' <<<"$served" ||
        fail "mosquitto with the example did not serve the page: $(cat "$work/mosquitto.log")"
    kill "$sim"
    wait "$sim" 2>/dev/null || true
    sim=""
fi

step "probe-cli from /usr/bin reads a probe on probe-sim's bus"
# probe-sim prints the device as its first line once the bus is up.
mkfifo "$work/sim.out"
/usr/bin/probe-sim --probe 02,value=12.5 --link "$work/bus" >"$work/sim.out" 2>"$work/sim.err" &
sim=$!
exec 3<"$work/sim.out"
read -r -t 20 -u 3 device || fail "probe-sim did not come up: $(cat "$work/sim.err")"
[ -e "$work/bus" ] || fail "probe-sim serves $device but made no link: $(cat "$work/sim.err")"
reading=$(cd "$work" && PROBE_CONSOLE_PORT1="$work/bus" timeout 30 /usr/bin/probe-cli COMM=1 read 02)
[ "$reading" = '12.500  V\m' ] || fail "probe-cli read 02 gave \"$reading\""

step "the desktop entry, started as the menu starts it, polls through the settings file's port"
# A home of the test's own with a settings file that names probe-sim's link for port 1, an X
# server of its own, and the entry launched by gio as a desktop's menu launches it.
mkdir -p "$home/.config/probe-console" "$work/run"
chmod 0700 "$work/run"
printf '[ports]\n1=%s\n' "$work/bus" >"$home/.config/probe-console/probe-console.conf"
kill "$sim"
wait "$sim" 2>/dev/null || true
exec 3<&-
rm -f "$work/sim.out"
mkfifo "$work/sim.out"
/usr/bin/probe-sim --probe 02,value=12.5 --link "$work/bus" --log "$work/frames" \
    >"$work/sim.out" 2>"$work/sim.err" &
sim=$!
exec 3<"$work/sim.out"
read -r -t 20 -u 3 device || fail "probe-sim did not come up again: $(cat "$work/sim.err")"
# Another probe-console that runs on this machine meanwhile (a user's): the test must leave it be.
mkdir "$work/decoy"
cp "$(command -v sleep)" "$work/decoy/probe-console"
"$work/decoy/probe-console" 600 &
decoy=$!
Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$work/display" 2>/dev/null &
xserver=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(cat "$work/display")"
(cd "$home" && env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$display" \
    XDG_RUNTIME_DIR="$work/run" XDG_DATA_DIRS=/usr/share gio launch "$entry" \
    >"$work/console.out" 2>&1)
window=""
for _ in $(seq 150); do
    window=$(DISPLAY="$display" xdotool search --onlyvisible --name 'HK42 FT71W' 2>/dev/null | head -n 1) &&
        [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "the console's window did not show: $(cat "$work/console.out")"
# Start (the design's 3380, 7415 twips: 1440 to the inch, 96 pixels to the inch).
DISPLAY="$display" xdotool mousemove --window "$window" 225 494 click 1
for _ in $(seq 300); do grep -q '#02?T\*' "$work/frames" && break; sleep 0.1; done
[ -n "$(our_consoles)" ] || fail "no console runs from the desktop entry: $(cat "$work/console.out")"
end_our_consoles
[ -z "$(our_consoles)" ] || fail "the console did not end"
kill -0 "$decoy" 2>/dev/null || fail "the test ended a probe-console that it did not start"
kill "$xserver"
wait "$xserver" 2>/dev/null || true
xserver=""
grep -q '#02?T\*' "$work/frames" || fail "the console did not poll 02 through $work/bus: $(cat "$work/console.out")"
[ ! -e "$home/flt2str" ] || fail "the console started from the menu left flt2str in the home folder"
[ -e "$work/run/probe-console/flt2str" ] || fail "no flt2str in the runtime folder"

step "dpkg -r"
kill "$sim"
wait "$sim" 2>/dev/null || true
sim=""
exec 3<&-
dpkg_when_free -r probe-console >/dev/null
installed=""
[ ! -e /usr/bin/probe-console ] || fail "/usr/bin/probe-console is still there after dpkg -r"
step "done"
