#!/usr/bin/env bash
# Two StarDict editions side by side in one run, as a reader meets them: one sdcv lookup as a
# whole process (wall time and peak RSS, by /usr/bin/time), the first in a new home (sdcv then
# makes its cache of the index's page offsets, once per user) and the next ones with that cache;
# then the share of the texts' word tokens each edition finds (lookup_coverage), and the sizes.
# The runs of the two editions alternate, so that the shared machine's load falls on both.
#
#   bench/edition_bench.sh OLD_DIR NEW_DIR [BUILD_DIR] [RUNS]
#
# OLD_DIR, NEW_DIR: folders of a published edition (*-udm-rus.ifo and the rest).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
build=$(cd "${3:-$root/build}" && pwd)
runs=${4:-5}
command -v sdcv >/dev/null || { echo "missing sdcv (Debian: sdcv)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
words=(мыноз гуртъёсазы зеч адзиз кароз)

book() { sed -n 's/^bookname=//p' "$1"/*-udm-rus.ifo; }

# One lookup in HOME $2 of edition $1: "seconds KB".
one() {
    local out
    out=$( { HOME=$2 XDG_CACHE_HOME=$2/.cache /usr/bin/time -f '%e %M' \
        sdcv -n -e --data-dir "$1" -u "$(book "$1")" "$3" >/dev/null; } 2>&1 | tail -1)
    echo "$out"
}

for edition in old new; do
    dir=${!edition}
    # sdcv keeps its cache beside the index where it may write: the copy is the reader's own.
    mkdir -p "$work/$edition/home"
    cp -a "$dir" "$work/$edition/book"
    rm -f "$work/$edition/book"/*.oft
done
printf '%-6s %-12s %-10s %8s %10s\n' edition word run seconds "peak KB"
for w in "${words[@]}"; do
    for edition in old new; do
        rm -rf "$work/$edition/home"/.cache "$work/$edition/book"/*.oft
        read -r s kb < <(one "$work/$edition/book" "$work/$edition/home" "$w")
        printf '%-6s %-12s %-10s %8s %10s\n' "$edition" "$w" first "$s" "$kb"
    done
    for ((i = 0; i < runs; i++)); do
        for edition in old new; do
            read -r s kb < <(one "$work/$edition/book" "$work/$edition/home" "$w")
            printf '%-6s %-12s %-10s %8s %10s\n' "$edition" "$w" "cached $i" "$s" "$kb"
        done
    done
done
echo
for edition in old new; do
    echo "== $edition: $(du -b "${!edition}"/*-udm-rus.* | awk '{s += $1} END {print s}') bytes" \
        "(udm-rus book)"
    "$build/bench/lookup_coverage" "$build/tools/vrk/vrk" "$build/lexicon/udm.vrk" \
        "$build/morph/udm.morph" "$work/$edition/book" "$root/bench/data/udmwiki.txt" \
        "$root/bench/data/fourbattles-udm.txt" | head -5
    "$build/bench/lookup_coverage" "$build/tools/vrk/vrk" "$build/lexicon/udm.vrk" \
        "$build/morph/udm.morph" "$work/$edition/book" "$root/bench/data/udmwiki.txt" \
        --half second | sed -n 2,3p
done
