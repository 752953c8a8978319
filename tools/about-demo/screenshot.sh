#!/usr/bin/env bash
# Screenshot of the About page demo under Xvfb: tools/about-demo/screenshot.sh BUILD_DIR OUT.png
set -euo pipefail
build=${1:?usage: screenshot.sh BUILD_DIR OUT.png}
out=${2:?usage: screenshot.sh BUILD_DIR OUT.png}
shot=$(mktemp --suffix=.png)
trap 'rm -f "$shot"' EXIT
xvfb-run -a -s "-screen 0 1000x700x24" bash -c '
    "$1" & pid=$!
    sleep 2
    import -window root "$2"
    kill "$pid"' _ "$build/tools/about-demo/about-demo" "$shot"
# Without a window manager the page sits at the top left, undecorated.
convert "$shot" -crop 867x621+0+0 +repage "$out"
