#!/usr/bin/env bash
# Installs a built Tembra.vst3 bundle as ~/.vst3/Tembra.vst3, where Linux VST3 hosts look for
# plug-ins, replacing any earlier one whole.
#
# Usage: install.sh [path/to/Tembra.vst3]   (default: the Release build's bundle)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bundle="${1:-$root/build/release/Tembra_artefacts/Release/VST3/Tembra.vst3}"

if [ ! -d "$bundle" ]; then
    echo "install: no bundle at $bundle" >&2
    exit 1
fi

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Tembra.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Tembra.vst3"
