#!/usr/bin/env bash
# Installs every build and test dependency of Tembra from the Debian package registry and unpacks
# JUCE 8.0.6 (Debian's own source package, from the trixie release) into .cache/.
# Idempotent: when everything is present it returns in about a second.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cache="$root/.cache"
juce_version="8.0.6+ds-2"
juce_dir="$cache/juce-8.0.6"

packages=(
    # toolchain
    cmake ninja-build g++ pkg-config dpkg-dev debian-archive-keyring
    # JUCE's Linux dependencies (Debian's patches link the system zlib, libpng and libjpeg)
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libfreetype-dev libfontconfig1-dev libasound2-dev libpng-dev libjpeg-dev zlib1g-dev
    # fonts that the editor resolves by family name
    fonts-jetbrains-mono
    # tests: display, window manager, screenshots, oracles, sanitizer and fuzzer runtimes
    xvfb xauth openbox x11-apps imagemagick libgtest-dev libgmock-dev libbenchmark-dev libebur128-dev
    clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if [ "${#missing[@]}" -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f "$juce_dir/.tembra-unpacked" ]; then
    exit 0
fi

# JUCE: a private apt configuration so the system's sources and lists stay untouched. The archive is
# the one the machine's own apt sources name; without one this stops and says what to configure.
archive_uri="$("$root/scripts/debian-archive.sh")"

apt_dir="$cache/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/src"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive_uri trixie main" \
    > "$apt_dir/sources.list"
apt_opts=(
    -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
    -o "Dir::Etc::sourceparts=-"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache::Archives=$apt_dir/archives"
    -o "APT::Get::List-Cleanup=0"
    -o "APT::Sandbox::User=root"
)

echo "setup: fetching JUCE $juce_version source from $archive_uri (trixie)"
apt-get "${apt_opts[@]}" -qq update
(cd "$apt_dir/src" && apt-get "${apt_opts[@]}" -qq source --download-only "juce=$juce_version")

rm -rf "$juce_dir"
dpkg-source -x "$apt_dir/src/juce_${juce_version}.dsc" "$juce_dir" >/dev/null
touch "$juce_dir/.tembra-unpacked"
echo "setup: JUCE unpacked into $juce_dir"
