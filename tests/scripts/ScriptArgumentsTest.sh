#!/usr/bin/env bash
# Every script answers --help with its usage and refuses an argument it does not know with exit
# status 2 and a message, and in both cases calls nothing and changes nothing. The scripts run from a
# copy of scripts/ in a folder of their own, with a home of their own, and with stand-ins for the
# tools they would call (apt-get, sudo, cmake, Xvfb, ...) that only write down that they were called.
# Also: test.sh's presets agree with CMakePresets.json and the README; with-display.sh runs nothing
# when Xvfb does not start and gives runs that start together a display each; the editor's CPU meter
# refuses bad options before it opens anything.
#
# Usage: ScriptArgumentsTest.sh [path/to/TembraEditorCpuMeter]
set -uo pipefail

source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
meter="${1:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

# The sandbox: the scripts in tree/, a home with an installed plug-in, a temporary folder, and the
# stand-ins in bin/.
tree="$work/tree"
mkdir -p "$tree" "$work/home/.vst3/Tembra.vst3/Contents/x86_64-linux" "$work/tmp" "$work/bin"
cp -R "$source_dir/scripts" "$source_dir/CMakePresets.json" "$tree/"
echo "the installed module" >"$work/home/.vst3/Tembra.vst3/Contents/x86_64-linux/Tembra.so"
calls="$work/calls"
for tool in apt-get apt-config sudo dpkg-query dpkg-source cmake ctest Xvfb xprop xdpyinfo openbox; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$calls" >"$work/bin/$tool"
    chmod +x "$work/bin/$tool"
done

snapshot() {
    (cd "$work" && find tree home tmp -printf '%y %m %s %p\n' | LC_ALL=C sort \
        && find tree home tmp -type f -exec md5sum {} + | LC_ALL=C sort)
}

# check NAME RC PATTERN COMMAND...: the command exits with RC, prints PATTERN (a grep -E pattern; to
# stdout when RC is 0, to stderr otherwise), calls no tool and changes nothing.
check() {
    local name="$1" expected="$2" pattern="$3" rc before stream
    shift 3
    before="$(snapshot)"
    : >"$calls"
    (cd "$work" && HOME="$work/home" TMPDIR="$work/tmp" PATH="$work/bin:$PATH" "$@") \
        >"$work/stdout" 2>"$work/stderr" </dev/null
    rc=$?
    stream="$work/stderr"
    [ "$expected" -ne 0 ] || stream="$work/stdout"

    if [ "$rc" -ne "$expected" ]; then
        fail "$name: exit status $rc, not $expected; stderr: $(head -c 600 "$work/stderr")"
    elif ! grep -Eq -- "$pattern" "$stream"; then
        fail "$name: no '$pattern' in $(basename "$stream"): $(head -c 600 "$stream")"
    fi
    if [ -s "$calls" ]; then
        fail "$name: called $(tr '\n' ';' <"$calls")"
    fi
    if [ "$(snapshot)" != "$before" ]; then
        fail "$name: changed files:"
        diff <(echo "$before") <(snapshot) | head -10
    fi
}

scripts=(build setup test install with-display debian-archive)
for script in "${scripts[@]}"; do
    check "$script.sh --help" 0 "^Usage: scripts/$script\.sh" bash "$tree/scripts/$script.sh" --help
    check "$script.sh --frobnicate" 2 "'--frobnicate'" bash "$tree/scripts/$script.sh" --frobnicate
done

check "build.sh with an argument" 2 "'release'" bash "$tree/scripts/build.sh" release
check "setup.sh with an argument" 2 "'now'" bash "$tree/scripts/setup.sh" now

# Every argument counts, an empty one too, wherever it stands.
check "build.sh with an empty argument" 2 "''" bash "$tree/scripts/build.sh" ""
check "build.sh with an empty argument, then another" 2 "''" bash "$tree/scripts/build.sh" "" release
check "setup.sh with an empty argument, then another" 2 "''" bash "$tree/scripts/setup.sh" "" extra
check "install.sh with an empty path" 2 "empty path" bash "$tree/scripts/install.sh" ""
check "debian-archive.sh with an empty folder name" 2 "not a directory" bash "$tree/scripts/debian-archive.sh" ""
check "with-display.sh with an empty command" 2 "no command" bash "$tree/scripts/with-display.sh" ""
check "with-display.sh with an empty command after --" 2 "no command" bash "$tree/scripts/with-display.sh" -- ""
check "test.sh nonsense" 2 "'nonsense'.*release debug asan tsan fuzz" bash "$tree/scripts/test.sh" nonsense
check "test.sh with an empty preset" 2 "''" bash "$tree/scripts/test.sh" ""
check "test.sh with a good preset before a bad one" 2 "'relaese'" bash "$tree/scripts/test.sh" release relaese
check "test.sh with a fuzzing time that is no number" 2 "TEMBRA_FUZZ_SECONDS" \
    env TEMBRA_FUZZ_SECONDS=1m bash "$tree/scripts/test.sh" fuzz
check "install.sh with two bundles" 2 "2 arguments" bash "$tree/scripts/install.sh" a b
check "debian-archive.sh with two folders" 2 "2 arguments" bash "$tree/scripts/debian-archive.sh" a b
check "debian-archive.sh with a folder that does not exist" 2 "not a directory" \
    bash "$tree/scripts/debian-archive.sh" "$work/nowhere"
check "with-display.sh without a command" 2 "no command" bash "$tree/scripts/with-display.sh"
check "with-display.sh with an option before the command" 2 "'-s'" bash "$tree/scripts/with-display.sh" -s true

# test.sh's presets: the test presets of CMakePresets.json and fuzz, which has a build preset only;
# the README names each.
listed_presets() {
    cmake --list-presets="$1" 2>/dev/null | sed -n 's/^ *"\([^"]*\)".*/\1/p'
}
known="$(bash "$tree/scripts/test.sh" --help | sed -n 's/^Presets: //p' | tr ' ' '\n' | LC_ALL=C sort)"
tested="$(cd "$source_dir" && { listed_presets test; echo fuzz; } | LC_ALL=C sort -u)"
built="$(cd "$source_dir" && listed_presets build | LC_ALL=C sort)"
if [ -z "$known" ] || [ "$known" != "$tested" ] || [ "$known" != "$built" ]; then
    fail "test.sh takes '$(echo $known)'; CMakePresets.json has test presets and fuzz '$(echo $tested)'," \
        "build presets '$(echo $built)'"
fi
for preset in $known; do
    grep -q "\`$preset\`" "$source_dir/README.md" || fail "README.md does not name the preset $preset"
done

# An Xvfb that cannot start: the command does not run, and the message says why, with Xvfb's words.
mkdir -p "$work/broken-xvfb"
printf '#!/bin/sh\necho "Fatal server error: no screens found" >&2\nexit 1\n' >"$work/broken-xvfb/Xvfb"
chmod +x "$work/broken-xvfb/Xvfb"
PATH="$work/broken-xvfb:$PATH" bash "$source_dir/scripts/with-display.sh" touch "$work/ran" 2>"$work/stderr"
rc=$?
if [ "$rc" -eq 0 ] || [ -e "$work/ran" ]; then
    fail "with-display.sh with an Xvfb that cannot start: exit status $rc, command run: $([ -e "$work/ran" ] && echo yes || echo no)"
elif ! grep -q "Xvfb did not start" "$work/stderr" || ! grep -q "no screens found" "$work/stderr"; then
    fail "with-display.sh with an Xvfb that cannot start says: $(cat "$work/stderr")"
fi

# Runs that start together each get a display of their own, with a window manager, and pass on the
# command's exit status. Each command waits until all have started, so that they overlap.
runs=6
mkdir -p "$work/displays"
pids=()
for run in $(seq "$runs"); do
    bash "$source_dir/scripts/with-display.sh" bash -c '
        xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" || exit 1
        echo "$DISPLAY" >"$1/$2"
        for _ in $(seq 1200); do
            [ "$(ls "$1" | wc -l)" -ge "$3" ] && exit 3
            sleep 0.05
        done
        exit 1' _ "$work/displays" "$run" "$runs" 2>"$work/display-$run.err" &
    pids+=($!)
done
statuses=""
for pid in "${pids[@]}"; do
    wait "$pid"
    statuses="$statuses $?"
done
distinct="$(cat "$work/displays"/* 2>/dev/null | sort -u | wc -l)"
if [ "$statuses" != "$(printf ' 3%.0s' $(seq "$runs"))" ] || [ "$distinct" -ne "$runs" ]; then
    fail "with-display.sh, $runs runs at once: exit statuses$statuses (3 each expected)," \
        "$distinct distinct displays: $(cat "$work/displays"/* 2>/dev/null | tr '\n' ' ') $(cat "$work"/display-*.err)"
fi

# The CPU meter reads its whole command line before it opens anything: without a display, a bad
# option still gets its own message and status.
if [ -n "$meter" ]; then
    meter_check() {
        local name="$1" expected="$2" pattern="$3" rc stream
        shift 3
        env -u DISPLAY timeout 60 "$meter" "$@" >"$work/stdout" 2>"$work/stderr"
        rc=$?
        stream="$work/stderr"
        [ "$expected" -ne 0 ] || stream="$work/stdout"
        if [ "$rc" -ne "$expected" ] || ! grep -Eq -- "$pattern" "$stream"; then
            fail "TembraEditorCpuMeter $name: exit status $rc (not $expected?), stdout: $(head -c 300 "$work/stdout")" \
                "stderr: $(head -c 300 "$work/stderr")"
        fi
    }
    meter_check "--help" 0 "^Usage: TembraEditorCpuMeter" --help
    meter_check "--frobnicate" 2 "unknown argument '--frobnicate'" --frobnicate
    meter_check "a stray word" 2 "unknown argument 'noise'" --size 1080x605 noise --signal silence
    meter_check "an option without its value" 2 "--seconds needs a value" --signal noise --seconds
    meter_check "--size 0x0" 2 "--size needs" --size 0x0
    meter_check "--size 1080" 2 "--size needs" --size 1080
    meter_check "--size 1080x605x2" 2 "--size needs" --size 1080x605x2
    meter_check "--size wide" 2 "--size needs" --size widexhigh
    meter_check "--signal pink" 2 "--signal needs noise or silence" --signal pink
    meter_check "--seconds ten" 2 "--seconds needs" --seconds ten
    meter_check "--seconds 0" 2 "--seconds needs" --seconds 0
fi

[ "$failures" -eq 0 ] || exit 1
echo "PASS: every bad invocation refused, every --help answered, nothing called or changed"
