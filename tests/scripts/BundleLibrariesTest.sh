#!/usr/bin/env bash
# The plug-in's module needs no shared library beyond a fixed list: the C and C++ runtimes and the
# font and image libraries JUCE links on Debian, with what those bring along. A library compiled in
# statically (JUCE, the FFT) must not turn into a run-time dependency a user's machine may lack.
#
# Usage: BundleLibrariesTest.sh path/to/Tembra.so [extra allowed soname pattern ...]
# (the sanitizer builds pass their runtimes as extras).
set -uo pipefail

module="$1"
shift

allowed=(
    linux-vdso.so.1 ld-linux-x86-64.so.2
    libc.so.6 libm.so.6 libstdc++.so.6 libgcc_s.so.1
    libfontconfig.so.1 libfreetype.so.6 libpng16.so.16 libjpeg.so.62 libz.so.1
    # brought by fontconfig and freetype
    libexpat.so.1 libbrotlidec.so.1 libbrotlicommon.so.1
    "$@"
)

if [ ! -f "$module" ]; then
    echo "FAIL: no module at $module"
    exit 1
fi

listing="$(ldd "$module" 2>&1)" || { echo "FAIL: ldd $module: $listing"; exit 1; }

failures=0
while read -r name rest; do
    [ -n "$name" ] || continue
    soname="${name##*/}"
    if [[ "$rest" == *"not found"* ]]; then
        echo "FAIL: $soname not found"
        failures=$((failures + 1))
        continue
    fi
    ok=0
    for pattern in "${allowed[@]}"; do
        # shellcheck disable=SC2053  # the extras are glob patterns
        [[ "$soname" == $pattern ]] && ok=1 && break
    done
    if [ "$ok" -eq 0 ]; then
        echo "FAIL: $module needs $soname, which is not on the list"
        failures=$((failures + 1))
    fi
done <<<"$listing"

if [ "$failures" -gt 0 ]; then
    echo "$listing"
    exit 1
fi
echo "ok: $(wc -l <<<"$listing") libraries, all on the list"
