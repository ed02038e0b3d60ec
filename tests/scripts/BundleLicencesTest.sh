#!/usr/bin/env bash
# The licence texts of what the module carries (the fonts' OFL texts and PFFFT's notice) travel in
# the bundle's Contents/Resources, as built and as the install script puts it in a user's ~/.vst3.
#
# Usage: BundleLicencesTest.sh path/to/Tembra.vst3 path/to/install.sh licence-text ...
set -uo pipefail

bundle="$1"
install="$2"
shift 2
texts=("$@")

failures=0

check_bundle() {
    local where="$1" resources="$1/Contents/Resources"

    for text in "${texts[@]}"; do
        local name
        name="$(basename "$text")"

        if [ ! -s "$resources/$name" ]; then
            echo "FAIL: $where has no $name"
            failures=$((failures + 1))
        elif ! cmp -s "$text" "$resources/$name"; then
            echo "FAIL: $where carries a $name that differs from resources/$name"
            failures=$((failures + 1))
        fi
    done
}

check_bundle "$bundle"

# The install step, run for a home of its own so that the test leaves the user's ~/.vst3 alone.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

if HOME="$home" bash "$install" "$bundle" >/dev/null; then
    check_bundle "$home/.vst3/Tembra.vst3"
else
    echo "FAIL: the install script failed"
    failures=$((failures + 1))
fi

if [ "$failures" -gt 0 ]; then
    exit 1
fi

echo "PASS: ${#texts[@]} licence texts in the built and the installed bundle"
