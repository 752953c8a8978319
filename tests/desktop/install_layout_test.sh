# `cmake --install` into a temporary DESTDIR: every file where the desktop, man and bash look for
# it, nothing else, and each one valid for the tool that reads it.
source "$(dirname "$0")/common.sh"
need desktop-file-validate appstreamcli update-mime-database man sdcv

root=$work/root
install_tree "$root"
usr=$root/usr

expected="755 bin/tolvarin
755 bin/vrk
755 libexec/tolvarin/tolvarin-launcher
644 share/applications/org.tolvarin.Tolvarin.desktop
644 share/bash-completion/completions/vrk
644 share/doc/tolvarin/changelog.gz
644 share/doc/tolvarin/copyright
644 share/hunspell/udm_RU.aff
644 share/hunspell/udm_RU.dic
644 share/icons/hicolor/16x16/apps/tolvarin.png
644 share/icons/hicolor/32x32/apps/tolvarin.png
644 share/icons/hicolor/48x48/apps/tolvarin.png
644 share/icons/hicolor/scalable/apps/tolvarin.svg
644 share/man/man1/tolvarin.1.gz
644 share/man/man1/vrk.1.gz
644 share/metainfo/org.tolvarin.Tolvarin.metainfo.xml
644 share/mime/packages/org.tolvarin.Tolvarin.xml
644 share/stardict/dic/tolvarin/udm-rus-udm.dict.dz
644 share/stardict/dic/tolvarin/udm-rus-udm.idx
644 share/stardict/dic/tolvarin/udm-rus-udm.ifo
644 share/stardict/dic/tolvarin/udm-udm-rus.dict.dz
644 share/stardict/dic/tolvarin/udm-udm-rus.idx
644 share/stardict/dic/tolvarin/udm-udm-rus.ifo
644 share/tolvarin/udm.morph
644 share/tolvarin/udm.vrk"
found=$(cd "$usr" && find . -type f -printf '%m %P\n' | LC_ALL=C sort -k2)
[ "$found" = "$expected" ] || fail "installed files differ:
$(diff <(echo "$expected") <(echo "$found") || true)"
[ -z "$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)" ] || fail "files outside /usr"

# The dictionary is the one built, and sound.
cmp -s "$usr/share/tolvarin/udm.vrk" "$TOLVARIN_BUILD_DIR/lexicon/udm.vrk" || fail "the installed dictionary differs"
"$usr/bin/vrk" check "$usr/share/tolvarin/udm.vrk" >/dev/null || fail "the installed dictionary is not sound"

# Its StarDict edition where sdcv looks by itself (share/stardict/dic/*): sdcv finds every
# headword of the dictionary there, each with its own article. sdcv takes the words as arguments,
# one answer (a JSON line) per word, in order.
"$usr/bin/vrk" export "$usr/share/tolvarin/udm.vrk" Словарь --format tsv | tail -n +2 | cut -f2 |
    LC_ALL=C sort -u >"$work/headwords"
(cd "$work" && HOME="$work" xargs -d '\n' sdcv -n -e -j -x --data-dir "$usr/share/stardict" \
    -u "Tolvarin (удмуртско-русский)" <"$work/headwords" >"$work/sdcv") || fail "sdcv failed"
[ "$(wc -l <"$work/sdcv")" = "$(wc -l <"$work/headwords")" ] ||
    fail "sdcv answered $(wc -l <"$work/sdcv") of $(wc -l <"$work/headwords") headwords"
missing=$(paste -d '\t' "$work/headwords" "$work/sdcv" | awk -F '\t' '
    index($2, "\"word\":\"" $1 "\",\"definition\":\"\\n" $1 " ") == 0 { print $1 }')
[ -z "$missing" ] || fail "sdcv does not find $(wc -l <<<"$missing") headwords: $(head -n 5 <<<"$missing")"

# The words as a text has them: sdcv finds an inflected form and one typed without diacritics
# in the edition's index, and the installed vrk lookup finds their entries with no FILE or
# grammar named (from its own place, as no user dictionary is there).
for form in гуртъёсазы:гурт зеч:ӟеч; do
    word=${form%%:*} headword=${form#*:}
    answer=$(cd "$work" && HOME="$work" sdcv -n -e -j --data-dir "$usr/share/stardict" \
        -u "Tolvarin (удмуртско-русский)" "$word")
    [[ $answer == *"\"definition\":\"\\n$headword "* ]] || fail "sdcv $word: $answer"
    answer=$(HOME="$work" XDG_DATA_HOME= TOLVARIN_GRAMMAR= "$usr/bin/vrk" lookup "$word") ||
        fail "vrk lookup $word"
    grep -qx "$headword сущ\.\|$headword прил\." <<<"$answer" || fail "vrk lookup $word: $answer"
done

# The Hunspell dictionary where spell checkers look: hunspell takes it by name from there,
# accepts a form, rejects a word typed without its diacritics and stems to the headword.
if command -v hunspell >/dev/null; then
    checked=$(printf 'гуртъёсазы\nзеч\n' | hunspell -d "$usr/share/hunspell/udm_RU" -l) ||
        fail "hunspell"
    [ "$checked" = "зеч" ] || fail "hunspell -l: $checked"
    stems=$(printf 'гуртъёсазы\n' | hunspell -d "$usr/share/hunspell/udm_RU" -s)
    [[ $stems == *"гуртъёсазы гурт"* ]] || fail "hunspell -s: $stems"
fi

# Desktop entry: valid, starts the installed launcher, and offers the MIME type installed beside it.
desktop=$usr/share/applications/org.tolvarin.Tolvarin.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'Exec=/usr/libexec/tolvarin/tolvarin-launcher %f' "$desktop" || fail "Exec: $(grep ^Exec= "$desktop")"
grep -qx 'MimeType=application/x-tolvarin-dictionary;' "$desktop" || fail "MimeType"
mime=$work/mime
mkdir -p "$mime/packages"
cp "$usr/share/mime/packages/org.tolvarin.Tolvarin.xml" "$mime/packages/"
update-mime-database "$mime" 2>/dev/null || fail "update-mime-database"
grep -q ':application/x-tolvarin-dictionary:\*\.vrk$' "$mime/globs2" || fail "*.vrk is not mapped: $(cat "$mime/globs2")"

# AppStream metadata: valid, licensed, with the project's version.
metainfo=$usr/share/metainfo/org.tolvarin.Tolvarin.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" || fail "project_license"
grep -q "<release version=\"$TOLVARIN_VERSION\"" "$metainfo" || fail "metainfo release is not $TOLVARIN_VERSION"

# Manual pages: render without warnings, name the version, and document every command and
# option that vrk's own help names.
for page in tolvarin vrk; do
    file=$usr/share/man/man1/$page.1.gz
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
    zcat "$file" | grep -q "Tolvarin $TOLVARIN_VERSION" || fail "$page.1 does not carry the version"
done
vrk_page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$usr/share/man/man1/vrk.1.gz" 2>/dev/null)
commands=$("$usr/bin/vrk" --help | sed -n '/^Commands:/,/^$/{/^  /s/^  \([a-z]*\).*/\1/p}')
[ -n "$commands" ] || fail "no commands in vrk --help"
for command in $commands; do
    grep -qE "^ {7}$command( |$)" <<<"$vrk_page" || fail "vrk.1 does not describe '$command'"
    # The options of the usage lines and of the option list, not those named in prose.
    for option in $("$usr/bin/vrk" "$command" --help | awk 'NR == 1 || /^ +\[/ || /^  --/' |
                    grep -oE -- '--[a-z]+' | sort -u); do
        grep -qE -- "^ {7}$option\b" <<<"$vrk_page" || fail "vrk.1 does not describe $option (of $command)"
    done
done
for section in "TSV FORMAT" "EXIT STATUS" "EXAMPLES"; do
    grep -q "^$section" <<<"$vrk_page" || fail "vrk.1 has no $section"
done

# Completion: the commands, a command's options, the values of --format, the tables of a file.
completion=/usr/share/bash-completion/bash_completion
[ -r "$completion" ] || skip "bash-completion is not installed"
complete_words() {
    (cd "$work" && PATH="$usr/bin:$PATH" bash --norc -c '
        source "$1"; source "$2"; shift 2
        COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
        _vrk vrk "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort' _ "$completion" \
        "$usr/share/bash-completion/completions/vrk" "$@")
}
[ "$(complete_words vrk '' | tr '\n' ' ')" = "$(echo $commands | tr ' ' '\n' | LC_ALL=C sort | tr '\n' ' ')" ] ||
    fail "vrk <TAB>: $(complete_words vrk '')"
[ "$(complete_words vrk export --f)" = "--format" ] || fail "vrk export --f<TAB>: $(complete_words vrk export --f)"
[ "$(complete_words vrk export x --format '' | tr '\n' ' ')" = "csv jsonl tsv " ] || fail "--format <TAB>"
cp "$usr/share/tolvarin/udm.vrk" "$work/udm.vrk"
[ "$(complete_words vrk schema udm.vrk '')" = "Словарь" ] || fail "vrk schema udm.vrk <TAB>: $(complete_words vrk schema udm.vrk '')"
[ "$(complete_words vrk --password pw upd)" = "update" ] || fail "a command after --password"
[ "$(complete_words vrk lookup --format '' | tr '\n' ' ')" = "json text " ] || fail "lookup --format <TAB>"
[ "$(complete_words vrk publish x --g)" = "--grammar" ] || fail "vrk publish x --g<TAB>"
echo "PASS: $(wc -l <<<"$found") files installed and valid; sdcv finds all $(wc -l <"$work/headwords") headwords"
