#!/usr/bin/env bash
# Load benchmark: for each size, generate a dictionary (seeded from the shared lexicon when it is
# there), build the Jet file with `vrk create`, then time reading the whole table with a warm page
# cache: `cat` (the I/O floor), mdbtools' `mdb-export`, our `bench_load` and `vrk export` (CSV,
# as mdb-export writes it). Also records the peak RSS of each reader. See bench/README.md.
#
#   bench/load_bench.sh [BUILD_DIR] [WORK_DIR]
#
# Environment: SIZES (default "50000 1000000"), RUNS (timed runs per command, default 5),
# REGEN=1 (rebuild files that exist), TOLVARIN_SHARED_DIR (default ../shared).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=${2:-${TMPDIR:-/tmp}/tolvarin-bench}
sizes=${SIZES:-"50000 1000000"}
runs=${RUNS:-5}
lexicon=${TOLVARIN_SHARED_DIR:-$root/../shared}/data/udm-rus-sample.tsv
table=Словарь

vrk=$build/tools/vrk/vrk
gen=$build/bench/gen_dictionary
load=$build/bench/bench_load
for tool in "$vrk" "$gen" "$load"; do
    [ -x "$tool" ] || { echo "missing $tool: build first (cmake --build $build)" >&2; exit 1; }
done
for tool in mdb-export /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool (Debian: mdbtools, time)" >&2; exit 1; }
done
mkdir -p "$work"

# Runs a shell command once to warm up, then RUNS times; prints the median wall time and the
# median CPU time (user + system) in seconds. The CPU time is the steadier figure when other
# work shares the machine.
measure() {
    local cmd=$1 times=$work/times.txt
    : >"$times"
    eval "$cmd" 2>/dev/null
    for _ in $(seq "$runs"); do
        { time eval "$cmd" 2>/dev/null; } 2>>"$times"
    done
    sort -g -k1,1 "$times" | awk '{ w[NR] = $1 } END { printf "%s ", w[int((NR + 1) / 2)] }'
    awk '{ print $2 + $3 }' "$times" | sort -g | awk '{ c[NR] = $1 } END { print c[int((NR + 1) / 2)] }'
}
TIMEFORMAT='%3R %3U %3S'

# Peak resident set size in MB of one run.
peakRss() {
    /usr/bin/time -f %M -o "$work/rss.txt" sh -c "$1" >/dev/null
    awk '{ printf "%.1f", $1 / 1024 }' "$work/rss.txt"
}

results=()
for n in $sizes; do
    tsv=$work/dict-$n.tsv
    db=$work/dict-$n.vrk
    if [ ! -f "$db" ] || [ "${REGEN:-0}" = 1 ]; then
        lexArgs=()
        [ -f "$lexicon" ] && lexArgs=(--lexicon "$lexicon")
        echo "== $n entries: generating ${lexArgs[*]:+with the lexicon}"
        /usr/bin/time -f "   gen_dictionary: %e s" "$gen" "$n" --seed 1 "${lexArgs[@]}" >"$tsv"
        /usr/bin/time -f "   vrk create: %e s, peak RSS %M KB" "$vrk" create "$db" --from "$tsv" --force
    fi
    bytes=$(stat -c %s "$db")
    echo "== $n entries: $db, $((bytes / 1048576)) MB"
    cat "$db" >/dev/null # warm the page cache

    tCat=$(measure "cat '$db' > /dev/null")
    tExport=$(measure "mdb-export '$db' '$table' > /dev/null")
    tLoad=$(measure "'$load' '$db' > /dev/null")
    tVrk=$(measure "'$vrk' export '$db' '$table' --format csv > /dev/null")
    rssCat=$(peakRss "cat '$db' > /dev/null")
    rssExport=$(peakRss "mdb-export '$db' '$table' > /dev/null")
    rssLoad=$(peakRss "'$load' '$db'")
    "$load" "$db"
    results+=("$n $bytes $tCat $tExport $tLoad $rssCat $rssExport $rssLoad $tVrk")
done

echo
echo "Median of $runs runs (wall clock / CPU = user + system), seconds; peak RSS in MB."
echo
echo "| entries | file MB | cat | mdb-export | bench_load | export ÷ load | load ÷ cat | RSS cat | RSS mdb-export | RSS bench_load | RSS limit |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for r in "${results[@]}"; do
    # n bytes catWall catCpu exportWall exportCpu loadWall loadCpu rssCat rssExport rssLoad
    echo "$r" | awk '{
        mb = $2 / 1048576
        printf "| %d | %.0f | %.3f / %.3f | %.2f / %.2f | %.3f / %.3f | %.1f× / %.1f× | %.2f× / %.2f× | %s | %s | %s | %.0f |\n",
            $1, mb, $3, $4, $5, $6, $7, $8, $5 / $7, $6 / $8, $7 / $3, $8 / $4, $9, $10, $11, 1.5 * mb + 30
    }'
done
echo
echo "| entries | vrk export (CSV) | mdb-export ÷ vrk export | vrk export ÷ cat |"
echo "|---|---|---|---|"
for r in "${results[@]}"; do
    # the fields above, then vrkWall vrkCpu
    echo "$r" | awk '{
        printf "| %d | %.3f / %.3f | %.1f× / %.1f× | %.2f× / %.2f× |\n",
            $1, $12, $13, $5 / $12, $6 / $13, $12 / $3, $13 / $4
    }'
done
echo
echo "Targets: mdb-export ÷ bench_load and mdb-export ÷ vrk export >= 10; bench_load ÷ cat <= 3,"
echo "vrk export ÷ cat <= 5; RSS bench_load <= RSS limit (1.5 × file + 30 MB)."
