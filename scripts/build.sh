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

./scripts/install.sh
