#!/usr/bin/env bash
# vrk lookup on running text: a text of WORDS word tokens (the project's texts, repeated as
# needed) on standard input, as text, as JSON and with --unknown; wall time and peak RSS of the
# whole process (/usr/bin/time), RUNS times each.
#
#   bench/lookup_text_bench.sh [BUILD_DIR] [WORDS] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
words=${2:-100000}
runs=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
vrk=$build/tools/vrk/vrk
# Lines of the texts, over and over, until they hold WORDS words as vrk counts them (runs of
# Cyrillic letters, hyphenated ones whole).
perl -CSD -ne 'BEGIN { $want = shift } $n = () = /\p{Cyrillic}+(?:-\p{Cyrillic}+)*/g;
    next unless $n; print; $have += $n; if ($have >= $want) { print STDERR "$have\n"; exit }' \
    "$words" <(for ((k = 0; k < 100; k++)); do
        cat "$root/bench/data/fourbattles-udm.txt" "$root/bench/data/udmwiki.txt"
    done) >"$work/text" 2>"$work/count" || true
have=$(cat "$work/count")
distinct=$("$vrk" lookup "$build/lexicon/udm.vrk" --grammar "$build/morph/udm.morph" \
    --format json <"$work/text" | wc -l)
echo "text: $have words, $distinct distinct, $(wc -c <"$work/text") bytes"
printf '%-10s %4s %8s %10s\n' mode run seconds "peak KB"
for ((i = 0; i < runs; i++)); do
    for mode in text json unknown; do
        case $mode in
            text) args=() ;;
            json) args=(--format json) ;;
            unknown) args=(--unknown) ;;
        esac
        r=$( { /usr/bin/time -f '%e %M' "$vrk" lookup "$build/lexicon/udm.vrk" \
            --grammar "$build/morph/udm.morph" "${args[@]}" <"$work/text" >/dev/null; } 2>&1 |
            tail -1)
        printf '%-10s %4s %8s %10s\n' "$mode" "$i" $r
    done
done
