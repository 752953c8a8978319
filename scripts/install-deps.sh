#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
set -euo pipefail
packages=(
    cmake g++ make pkg-config
    qt6-base-dev libgl-dev
    libjpeg62-turbo-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    mdbtools
    xvfb xauth imagemagick xdotool
    fonts-dejavu-core time
    zlib1g-dev sdcv dictd dict dictzip
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js and npm may come from elsewhere than Debian (a newer Node bundles its own npm, and
# Debian's npm package then cannot be installed beside it): only the commands matter.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The second independent reader used by the tests: mdb-reader from the npm registry.
here=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -d "$here/tests/node/node_modules/mdb-reader" ]; then
    (cd "$here/tests/node" && npm install --no-audit --no-fund --silent) ||
        echo "warning: mdb-reader could not be installed; tests that need it will be skipped" >&2
fi
