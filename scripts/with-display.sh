#!/usr/bin/env bash
# Runs a command inside a private Xvfb display with a light window manager, as a desktop would have.
# JUCE needs the window manager's atoms to open top-level windows.
set -euo pipefail

display_number=""
for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
        display_number=$n
        break
    fi
done
[ -n "$display_number" ] || { echo "with-display: no free display number" >&2; exit 1; }

# TEMBRA_SCREEN (WIDTHxHEIGHTxDEPTH) gives a larger screen, for windows bigger than the default.
Xvfb ":$display_number" -screen 0 "${TEMBRA_SCREEN:-1920x1200x24}" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
    [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT

export DISPLAY=":$display_number"
for _ in $(seq 1 100); do
    if xdpyinfo >/dev/null 2>&1; then break; fi
    sleep 0.05
done

openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
sleep 0.3

"$@"
