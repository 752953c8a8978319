#!/usr/bin/env bash
# Screenshots of the main window's three pages under Xvfb, with the dictionary of a working
# folder: tools/screenshot.sh TOLVARIN WORKDIR OUTDIR
# Builds nothing. Saves OUTDIR/udmurt-russian.png, OUTDIR/russian-udmurt.png, OUTDIR/about.png.
set -euo pipefail
usage="usage: screenshot.sh TOLVARIN WORKDIR OUTDIR"
program=$(realpath "${1:?$usage}")
workdir=$(realpath "${2:?$usage}")
outdir=${3:?$usage}
mkdir -p "$outdir"
outdir=$(realpath "$outdir")
[ -x "$program" ] || { echo "not an executable: $program" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x800x24" bash -s "$program" "$workdir" "$outdir" <<'SCRIPT'
set -euo pipefail
program=$1 workdir=$2 outdir=$3
cd "$workdir"
"$program" & pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
window=$(xdotool search --sync --onlyvisible --name '^Tolvarin$' | head -n 1)
sleep 1
# Without a window manager the window has no frame: its client area is the picture.
shoot() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$outdir/$1"
}
xdotool windowfocus --sync "$window"
shoot udmurt-russian.png
xdotool key --window "$window" --clearmodifiers ctrl+Tab
sleep 0.5
shoot russian-udmurt.png
xdotool key --window "$window" --clearmodifiers ctrl+Tab
sleep 0.5
shoot about.png
SCRIPT
echo "saved: $outdir/udmurt-russian.png $outdir/russian-udmurt.png $outdir/about.png"
