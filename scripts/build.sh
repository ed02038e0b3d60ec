#!/usr/bin/env bash
# Installs the build dependencies, builds Tembra.vst3 (Release) and installs it into ~/.vst3.
# It configures the release preset exactly as scripts/test.sh does and builds only the plug-in, so a
# later test run reuses the compiled JUCE and builds every test.
set -euo pipefail

usage() {
    cat <<'USAGE'
Usage: scripts/build.sh
       scripts/build.sh --help

Installs what the build needs (scripts/setup.sh), builds Tembra.vst3 in Release (build/release) and
installs it as ~/.vst3/Tembra.vst3 (scripts/install.sh). Takes no arguments.
USAGE
}

# Every argument counts, an empty one too: only --help is taken.
for argument in "$@"; do
    case "$argument" in
        --help | -h) usage; exit 0 ;;
        *) echo "build: unknown argument '$argument'; it takes none (see --help)" >&2; exit 2 ;;
    esac
done

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

./scripts/setup.sh
# Quiet when it works; all of cmake's words when it does not.
if ! configure_output="$(cmake --preset release 2>&1)"; then
    printf '%s\n' "$configure_output" >&2
    exit 1
fi
cmake --build --preset release --target Tembra_VST3

./scripts/install.sh
