#!/usr/bin/env bash
# Publish benchmark: for each size, time `vrk publish` in each format against the work it is
# measured by, `vrk export` of the same table to TSV followed by compressing that TSV with
# dictzip (and, for reference, gzip -6). One run each (these take minutes at a million entries);
# /usr/bin/time gives wall time, CPU time (user + system) and peak RSS. See bench/README.md.
#
#   bench/publish_bench.sh [BUILD_DIR] [WORK_DIR]
#
# Environment: SIZES (default "50000 1000000"), FORMATS (default "stardict dsl dictd"),
# TOLVARIN_SHARED_DIR (default ../shared). Dictionaries are made as bench/load_bench.sh makes
# them and kept in WORK_DIR (dict-N.vrk); REGEN=1 rebuilds them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=${2:-${TMPDIR:-/tmp}/tolvarin-bench}
sizes=${SIZES:-"50000 1000000"}
formats=${FORMATS:-"stardict dsl dictd"}
lexicon=${TOLVARIN_SHARED_DIR:-$root/../shared}/data/udm-rus-sample.tsv
vrk=$build/tools/vrk/vrk
gen=$build/bench/gen_dictionary
for tool in "$vrk" "$gen"; do
    [ -x "$tool" ] || { echo "missing $tool: build first (cmake --build $build)" >&2; exit 1; }
done
for tool in dictzip gzip /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool (Debian: dictzip, gzip, time)" >&2; exit 1; }
done
mkdir -p "$work"

# Runs a command once under /usr/bin/time; prints "wall cpu rss_mb".
timed() {
    /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" >/dev/null
    awk '{ printf "%.2f %.2f %.1f\n", $1, $2 + $3, $4 / 1024 }' "$work/time.txt"
}

printf '%-10s %-28s %9s %9s %9s %10s\n' entries step wall_s cpu_s rss_MB output_MB
for n in $sizes; do
    db=$work/dict-$n.vrk
    if [ ! -f "$db" ] || [ "${REGEN:-0}" = 1 ]; then
        lexArgs=()
        [ -f "$lexicon" ] && lexArgs=(--lexicon "$lexicon")
        "$gen" "$n" --seed 1 "${lexArgs[@]}" >"$work/dict-$n.tsv"
        "$vrk" create "$db" --from "$work/dict-$n.tsv" --force >/dev/null
    fi
    row() { printf '%-10s %-28s %9s %9s %9s %10s\n' "$n" "$1" $2 "$3"; }
    size() { du -sm "$1" | cut -f1; }

    tsv=$work/export-$n.tsv
    r=$(timed sh -c "'$vrk' export '$db' Словарь --format tsv > '$tsv'")
    row "export tsv" "$r" "$(size "$tsv")"
    rm -f "$tsv.dz"
    r=$(timed dictzip -k "$tsv")
    row "dictzip of the tsv" "$r" "$(size "$tsv.dz")"
    r=$(timed sh -c "gzip -6 -c '$tsv' > '$tsv.gz'")
    row "gzip -6 of the tsv" "$r" "$(size "$tsv.gz")"
    rm -f "$tsv" "$tsv.dz" "$tsv.gz"
    for f in $formats; do
        for d in udm-rus both; do
            out=$work/publish-$n-$f-$d
            rm -rf "$out"
            r=$(timed "$vrk" publish "$db" --format "$f" --direction "$d" --out "$out")
            row "publish $f $d" "$r" "$(size "$out")"
            rm -rf "$out"
        done
    done
done
