# The Debian package made by CPack from the build tree: its name, control fields and contents,
# and lintian with no errors (the warnings left are printed; README lists why each stays).
source "$(dirname "$0")/common.sh"
need cpack dpkg-deb dpkg-shlibdeps lintian

out=$work/package
cpack --config "$TOLVARIN_BUILD_DIR/CPackConfig.cmake" -B "$out" >"$work/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$work/cpack.log")"
arch=$(dpkg --print-architecture)
deb=$out/tolvarin_${TOLVARIN_VERSION}_$arch.deb
[ -f "$deb" ] || fail "no $deb: $(ls "$out")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tolvarin ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$TOLVARIN_VERSION" ] || fail "Version: $(field Version)"
depends=$(field Depends)
for dependency in fonts-dejavu-core qt6-translations-l10n libc6 libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo libstdc++6; do
    grep -qE "(^|, )${dependency//+/\\+}( |,|$)" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done

# Contents: the installed tree under /usr, owned by root, with the modes Debian expects.
contents=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sed 's| \./| /|' | LC_ALL=C sort -k3)
expected="-rwxr-xr-x root/root /usr/bin/tolvarin
-rwxr-xr-x root/root /usr/bin/vrk
-rwxr-xr-x root/root /usr/libexec/tolvarin/tolvarin-launcher
-rw-r--r-- root/root /usr/share/applications/org.tolvarin.Tolvarin.desktop
-rw-r--r-- root/root /usr/share/bash-completion/completions/vrk
-rw-r--r-- root/root /usr/share/doc/tolvarin/changelog.gz
-rw-r--r-- root/root /usr/share/doc/tolvarin/copyright
-rw-r--r-- root/root /usr/share/hunspell/udm_RU.aff
-rw-r--r-- root/root /usr/share/hunspell/udm_RU.dic
-rw-r--r-- root/root /usr/share/icons/hicolor/16x16/apps/tolvarin.png
-rw-r--r-- root/root /usr/share/icons/hicolor/32x32/apps/tolvarin.png
-rw-r--r-- root/root /usr/share/icons/hicolor/48x48/apps/tolvarin.png
-rw-r--r-- root/root /usr/share/icons/hicolor/scalable/apps/tolvarin.svg
-rw-r--r-- root/root /usr/share/man/man1/tolvarin.1.gz
-rw-r--r-- root/root /usr/share/man/man1/vrk.1.gz
-rw-r--r-- root/root /usr/share/metainfo/org.tolvarin.Tolvarin.metainfo.xml
-rw-r--r-- root/root /usr/share/mime/packages/org.tolvarin.Tolvarin.xml
-rw-r--r-- root/root /usr/share/stardict/dic/tolvarin/udm-rus-udm.dict.dz
-rw-r--r-- root/root /usr/share/stardict/dic/tolvarin/udm-rus-udm.idx
-rw-r--r-- root/root /usr/share/stardict/dic/tolvarin/udm-rus-udm.ifo
-rw-r--r-- root/root /usr/share/stardict/dic/tolvarin/udm-udm-rus.dict.dz
-rw-r--r-- root/root /usr/share/stardict/dic/tolvarin/udm-udm-rus.idx
-rw-r--r-- root/root /usr/share/stardict/dic/tolvarin/udm-udm-rus.ifo
-rw-r--r-- root/root /usr/share/tolvarin/udm.morph
-rw-r--r-- root/root /usr/share/tolvarin/udm.vrk"
[ "$contents" = "$expected" ] || fail "package contents differ:
$(diff <(echo "$expected") <(echo "$contents") || true)"
# Read each file whole before matching: grep -q stops at the first match, and the pipe's writer
# would then die of SIGPIPE, which pipefail reports as a failure.
packaged() { dpkg-deb --fsys-tarfile "$deb" | tar -xO "$1"; }
grep -qx 'Exec=/usr/libexec/tolvarin/tolvarin-launcher %f' <<<"$(packaged ./usr/share/applications/org.tolvarin.Tolvarin.desktop)" ||
    fail "the packaged Exec line"
copyright=$(packaged ./usr/share/doc/tolvarin/copyright)
for files in 'jet/.*GeneralLegacyCodes.inc' 'third_party/uniparser-udm/\*'; do
    grep -q "^Files: $files" <<<"$copyright" || fail "copyright lacks the third-party material $files"
done
grep -q '^License: Expat$' <<<"$copyright" || fail "copyright lacks the lexicon's licence"
# The dictionary is the one built.
cmp -s <(packaged ./usr/share/tolvarin/udm.vrk) "$TOLVARIN_BUILD_DIR/lexicon/udm.vrk" ||
    fail "the packaged dictionary differs from the built one"

# lintian: errors fail the test; warnings are shown.
lintian --tag-display-limit 0 --display-info "$deb" >"$work/lintian" 2>&1 || true
cat "$work/lintian"
if grep -q '^E:' "$work/lintian"; then fail "lintian reports errors"; fi
echo "PASS: $(basename "$deb"), $(wc -l <<<"$contents") files; Depends: $depends"
