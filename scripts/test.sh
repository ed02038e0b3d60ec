#!/usr/bin/env bash
# Builds and runs the whole test suite: Release, then AddressSanitizer + UndefinedBehaviorSanitizer,
# then ThreadSanitizer, then the libFuzzer targets (clang) for a bounded time each. Pass preset names
# to run only some of them (scripts/test.sh release). TEMBRA_FUZZ_SECONDS sets the fuzzing time.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# The presets this script takes: CMakePresets.json's test presets, and fuzz (built, then run for a
# while). Listed here because the arguments are checked before setup, which installs cmake.
known_presets=(release debug asan tsan fuzz)
default_presets=(release asan tsan fuzz)

usage() {
    cat <<EOF
Usage: scripts/test.sh [PRESET...]
       scripts/test.sh --help

Builds and runs the test suite for each PRESET in turn (default: ${default_presets[*]}), after
installing what the build and the tests need (scripts/setup.sh).
Presets: ${known_presets[*]}
    release, debug, asan, tsan: build, then run ctest with that preset
    fuzz: build the libFuzzer targets and run each for TEMBRA_FUZZ_SECONDS (default 60) seconds
EOF
}

presets=()
for argument in "$@"; do
    case "$argument" in
        --help | -h) usage; exit 0 ;;
        -*) echo "test: unknown option '$argument' (see --help)" >&2; exit 2 ;;
    esac
    if [[ " ${known_presets[*]} " != *" $argument "* ]]; then
        echo "test: unknown preset '$argument'; presets: ${known_presets[*]}" >&2
        exit 2
    fi
    presets+=("$argument")
done
[ "${#presets[@]}" -gt 0 ] || presets=("${default_presets[@]}")
if ! [[ "${TEMBRA_FUZZ_SECONDS:-60}" =~ ^[1-9][0-9]*$ ]]; then
    echo "test: TEMBRA_FUZZ_SECONDS must be a whole number of seconds, not '$TEMBRA_FUZZ_SECONDS'" >&2
    exit 2
fi

./scripts/setup.sh

# A sanitizer build of one of JUCE's large units takes up to 2.5 GB: run no more compilers than fit.
available_kb="$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)"
build_jobs=$(( available_kb / (2500 * 1024) ))
[ "$build_jobs" -le "$(nproc)" ] || build_jobs="$(nproc)"
[ "$build_jobs" -ge 1 ] || build_jobs=1
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/support/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/support/tsan.supp"

# Each fuzzer starts from the committed seeds and the corpus it grew in earlier runs; a finding is
# written to build/fuzz/findings/ and fails the run.
run_fuzzers() {
    local seconds="${TEMBRA_FUZZ_SECONDS:-60}"
    local corpus="build/fuzz/corpus" findings="build/fuzz/findings"
    mkdir -p "$corpus/state" "$corpus/bridge" "$findings"

    echo "=== fuzz: setStateInformation for ${seconds} s"
    build/fuzz/tests/fuzz/TembraStateFuzzer "$corpus/state" tests/fuzz/seeds \
        -dict=tests/fuzz/state.dict -max_len=8192 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 \
        -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/state-"

    # Long enough for a "room_state" of thousands of tracks.
    echo "=== fuzz: bridge frames, messages and room sync for ${seconds} s"
    build/fuzz/tests/fuzz/TembraBridgeFuzzer "$corpus/bridge" tests/fuzz/bridge-seeds \
        -dict=tests/fuzz/bridge.dict -max_len=262144 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 \
        -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/bridge-"
}

for preset in "${presets[@]}"; do
    echo "=== $preset: build"
    # Quiet when it works; all of cmake's words when it does not.
    if ! configure_output="$(cmake --preset "$preset" 2>&1)"; then
        printf '%s\n' "$configure_output" >&2
        exit 1
    fi
    cmake --build --preset "$preset" -j "$build_jobs"

    if [ "$preset" = fuzz ]; then
        run_fuzzers
    else
        echo "=== $preset: test"
        ./scripts/with-display.sh ctest --preset "$preset" -j "$(nproc)" --timeout 600
    fi
done
