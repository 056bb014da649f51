#!/bin/sh
# xvfb-smoke.sh [BUILD_DIR]
# The main window on a real X server (Xvfb): the shell pages test, whose
# grabs go to BUILD_DIR/shell-pages-output, then the application itself,
# whose main window must be mapped within a bound. Both run without network
# (the X server is reached through its socket file).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
output="$build/shell-pages-output"
mkdir -p "$output"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
if [ "$(id -u)" -eq 0 ]; then nonet="unshare -n"; else nonet="unshare -rn"; fi
# The application's test topics: one program (app_tests TOPIC) or, built
# with -DZRM_TEST_MERGED=OFF, one per topic.
app_test() {
    if [ -x "$build/tests/app/app_tests" ]; then
        echo "$build/tests/app/app_tests $1"
    else
        echo "$build/tests/app/app_tst_$1"
    fi
}

# shellcheck disable=SC2016
xvfb-run -a -s "-screen 0 1280x1024x24" env HOME="$scratch" QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software \
    ZRM_TEST_OUTPUT_DIR="$output" $nonet $(app_test shell_pages)

# The main window closed on the X server while a connection is being made.
xvfb-run -a -s "-screen 0 1280x1024x24" env HOME="$scratch" QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software \
    $nonet $(app_test startup) closedWhileConnecting

# shellcheck disable=SC2016
xvfb-run -a -s "-screen 0 1280x1024x24" env HOME="$scratch" QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software \
    NONET="$nonet" ZRM="$build/src/app/zrm" sh -c '
    $NONET "$ZRM" > /dev/null 2>&1 &
    pid=$!
    mapped=1
    for i in $(seq 1 100); do
        if xwininfo -root -tree | grep -q "\"ZRM System Manager\""; then mapped=0; break; fi
        sleep 0.2
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ "$mapped" -ne 0 ]; then echo "xvfb-smoke: the main window was not mapped" >&2; fi
    exit "$mapped"'
echo "xvfb-smoke: main window mapped; page grabs in $output"
