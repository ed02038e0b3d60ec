#!/usr/bin/env bash
# scripts/install.sh refuses whatever is not a built Tembra.vst3 and then leaves the installed
# plug-in byte for byte as it was; a copy that fails half-way leaves it too; a built bundle replaces
# it whole. Every run uses a home of its own, never the user's ~/.vst3.
#
# Usage: InstallRefusalsTest.sh path/to/Tembra.vst3 (a built bundle)
set -uo pipefail

bundle="$1"
install="$(cd "$(dirname "$0")/../.." && pwd)/scripts/install.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

if [ ! -f "$bundle/Contents/x86_64-linux/Tembra.so" ]; then
    echo "FAIL: no built bundle at $bundle"
    exit 1
fi

# Every file and link under a folder, with its type, mode and contents' checksum.
listing() {
    (cd "$1" && find . -printf '%y %m %p %l\n' | LC_ALL=C sort && find . -type f -exec md5sum {} + | LC_ALL=C sort)
}

# A home whose ~/.vst3 holds an earlier Tembra.vst3 (bytes of its own, so a replacement shows).
home="$work/home"
installed="$home/.vst3/Tembra.vst3"
install_earlier() {
    rm -rf "$home"
    mkdir -p "$installed/Contents/x86_64-linux" "$installed/Contents/Resources"
    echo "the module installed before" >"$installed/Contents/x86_64-linux/Tembra.so"
    cp "$bundle/Contents/Resources/moduleinfo.json" "$installed/Contents/Resources/"
    echo "a file only the installed bundle has" >"$installed/Contents/Resources/earlier.txt"
}
install_earlier
before="$(listing "$home")"

# copy_of NAME: a copy of the built bundle, at $work/NAME/Tembra.vst3, to spoil.
copy_of() {
    mkdir -p "$work/$1"
    cp -R "$bundle" "$work/$1/Tembra.vst3"
    echo "$work/$1/Tembra.vst3"
}

# refused NAME PATH [PATH_PREFIX]: installing PATH fails with a message and changes nothing.
refused() {
    local name="$1" path="$2" rc
    PATH="${3:-}$PATH" HOME="$home" bash "$install" "$path" >"$work/out" 2>"$work/err"
    rc=$?
    if [ "$rc" -eq 0 ]; then
        fail "$name: installed ($(cat "$work/out"))"
    elif [ ! -s "$work/err" ]; then
        fail "$name: refused (rc=$rc) without a message"
    fi
    if [ "$(listing "$home")" != "$before" ]; then
        fail "$name: the home changed:"
        diff <(echo "$before") <(listing "$home") | head -20
        install_earlier  # so that the next case starts from the same home
    fi
}

mkdir -p "$work/empty"
refused "an empty folder" "$work/empty"

mkdir -p "$work/named/Tembra.vst3/Contents/Resources"
cp "$bundle/Contents/Resources/"* "$work/named/Tembra.vst3/Contents/Resources/"
refused "a folder named Tembra.vst3 without the module" "$work/named/Tembra.vst3"

spoilt="$(copy_of text-module)"
echo "a text that names GetPluginFactory" >"$spoilt/Contents/x86_64-linux/Tembra.so"
refused "a module that is text, not a shared library" "$spoilt"

spoilt="$(copy_of other-library)"
cp "$(ldd /bin/sh | awk '/libc.so/ { print $3 }')" "$spoilt/Contents/x86_64-linux/Tembra.so"
refused "a module that is a shared library but no VST3 module" "$spoilt"

spoilt="$(copy_of no-info)"
rm "$spoilt/Contents/Resources/moduleinfo.json"
refused "a bundle without its moduleinfo.json" "$spoilt"

spoilt="$(copy_of other-vendor)"
sed -i 's/"Vendor": "Vantor"/"Vendor": "Someone Else"/' "$spoilt/Contents/Resources/moduleinfo.json"
refused "a bundle of another vendor" "$spoilt"

spoilt="$(copy_of other-plugin)"
sed -i 's/"Name": "Tembra"/"Name": "Another"/' "$spoilt/Contents/Resources/moduleinfo.json"
refused "another plug-in's bundle" "$spoilt"

refused "a file" "$bundle/Contents/x86_64-linux/Tembra.so"
refused "a path that does not exist" "$work/nowhere/Tembra.vst3"

# A copy that fails half-way: cp writes part of the bundle, then fails.
mkdir -p "$work/failing-cp"
cat >"$work/failing-cp/cp" <<'EOF'
#!/bin/sh
for last; do :; done
mkdir -p "$last/Contents" && echo "half a bundle" >"$last/Contents/partial"
exit 1
EOF
chmod +x "$work/failing-cp/cp"
refused "a copy that fails half-way" "$bundle" "$work/failing-cp:"

# The built bundle is installed, whole and alone: the earlier one's files are gone.
if ! HOME="$home" bash "$install" "$bundle" >"$work/out" 2>"$work/err"; then
    fail "the built bundle was refused: $(cat "$work/err")"
elif [ "$(listing "$installed")" != "$(listing "$bundle")" ]; then
    fail "the installed bundle differs from the built one:"
    diff <(listing "$bundle") <(listing "$installed") | head -20
fi
leftovers="$(cd "$home/.vst3" && find . -mindepth 1 -maxdepth 1 ! -name Tembra.vst3)"
[ -z "$leftovers" ] || fail "the install left $leftovers in ~/.vst3"

[ "$failures" -eq 0 ] || exit 1
echo "PASS: every wrong folder refused with the installed plug-in untouched; the built bundle installed"
