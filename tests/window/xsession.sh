#!/usr/bin/env bash
# Runs COMMAND in a private X server (Xvfb on a free display) with openbox as window manager,
# for the tests of what only a real desktop does: xsession.sh COMMAND [ARG...]
# Exits 77, which ctest counts as skipped, when Xvfb, openbox or xdotool is missing.
# XSESSION_DEPTH sets the screen's bits per pixel (24 unless given).
set -u
for tool in Xvfb openbox xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)"
        exit 77
    fi
done

work=$(mktemp -d)
xvfb=
wm=
cleanup() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it takes connections.
Xvfb -displayfd 3 -screen 0 "1280x1024x${XSESSION_DEPTH:-24}" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"

# openbox runs the start-up command once it manages the screen.
XDG_CACHE_HOME="$work" openbox --sm-disable --startup "touch $work/wm-ready" \
    >"$work/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 100); do
    [ -e "$work/wm-ready" ] && break
    sleep 0.1
done
if [ ! -e "$work/wm-ready" ]; then
    echo "openbox did not start:" >&2
    cat "$work/openbox.log" >&2
    exit 1
fi

export QT_QPA_PLATFORM=xcb
"$@"
status=$?
exit $status
