#!/bin/sh
# soak.sh [BUILD_DIR [MINUTES [SEED]]]
# Runs the application offline for MINUTES (default 5) under the seeded
# soak driver (tools/zrm-soak), with a fresh home, in a network namespace
# of its own (the offline unit binds the product's TBNet port). The seed
# defaults to one from the time and is printed; a failure or a crash names
# its seed, loop and step, so `soak.sh BUILD MINUTES SEED` runs it again.
# A build configured with -DZRM_SANITIZE=asan (build-asan, see .ci/run)
# runs under ASan+UBSan with the test suite's leak suppressions.
# The log goes to stdout and BUILD_DIR/soak-SEED.log.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
minutes=${2:-5}
seed=${3:-$(( $(date +%s) % 1000000000 ))}
program="$build/tools/zrm-soak/zrm-soak"
if [ ! -x "$program" ]; then
    echo "soak.sh: no $program; build it with ZRM_BUILD_TARGETS=zrm-soak scripts/build.sh $build" >&2
    exit 2
fi
echo "soak.sh: seed $seed, $minutes minutes, $program"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/home" "$scratch/tmp"
if grep -q '^ZRM_SANITIZE:STRING=asan' "$build/CMakeCache.txt" 2>/dev/null; then
    # Leaks are counted at exit only; Qt Quick's own caches are suppressed
    # by the callers tests/lsan.supp names, which only the slow unwinder
    # reaches through Qt's frames, as for the page tests.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
    export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/tests/lsan.supp:fast_unwind_on_malloc=0:malloc_context_size=12}"
fi
log="$build/soak-$seed.log"
status=0
HOME="$scratch/home" TMPDIR="$scratch/tmp" QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
    "$here/tests/own-network.sh" "$program" --minutes "$minutes" --seed "$seed" >"$log" 2>&1 || status=$?
# The driver's own lines and the last ones (a crash's or a sanitizer's
# report), so the console shows what happened without the trace chatter.
grep -E '^soak ' "$log" | grep -E 'resident|FAILED|: start|done' || true
if [ "$status" -ne 0 ]; then
    echo "soak.sh: exit status $status (seed $seed); last step and the end of $log:"
    grep -E '^soak seed' "$log" | tail -3
    tail -60 "$log"
fi
exit "$status"
