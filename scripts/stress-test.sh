#!/bin/sh
# stress-test.sh [BUILD_DIR [RUNS [ctest arguments...]]]
# Runs the suite (scripts/test.sh) RUNS times (default 5) while every core
# is kept busy by CPU burners that this script starts and stops itself, so
# a test that only passes on an idle machine shows up. Exits non-zero when
# any run failed; each run's output goes to BUILD_DIR/stress/run-N.log.
#
# Environment: ZRM_STRESS_BURNERS (number of burners, default one per
# core), JOBS and TEST_JOBS (parallel tests, as for scripts/test.sh).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
[ $# -gt 0 ] && shift
runs=${1:-5}
[ $# -gt 0 ] && shift

cores=$(nproc 2>/dev/null || echo 2)
burners=${ZRM_STRESS_BURNERS:-$cores}

pids=""
stop_burners() {
    for pid in $pids; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $pids; do
        wait "$pid" 2>/dev/null || true
    done
    pids=""
}
trap stop_burners EXIT
trap 'exit 130' INT TERM

i=0
while [ "$i" -lt "$burners" ]; do
    sh -c 'while :; do :; done' &
    pids="$pids $!"
    i=$((i + 1))
done
echo "stress-test: $burners CPU burners running on $cores cores"

mkdir -p "$build/stress"
failed=0
run=1
while [ "$run" -le "$runs" ]; do
    log="$build/stress/run-$run.log"
    started=$(date +%s)
    if "$here/scripts/test.sh" "$build" "$@" >"$log" 2>&1; then
        result=passed
    else
        result=FAILED
        failed=$((failed + 1))
    fi
    echo "stress-test: run $run of $runs $result in $(( $(date +%s) - started )) s ($log)"
    if [ "$result" = FAILED ]; then
        sed -n 's/^ *[0-9]* - \(.*\)$/    failed: \1/p' "$log"
    fi
    run=$((run + 1))
done
stop_burners
echo "stress-test: $failed of $runs runs failed"
[ "$failed" -eq 0 ]
