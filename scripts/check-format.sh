#!/usr/bin/env bash
# The C++ sources keep the layout .clang-format gives them: check-format.sh SOURCE_DIR
# Exits 77 (skipped for ctest) when clang-format or the git checkout is missing.
set -euo pipefail
cd "$1"
command -v clang-format >/dev/null || { echo "skipped: clang-format is not installed"; exit 77; }
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "skipped: not a git checkout"; exit 77; }
git ls-files -z -- '*.cpp' '*.h' ':!third_party' | xargs -0 clang-format --dry-run --Werror
