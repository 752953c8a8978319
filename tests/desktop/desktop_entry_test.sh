# The desktop entry's Exec line run as the desktop runs it (%f expanded, from the home folder)
# on an installed tree, headless. A probe loaded into the program reports what the window shows
# and makes an edit; the files are then read with vrk.
source "$(dirname "$0")/common.sh"
: "${TOLVARIN_PROBE:?}"

root=$work/root
install_tree "$root"
usr=$root/usr
vrk=$usr/bin/vrk
exec_line=$(sed -n 's/^Exec=//p' "$usr/share/applications/org.tolvarin.Tolvarin.desktop")

# Runs the Exec line with HOME=$1, XDG_DATA_HOME=$2 (unset when empty) and %f/%u = $3 (none when
# empty); TYPE is typed into the article. The report goes to $work/report.
start() {
    local home=$1 data=$2 file=$3 word args=()
    for word in $exec_line; do
        case $word in
            %f | %u) [ -z "$file" ] || args+=("$file") ;;
            %?) ;;
            *) args+=("$word") ;;
        esac
    done
    args[0]=$root${args[0]}  # the installed tree lies under the DESTDIR
    rm -f "$work/report"
    mkdir -p "$home"
    (cd "$home" && env -u XDG_DATA_HOME HOME="$home" ${data:+XDG_DATA_HOME="$data"} \
        QT_QPA_PLATFORM=offscreen LD_PRELOAD="$TOLVARIN_PROBE" TOLVARIN_PROBE_REPORT="$work/report" \
        TOLVARIN_PROBE_TYPE="${TYPE:-}" timeout 60 "${args[@]}" 2>"$work/stderr") ||
        fail "the program ended with $?: $(cat "$work/stderr")"
    [ -s "$work/report" ] || fail "the window reported nothing: $(cat "$work/stderr")"
}
field() { sed -n "s/^$1=//p" "$work/report"; }
expect_window() {  # headword, beginning of the article
    [ "$(field window)" = 1 ] || fail "no window"
    [ -z "$(field box)" ] || fail "message boxes: $(field box)"
    [ "$(field headword)" = "$1" ] || fail "headword '$(field headword)', expected '$1'"
    case $(field article) in "$2"*) ;; *) fail "article '$(field article)', expected '$2...'" ;; esac
}
# The article of the first entry (Код 1). vrk export lists a row an edit has moved to another
# page where its bytes now lie; the window keeps it in its place.
first_article() { "$vrk" export "$1" Словарь --format tsv | awk -F '\t' '$1 == 1 { print $4 }'; }

# The dictionary's first entry in Udmurt alphabetical order, as the build wrote it.
first=$(head -n1 "$TOLVARIN_BUILD_DIR/lexicon/udm.tsv")
first_udm=$(cut -f1 <<<"$first")
first_text=$(cut -f3 <<<"$first")

# 1. First start from the menu: the folder is made and seeded, the window shows the dictionary's
#    first entry, and the edit is stored in the user's copy, not in the installed dictionary.
home=$work/home
data=$work/data
TYPE="ПРАВКА " start "$home" "$data" ""
dictionary=$data/tolvarin/udm.vrk
[ -f "$dictionary" ] || fail "the dictionary folder was not seeded"
[ "$(ls -A "$data/tolvarin")" = udm.vrk ] || fail "the dictionary folder holds: $(ls -A "$data/tolvarin")"
expect_window "$first_udm" "${first_text%%\\n*}"
[ "$(first_article "$dictionary")" = "ПРАВКА $first_text" ] ||
    fail "the edit was not stored: $(first_article "$dictionary")"
"$vrk" check "$dictionary" >/dev/null || fail "the edited dictionary is not sound"
cmp -s "$usr/share/tolvarin/udm.vrk" "$TOLVARIN_BUILD_DIR/lexicon/udm.vrk" ||
    fail "the installed dictionary was changed"
[ ! -e "$home/udm.vrk" ] || fail "a dictionary appeared in the home folder"

# 2. The second start keeps the edited file and shows the edit.
before=$(sha256sum <"$dictionary")
start "$home" "$data" ""
expect_window "$first_udm" "ПРАВКА ${first_text%%\\n*}"
[ "$(sha256sum <"$dictionary")" = "$before" ] || fail "the second start changed the dictionary"

# 3. Without XDG_DATA_HOME the folder is ~/.local/share/tolvarin.
start "$work/home2" "" ""
[ -f "$work/home2/.local/share/tolvarin/udm.vrk" ] || fail "~/.local/share/tolvarin was not seeded"
expect_window "$first_udm" "${first_text%%\\n*}"

# 4. A udm.vrk elsewhere, as a file manager opens it (a path, and a file: URL): that file opens,
#    the user's dictionary stays as it was.
mine=$work/my\ words
mkdir -p "$mine"
printf 'ӟеч\tхороший\tӟеч прил. хороший\\nдобрый\nшуд\tсчастье\tшуд сущ. счастье\n' |
    "$vrk" create "$mine/udm.vrk" --from - >/dev/null
start "$home" "$data" "$mine/udm.vrk"
expect_window "ӟеч" "ӟеч прил. хороший"
start "$home" "$data" "file://${mine// /%20}/udm.vrk"
expect_window "ӟеч" "ӟеч прил. хороший"
[ "$(sha256sum <"$dictionary")" = "$before" ] || fail "opening another file changed the user's dictionary"

# 5. A file of another name: the launcher says why, starts nothing, makes and changes nothing.
cp "$mine/udm.vrk" "$mine/words.vrk"
copy_before=$(sha256sum <"$mine/words.vrk")
fresh=$work/fresh
mkdir -p "$fresh"
(cd "$fresh" && exec env HOME="$fresh" XDG_DATA_HOME="$fresh/data" QT_QPA_PLATFORM=offscreen \
    "$usr/libexec/tolvarin/tolvarin-launcher" "$mine/words.vrk" 2>"$work/refusal") &
launcher=$!
for _ in $(seq 100); do
    grep -q 'named udm.vrk' "$work/refusal" && break
    sleep 0.1
done
grep -q 'Tolvarin opens only a dictionary file named udm.vrk, and "words.vrk" has another name' \
    "$work/refusal" || fail "no message for another name: $(cat "$work/refusal")"
# The message box is up in the launcher itself: the program was not started.
[ "$(readlink "/proc/$launcher/exe")" = "$usr/libexec/tolvarin/tolvarin-launcher" ] ||
    fail "the launcher went on to $(readlink "/proc/$launcher/exe")"
kill "$launcher"
wait "$launcher" 2>/dev/null || true
[ "$(sha256sum <"$mine/words.vrk")" = "$copy_before" ] || fail "the file of another name was changed"
[ ! -e "$fresh/data" ] || fail "a dictionary folder was made for a refused file"
[ "$(ls "$fresh")" = "" ] || fail "files appeared: $(ls "$fresh")"
echo "PASS: seeded, shown, edited, kept; another folder opened; another name refused"
