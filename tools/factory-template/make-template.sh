#!/bin/sh
# make-template.sh ZRM_QML QML_FILE SCRATCH
# Runs QML_FILE on zrm-qml headless in the fresh scratch home SCRATCH, which
# it removes afterwards; prints the run's output only when it fails.
set -u
runner=$1 page=$2 scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch"
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_DIRS \
    HOME="$scratch" TMPDIR="$scratch" XDG_RUNTIME_DIR="$scratch" \
    QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software ASAN_OPTIONS=detect_leaks=0 QML_XHR_ALLOW_FILE_READ=1 \
    "$runner" "$page" > "$scratch.log" 2>&1
status=$?
[ "$status" -eq 0 ] || cat "$scratch.log" >&2
rm -rf "$scratch" "$scratch.log"
exit "$status"
