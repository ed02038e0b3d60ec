#!/usr/bin/env bash
# Runs a command inside a private Xvfb display with a light window manager, as a desktop would have.
# JUCE needs the window manager's atoms to open top-level windows.
#
# Xvfb picks a free display number itself (-displayfd), claiming it as it binds the display's socket,
# so runs that start together each get a server of their own. When the server or the window manager
# does not come up, the command does not run.
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: scripts/with-display.sh [--] COMMAND [ARGUMENT...]
       scripts/with-display.sh --help

Runs COMMAND in a private Xvfb display with the openbox window manager and exits with its status.
TEMBRA_SCREEN=WIDTHxHEIGHTxDEPTH sets the screen (default 1920x1200x24).
EOF
}

case "${1:-}" in
    --help | -h) usage; exit 0 ;;
    --) shift ;;
    -*) echo "with-display: unknown option '$1' (see --help)" >&2; exit 2 ;;
esac
if [ "$#" -eq 0 ] || [ -z "$1" ]; then
    echo "with-display: no command to run (see --help)" >&2
    exit 2
fi

fail() {
    echo "with-display: $*" >&2
    exit 1
}

for tool in Xvfb openbox xprop xev xwininfo; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed (scripts/setup.sh installs it)"
done

work="$(mktemp -d "${TMPDIR:-/tmp}/with-display.XXXXXX")"
xvfb_pid=""
wm_pid=""
probe_pid=""
cleanup() {
    [ -z "$probe_pid" ] || kill "$probe_pid" 2>/dev/null || true
    [ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# A test runner's timeout or ^C still takes the servers down.
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb writes the display number it took to the pipe once it accepts connections; when it fails
# instead, it closes the pipe having written nothing. -noreset: by default the server resets when its
# last client leaves, and a window manager that connects during that reset is turned away.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "${TEMBRA_SCREEN:-1920x1200x24}" -nolisten tcp -noreset \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_number=""
read -r -t 60 display_number <"$work/display" || true
if ! [[ "$display_number" =~ ^[0-9]+$ ]] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
    {
        echo "with-display: Xvfb did not start; the command was not run. Its output:"
        tail -n 12 "$work/xvfb.log" | sed 's/^/    /'
    } >&2
    exit 1
fi
export DISPLAY=":$display_number"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
# A window manager announces itself on the root window once it manages the screen.
for _ in $(seq 1 600); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
        wm_ready=1
        break
    fi
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.05
done
if [ -z "${wm_ready:-}" ]; then
    {
        echo "with-display: openbox did not start on $DISPLAY; the command was not run. Its output:"
        sed 's/^/    /' "$work/openbox.log"
    } >&2
    exit 1
fi

# It announces itself before it has finished starting, and a window mapped in between can stay
# unmapped for good. So a probe window must be framed (reparented) by it before the command runs,
# and gone again, so that it covers nothing. A probe that was lost that way is never framed: each
# next one is given twice as long, up to about a minute in all.
wm_ready=""
for wait_ticks in 10 20 40 80 160 320 640; do
    xev -event structure -geometry 16x16 -name with-display-probe >"$work/probe" 2>&1 &
    probe_pid=$!
    for _ in $(seq 1 "$wait_ticks"); do
        if grep -qs ReparentNotify "$work/probe"; then
            wm_ready=1
            break
        fi
        kill -0 "$wm_pid" 2>/dev/null && kill -0 "$probe_pid" 2>/dev/null || break
        sleep 0.05
    done
    kill "$probe_pid" 2>/dev/null || true
    wait "$probe_pid" 2>/dev/null || true
    probe_pid=""
    [ -z "$wm_ready" ] && kill -0 "$wm_pid" 2>/dev/null || break
done
for _ in $(seq 1 1200); do
    xwininfo -root -tree 2>/dev/null | grep -q with-display-probe || break
    sleep 0.05
done
if [ -z "$wm_ready" ]; then
    {
        echo "with-display: openbox on $DISPLAY framed no window; the command was not run. Its output:"
        sed 's/^/    /' "$work/openbox.log"
    } >&2
    exit 1
fi

status=0
"$@" || status=$?
exit "$status"
