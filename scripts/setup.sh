#!/usr/bin/env bash
# Installs every build and test dependency of Tembra from the Debian package registry and unpacks
# two of Debian's source packages (from the trixie release) into .cache/: JUCE 8.0.6, and libsoxr,
# whose source carries PFFFT, the spectrum analyser's FFT.
# Idempotent: when everything is present it returns in about a second.
set -euo pipefail

usage() {
    cat <<'USAGE'
Usage: scripts/setup.sh
       scripts/setup.sh --help

Installs the packages that the build and the tests need (with apt-get, through sudo when not run as
root) and unpacks the JUCE and libsoxr source packages from Debian's trixie suite into .cache/.
Takes no arguments.
USAGE
}

# Every argument counts, an empty one too: only --help is taken.
for argument in "$@"; do
    case "$argument" in
        --help | -h) usage; exit 0 ;;
        *) echo "setup: unknown argument '$argument'; it takes none (see --help)" >&2; exit 2 ;;
    esac
done

root="$(cd "$(dirname "$0")/.." && pwd)"
cache="$root/.cache"
juce_version="8.0.6+ds-2"
juce_dir="$cache/juce-8.0.6"
soxr_version="0.1.3-4"
soxr_dir="$cache/libsoxr-0.1.3"

packages=(
    # toolchain
    cmake ninja-build g++ pkg-config dpkg-dev debian-archive-keyring
    # JUCE's Linux dependencies (Debian's patches link the system zlib, libpng and libjpeg)
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libfreetype-dev libfontconfig1-dev libasound2-dev libpng-dev libjpeg-dev zlib1g-dev
    # fonts that the editor resolves by family name
    fonts-jetbrains-mono
    # tests: display, window manager, screenshots, oracles, property testing, sanitizer and fuzzer runtimes
    xvfb xauth openbox x11-utils x11-apps imagemagick libgtest-dev libgmock-dev libbenchmark-dev libebur128-dev
    librapidcheck-dev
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

if [ -f "$juce_dir/.tembra-unpacked" ] && [ -f "$soxr_dir/.tembra-unpacked" ]; then
    exit 0
fi

# Source packages: a private apt configuration so the system's sources and lists stay untouched. The
# archive is the one the machine's own apt sources name; without one this stops and says what to
# configure.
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

# Says what to do when the archive the apt sources name cannot give the two packages.
explain_trixie() {
    {
        echo "setup: the two source packages come from the trixie suite of $archive_uri,"
        echo "setup: the Debian archive named first in this machine's apt sources. If that mirror does not"
        echo "setup: carry trixie, name one that does first (see \"Build and install\" in README.md)."
    } >&2
}

echo "setup: reading the source index of $archive_uri (trixie)"
apt-get "${apt_opts[@]}" -qq update || { explain_trixie; exit 1; }

# Fetches one pinned source package and unpacks it into its folder, unless an earlier run did.
unpack_source() {
    local package="$1" version="$2" dir="$3"
    [ -f "$dir/.tembra-unpacked" ] && return 0
    echo "setup: fetching $package $version source"
    (cd "$apt_dir/src" && apt-get "${apt_opts[@]}" -qq source --download-only "$package=$version") \
        || { explain_trixie; exit 1; }
    rm -rf "$dir"
    dpkg-source -x "$apt_dir/src/${package}_${version}.dsc" "$dir" >/dev/null
    touch "$dir/.tembra-unpacked"
    echo "setup: $package unpacked into $dir"
}

unpack_source juce "$juce_version" "$juce_dir"
unpack_source libsoxr "$soxr_version" "$soxr_dir"
