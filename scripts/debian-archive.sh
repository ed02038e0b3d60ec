#!/usr/bin/env bash
# Prints the address of the Debian archive that this machine's apt sources name, for fetching Debian
# source packages through a private apt configuration. Nothing else decides where packages come from.
#
# Reads the one-line form (sources.list and sources.list.d/*.list) and the deb822 form
# (sources.list.d/*.sources) in apt's order, and takes the first URI of the first enabled "deb" or
# "deb-src" entry that lists a Debian release as a suite (security, updates and backports suites are
# not releases) and is signed by the Debian archive keyring; failing that, the first such entry that
# names no key at all, as a plain sources.list line does. Third-party entries name their own key.
#
# Usage: scripts/debian-archive.sh [apt configuration directory]
# Without an argument the files are those of apt's own configuration (normally under /etc/apt).
set -euo pipefail

usage() {
    cat <<'USAGE'
Usage: scripts/debian-archive.sh [APT_CONFIGURATION_DIRECTORY]
       scripts/debian-archive.sh --help

Prints the address of the Debian archive that the apt sources name: those of apt's own configuration
(normally /etc/apt), or those in APT_CONFIGURATION_DIRECTORY (its sources.list and sources.list.d/).
USAGE
}

case "${1:-}" in
    --help | -h) usage; exit 0 ;;
    -*) echo "debian-archive: unknown option '$1' (see --help)" >&2; exit 2 ;;
esac
if [ "$#" -gt 1 ]; then
    echo "debian-archive: takes one apt configuration directory, got $# arguments (see --help)" >&2
    exit 2
fi
if [ "$#" -eq 1 ] && [ ! -d "$1" ]; then
    echo "debian-archive: $1 is not a directory (see --help)" >&2
    exit 2
fi

if [ "$#" -gt 0 ]; then
    source_list="$1/sources.list"
    source_parts="$1/sources.list.d"
else
    source_list=/etc/apt/sources.list
    source_parts=/etc/apt/sources.list.d
    if command -v apt-config >/dev/null 2>&1; then
        eval "$(apt-config shell source_list Dir::Etc::sourcelist/f source_parts Dir::Etc::sourceparts/d)"
    fi
fi

# apt reads sources.list first, then the parts in the order of their names, whatever their form.
files=()
[ -f "$source_list" ] && files+=("$source_list")
while IFS= read -r f; do
    files+=("$f")
done < <(find "$source_parts" -maxdepth 1 -type f \( -name '*.list' -o -name '*.sources' \) 2>/dev/null | LC_ALL=C sort)

archive=""
if [ "${#files[@]}" -gt 0 ]; then
    archive="$(awk '
        # Debian releases by codename and by their archive aliases.
        BEGIN {
            n = split("buster bullseye bookworm trixie forky duke sid " \
                      "oldoldstable oldstable stable testing unstable", names, " ")
            for (i = 1; i <= n; ++i) release[names[i]] = 1
        }

        function trim(s) { gsub(/[ \t]+/, " ", s); sub(/^ /, "", s); sub(/ $/, "", s); return s }

        function consider(types, uris, suites, signedBy,    t, nt, s, ns, u, isSource, isRelease, i, key) {
            nt = split(types, t, " ")
            for (i = 1; i <= nt; ++i) if (t[i] == "deb" || t[i] == "deb-src") isSource = 1
            ns = split(suites, s, " ")
            for (i = 1; i <= ns; ++i) if (s[i] in release) isRelease = 1
            if (! isSource || ! isRelease || split(uris, u, " ") == 0 || u[1] ~ /^cdrom:/) return

            key = signedBy == "" ? "none" \
                : (" " signedBy " ") ~ /[ ,\/]debian-archive-keyring\.(gpg|pgp)[ ,]/ ? "debian" : "other"
            if (key == "debian" && signedArchive == "") signedArchive = u[1]
            if (key == "none" && unsignedArchive == "") unsignedArchive = u[1]
        }

        # deb822: paragraphs of "Field: value", continued on lines that start with white space.
        function flush() {
            if (tolower(enabled) != "no") consider(types, uris, suites, signedBy)
            types = uris = suites = signedBy = enabled = field = ""
        }

        FNR == 1 { flush() }

        FILENAME ~ /\.sources$/ {
            if ($0 ~ /^#/) next
            if ($0 ~ /^[ \t]*$/) { flush(); next }
            if ($0 ~ /^[ \t]/) {
                # Only Signed-By runs over several lines: an inline key, which is not a file.
                if (field == "signed-by") signedBy = "(inline key)"
                else if (field == "uris") uris = trim(uris " " $0)
                else if (field == "suites") suites = trim(suites " " $0)
                else if (field == "types") types = trim(types " " $0)
                next
            }
            colon = index($0, ":")
            if (colon == 0) next
            field = tolower(trim(substr($0, 1, colon - 1)))
            value = trim(substr($0, colon + 1))
            if (field == "types") types = value
            else if (field == "uris") uris = value
            else if (field == "suites") suites = value
            else if (field == "signed-by") signedBy = value
            else if (field == "enabled") enabled = value
            next
        }

        # One-line form: type, [options], URI, suite, components.
        {
            line = $0
            sub(/#.*/, "", line)
            line = trim(line)
            if (line !~ /^deb(-src)? /) next
            type = line; sub(/ .*/, "", type)
            line = substr(line, length(type) + 2)
            key = ""
            if (substr(line, 1, 1) == "[") {
                end = index(line, "]")
                if (end == 0) next
                nopt = split(substr(line, 2, end - 2), options, " ")
                for (i = 1; i <= nopt; ++i)
                    if (tolower(options[i]) ~ /^signed-by=/) key = substr(options[i], 11)
                line = trim(substr(line, end + 1))
            }
            split(line, f, " ")
            consider(type, f[1], f[2], key)
        }

        END {
            flush()
            print signedArchive != "" ? signedArchive : unsignedArchive
        }
    ' "${files[@]}")"
fi

if [ -z "$archive" ]; then
    {
        echo "No Debian archive found in the apt sources ($source_list, ${source_parts%/}/*.list, ${source_parts%/}/*.sources)."
        echo "Add an entry for a Debian release and your Debian mirror, for example a stanza in"
        echo "${source_parts%/}/debian.sources:"
        echo "    Types: deb"
        echo "    URIs: <address of your Debian mirror>"
        echo "    Suites: bookworm"
        echo "    Components: main"
        echo "    Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
    } >&2
    exit 1
fi

echo "$archive"
