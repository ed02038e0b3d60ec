#!/usr/bin/env bash
# Builds and runs the whole test suite: Release, then AddressSanitizer + UndefinedBehaviorSanitizer,
# then ThreadSanitizer. Pass preset names to run only some of them (scripts/test.sh release).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

presets=("$@")
[ "${#presets[@]}" -gt 0 ] || presets=(release asan tsan)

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

for preset in "${presets[@]}"; do
    echo "=== $preset: build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$build_jobs"

    echo "=== $preset: test"
    ./scripts/with-display.sh ctest --preset "$preset" -j "$(nproc)" --timeout 600
done
