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

# The wall-time bound CTest gives a test of the suite (its TIMEOUT), in
# seconds. The tests run here outside CTest get the same: a hang fails the
# stage at that bound, with a message, instead of waiting for CI's limit.
ctest_timeout() {
    pattern="^$(echo "$1" | sed 's/\./\\./g')\$"
    seconds=$(ctest --test-dir "$build" -R "$pattern" --show-only=json-v1 2>/dev/null |
        sed -n '/"name" : "TIMEOUT"/{n;s/^.*"value" : \([0-9][0-9]*\).*$/\1/p;q;}')
    if [ -z "$seconds" ]; then
        echo "xvfb-smoke: CTest in $build gives $1 no timeout" >&2
        return 1
    fi
    echo "$seconds"
}
pages_bound=$(ctest_timeout app.shell_pages)
startup_bound=$(ctest_timeout app.startup)
# A test stopped by timeout (TERM, then KILL 30 s later) exits 124 or 137.
check_run() { # TEST SECONDS EXIT-STATUS
    [ "$3" -eq 0 ] && return 0
    if [ "$3" -eq 124 ] || [ "$3" -eq 137 ]; then
        echo "xvfb-smoke: $1 did not finish within $2 s, the bound CTest gives it; stopped" >&2
    fi
    exit "$3"
}

status=0
# shellcheck disable=SC2016
xvfb-run -a -s "-screen 0 1280x1024x24" env HOME="$scratch" QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software \
    ZRM_TEST_OUTPUT_DIR="$output" timeout -k 30 "$pages_bound" $nonet $(app_test shell_pages) || status=$?
check_run app.shell_pages "$pages_bound" "$status"

# The main window closed on the X server while a connection is being made.
xvfb-run -a -s "-screen 0 1280x1024x24" env HOME="$scratch" QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software \
    timeout -k 30 "$startup_bound" $nonet $(app_test startup) closedWhileConnecting || status=$?
check_run "app.startup closedWhileConnecting" "$startup_bound" "$status"

# shellcheck disable=SC2016
xvfb-run -a -s "-screen 0 1280x1024x24" env HOME="$scratch" QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software \
    NONET="$nonet" ZRM="$build/src/app/zrm" BOUND="$startup_bound" sh -c '
    timeout -k 10 "$BOUND" $NONET "$ZRM" > /dev/null 2>&1 &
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
