#!/usr/bin/env bash
# scripts/debian-archive.sh on sample apt configurations: which entry it takes, and that it stops
# with a message saying what to configure when there is none.
set -uo pipefail

lookup="$(cd "$(dirname "$0")/../.." && pwd)/scripts/debian-archive.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# check NAME EXPECTED: runs the lookup on $etc; EXPECTED is an address, or "none" for a refusal.
check() {
    local name="$1" expected="$2" out err rc
    out="$("$lookup" "$etc" 2>"$work/stderr")"
    rc=$?
    err="$(cat "$work/stderr")"

    if [ "$expected" = none ]; then
        if [ "$rc" -eq 0 ] || ! grep -q "sources.list.d/debian.sources" <<<"$err" || ! grep -q "Suites:" <<<"$err"; then
            echo "FAIL $name: expected a refusal that says what to configure, got rc=$rc out='$out' err='$err'"
            failures=$((failures + 1))
        fi
    elif [ "$rc" -ne 0 ] || [ "$out" != "$expected" ]; then
        echo "FAIL $name: expected '$expected', got rc=$rc out='$out' err='$err'"
        failures=$((failures + 1))
    fi
}

# new_case: an empty apt configuration directory in $etc.
new_case() {
    etc="$work/$1"
    mkdir -p "$etc/sources.list.d"
}

keyring=/usr/share/keyrings/debian-archive-keyring.gpg

new_case deb822-security-first
cat >"$etc/sources.list.d/debian.sources" <<EOF
# Security first, then the release with its updates.
Types: deb
URIs: http://security.example/archive-security
Suites: bookworm-security
Components: main
Signed-By: $keyring

Types: deb deb-src
URIs: http://main.example/archive
Suites: bookworm bookworm-updates
Components: main
Signed-By: $keyring
EOF
check "deb822: the release stanza, not security" http://main.example/archive

new_case deb822-several-uris
cat >"$etc/sources.list.d/mirrors.sources" <<EOF
types: deb
uris: http://first.example/archive
 http://second.example/archive
suites: trixie
components: main
signed-by: /usr/share/keyrings/debian-archive-keyring.pgp
EOF
check "deb822: field names in any case, URIs over two lines, the .pgp keyring" http://first.example/archive

new_case deb822-disabled-and-third-party
cat >"$etc/sources.list.d/a-vendor.sources" <<EOF
Types: deb
URIs: http://vendor.example/apt
Suites: stable
Components: main
Signed-By: /usr/share/keyrings/vendor.gpg
EOF
cat >"$etc/sources.list.d/b-debian.sources" <<EOF
Enabled: no
Types: deb
URIs: http://disabled.example/archive
Suites: bookworm
Components: main

Types: deb
URIs: http://inline-key.example/archive
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEZ0000000000000000000000000000000000000000000000000000000000
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb
URIs: http://main.example/archive
Suites: bookworm
Components: main
EOF
check "deb822: past a vendor's own key, a disabled stanza and an inline key, to an unsigned release" \
    http://main.example/archive

new_case one-line
cat >"$etc/sources.list" <<EOF
# deb http://commented.example/archive bookworm main
deb http://security.example/archive-security bookworm-security main
deb [ arch=amd64 signed-by=$keyring ] http://main.example/archive bookworm main contrib
EOF
check "one-line: options in brackets, security skipped" http://main.example/archive

new_case one-line-any-name
echo "deb [signed-by=/etc/apt/keyrings/vendor.asc] http://vendor.example/apt bookworm stable" \
    >"$etc/sources.list.d/00-vendor.list"
printf 'deb-src\thttp://main.example/archive\ttrixie main # with a comment\n' >"$etc/sources.list.d/zz-mirror.list"
check "one-line: any .list name, deb-src, tabs, a vendor with its own key skipped" http://main.example/archive

new_case signed-preferred
echo "deb http://unsigned.example/archive sid main" >"$etc/sources.list"
cat >"$etc/sources.list.d/debian.sources" <<EOF
Types: deb
URIs: http://signed.example/archive
Suites: bookworm
Components: main
Signed-By: $keyring
EOF
check "an entry signed by the Debian keyring comes before one that names no key" http://signed.example/archive

new_case no-debian-archive
echo "deb http://commented.example/archive bookworm main" | sed 's/^/# /' >"$etc/sources.list"
cp "$work/deb822-security-first/sources.list.d/debian.sources" "$etc/sources.list.d/debian.sources.disabled"
cat >"$etc/sources.list.d/vendor.sources" <<EOF
Types: deb
URIs: http://vendor.example/apt
Suites: nodistro
Components: main
EOF
check "only comments, a disabled file and a vendor: refused" none

new_case empty
check "no apt sources at all: refused" none

[ "$failures" -eq 0 ] || exit 1
echo "all cases passed"
