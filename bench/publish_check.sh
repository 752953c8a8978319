#!/usr/bin/env bash
# Publishes a dictionary as StarDict and asks sdcv for every headword and every Russian word,
# all in one sdcv run per dictionary (words on its standard input); prints how many were found.
# The test suite does this for the 20,000-entry lexicon; this script is for the large files.
#
#   bench/publish_check.sh FILE.vrk [BUILD_DIR] [WORK_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
file=$1
build=${2:-$root/build}
work=${3:-${TMPDIR:-/tmp}/tolvarin-publish-check}
vrk=$build/tools/vrk/vrk
command -v sdcv >/dev/null || { echo "missing sdcv (Debian: sdcv)" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work/home"
"$vrk" publish "$file" --format stardict --out "$work/sd"
base=$(basename "$file"); base=${base%.*}

# The words as publish takes them: Udm trimmed; rus split at commas and semicolons, trimmed.
# Words sdcv reads as patterns (* ?) or as other searches (leading / or |) are not asked.
"$vrk" export "$file" Словарь --format tsv | awk -F'\t' -v work="$work" 'NR > 1 {
    udm = $2; gsub(/^[ \t]+|[ \t]+$/, "", udm)
    if (udm != "" && $4 != "") {
        print udm > (work "/udm.txt")
        n = split($3, parts, /[,;]/)
        for (i = 1; i <= n; i++) {
            w = parts[i]; gsub(/^[ \t]+|[ \t]+$/, "", w)
            if (w != "") print w > (work "/rus.txt")
        }
    }
}'
status=0
for side in udm-rus:udm rus-udm:rus; do
    book_suffix=${side%%:*} list=$work/${side##*:}.txt
    [ "$book_suffix" = udm-rus ] && title="$base (удмуртско-русский)" || title="$base (русско-удмуртский)"
    sort -u "$list" | grep -v -e '[*?]' -e '^[/|]' > "$list.asked" || true
    asked=$(wc -l < "$list.asked")
    found=$(HOME=$work/home sdcv -e --data-dir "$work/sd" -u "$title" < "$list.asked" |
            grep -c -F -x -e "-->$title")
    echo "$title: $found of $asked words found"
    [ "$found" -eq "$asked" ] || status=1
done
exit $status
