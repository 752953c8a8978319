# Shared by the desktop tests (sourced): a temporary folder, skipping, installing the build tree.
set -euo pipefail
: "${TOLVARIN_BUILD_DIR:?run through ctest}"

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvarin-desktop.XXXXXX")
trap 'rm -rf "$work"' EXIT

skip() {
    echo "SKIP: $*"
    exit 77
}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 ||
            skip "$tool is not installed (scripts/install-deps.sh --tests installs it)"
    done
}

# Installs the build tree under $1 (a DESTDIR) with the prefix /usr, as the package does.
install_tree() {
    DESTDIR="$1" cmake --install "$TOLVARIN_BUILD_DIR" --prefix /usr >/dev/null
}
