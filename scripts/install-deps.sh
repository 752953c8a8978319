#!/usr/bin/env bash
# Installs the Debian packages that are missing. Without an argument: what building and running
# the program needs. With --tests: also the tests', benchmarks' and fuzzing tool chains, the
# independent readers and the packaging tools the package tests use.
set -euo pipefail
packages=(
    cmake g++ make ninja-build pkg-config
    qt6-base-dev libgl-dev
    libjpeg62-turbo-dev
    fonts-dejavu-core qt6-translations-l10n zlib1g-dev
    python3
)
tests=0
[ "${1:-}" = "--tests" ] && tests=1
if [ $tests = 1 ]; then
    packages+=(
        libgtest-dev libgmock-dev libbenchmark-dev
        clang libclang-rt-14-dev clang-format
        mdbtools
        xvfb xauth imagemagick xdotool openbox
        time
        dpkg-dev lintian fakeroot desktop-file-utils appstream shared-mime-info
        bash-completion man-db
        sdcv dictd dict dictzip
        hunspell libhunspell-dev
    )
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ $tests = 1 ]; then
    # Node.js and npm may come from elsewhere than Debian (a newer Node bundles its own npm, and
    # Debian's npm package then cannot be installed beside it): only the commands matter.
    command -v node >/dev/null 2>&1 || missing+=(nodejs)
    command -v npm >/dev/null 2>&1 || missing+=(npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
[ $tests = 1 ] || exit 0

# The second independent reader used by the tests: mdb-reader from the npm registry.
here=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -d "$here/tests/node/node_modules/mdb-reader" ]; then
    (cd "$here/tests/node" && npm install --no-audit --no-fund --silent) ||
        echo "warning: mdb-reader could not be installed; tests that need it will be skipped" >&2
fi
