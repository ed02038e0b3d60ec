#!/usr/bin/env bash
# Installs a built Tembra.vst3 bundle as ~/.vst3/Tembra.vst3, where Linux VST3 hosts look for
# plug-ins, replacing any earlier one whole. Anything that is not a built Tembra bundle is refused
# and the installed plug-in stays as it was; so does it when the copy fails half-way.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
default_bundle="$root/build/release/Tembra_artefacts/Release/VST3/Tembra.vst3"

usage() {
    cat <<EOF
Usage: scripts/install.sh [path/to/Tembra.vst3]
       scripts/install.sh --help

Installs a built Tembra.vst3 bundle as ~/.vst3/Tembra.vst3, replacing the installed one.
Without a path it installs the Release build's bundle:
    $default_bundle
EOF
}

case "${1:-}" in
    --help | -h) usage; exit 0 ;;
    -*) echo "install: unknown option '$1' (see --help)" >&2; exit 2 ;;
esac
if [ "$#" -gt 1 ]; then
    echo "install: takes one bundle, got $# arguments (see --help)" >&2
    exit 2
fi
# An empty path is a mistake (an unset variable, say), not a request for the default bundle.
if [ "$#" -eq 1 ] && [ -z "$1" ]; then
    echo "install: an empty path names no bundle (see --help)" >&2
    exit 2
fi
bundle="${1:-$default_bundle}"

refuse() {
    echo "install: $bundle is not a built Tembra.vst3 bundle: $*; nothing was installed" >&2
    exit 1
}

# The bundle's identity as JUCE's build writes it: the module's factory and its audio class, by the
# names this plug-in is built with. The file is JSON5 (trailing commas), one key per line.
identity() {
    awk '
        function value(line) { sub(/^[^:]*:[ \t]*"/, "", line); sub(/",?[ \t]*$/, "", line); return line }

        depth == 1 && /^[ \t]*"Name"[ \t]*:/ { name = value($0) }
        depth == 1 && /^[ \t]*"Factory Info"[ \t]*:/ { inFactory = 1 }
        inFactory && depth == 2 && /^[ \t]*"Vendor"[ \t]*:/ { vendor = value($0) }
        depth == 3 && /^[ \t]*"Name"[ \t]*:/ { className = value($0) }
        depth == 3 && /^[ \t]*"Category"[ \t]*:/ { category = value($0) }

        {
            depth += gsub(/[{[]/, "&") - gsub(/[]}]/, "&")
            if (depth < 2) inFactory = 0
            if (depth < 3) {
                if (category == "Audio Module Class") audioClass = className
                className = category = ""
            }
        }

        END { print name "/" vendor "/" audioClass }
    ' "$1"
}

if [ ! -e "$bundle" ]; then
    if [ "$#" -eq 0 ]; then
        echo "install: no bundle at $bundle; build it with scripts/build.sh" >&2
    else
        echo "install: no bundle at $bundle" >&2
    fi
    exit 1
fi
[ -d "$bundle" ] || refuse "it is not a folder"

module="$bundle/Contents/x86_64-linux/Tembra.so"
info="$bundle/Contents/Resources/moduleinfo.json"
[ -f "$module" ] || refuse "it has no module Contents/x86_64-linux/Tembra.so"
[ "$(head -c 4 "$module" | od -An -c | tr -d ' ')" = '177ELF' ] || refuse "its module is not a shared library"
LC_ALL=C grep -aq GetPluginFactory "$module" || refuse "its module is not a VST3 module"
[ -f "$info" ] || refuse "it has no Contents/Resources/moduleinfo.json"
found="$(identity "$info")"
[ "$found" = "Tembra/Vantor/Tembra" ] \
    || refuse "its moduleinfo.json names plug-in/vendor/class '$found', not 'Tembra/Vantor/Tembra'"

# Copy beside the installed bundle, then swap: a copy that fails leaves the installed one whole.
target="$HOME/.vst3/Tembra.vst3"
mkdir -p "$HOME/.vst3"
staging="$(mktemp -d "$HOME/.vst3/.tembra-install.XXXXXX")"
trap 'rm -rf "$staging"' EXIT
if ! cp -R "$bundle/." "$staging/new"; then
    echo "install: copying $bundle failed; $target is unchanged" >&2
    exit 1
fi
if [ -e "$target" ] || [ -L "$target" ]; then
    mv "$target" "$staging/old"
fi
if ! mv "$staging/new" "$target"; then
    [ ! -e "$staging/old" ] || mv "$staging/old" "$target"
    echo "install: could not put the new bundle in place; $target is unchanged" >&2
    exit 1
fi
echo "Installed $target"
