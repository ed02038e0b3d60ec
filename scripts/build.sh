#!/usr/bin/env bash
# Installs the build dependencies, builds Tembra.vst3 (Release) and installs it into ~/.vst3.
# It configures the release preset exactly as scripts/test.sh does and builds only the plug-in, so a
# later test run reuses the compiled JUCE and builds every test.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

./scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target Tembra_VST3

bundle="build/release/Tembra_artefacts/Release/VST3/Tembra.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Tembra.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Tembra.vst3"
