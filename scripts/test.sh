#!/bin/sh
# test.sh [BUILD_DIR [ctest arguments...]]
# Runs the test suite inside a private network namespace that holds only
# loopback and a veth pair on 198.18.0.0/24, so nothing a test sends,
# broadcasts included, can leave this machine. Never falls back to the host
# network.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
[ $# -gt 0 ] && shift

if [ "${ZRM_IN_TEST_NAMESPACE:-}" != "1" ]; then
    if [ "$(id -u)" -eq 0 ]; then
        flags="-n"
    else
        flags="-rn"
    fi
    if ! unshare $flags true 2>/dev/null; then
        echo "test.sh: cannot create a private network namespace (unshare $flags failed); refusing to run the tests on the host network" >&2
        exit 2
    fi
    ZRM_IN_TEST_NAMESPACE=1 exec unshare $flags "$here/tests/own-network.sh" --set-up "$0" "$build" "$@"
fi

# Twice as many test jobs as cores: many tests spend part of their time
# waiting on sockets, child programs and timers, and the suite is made to
# pass on a loaded machine, so the waits of one overlap another's work.
# TEST_JOBS sets the number; JOBS (or the core count) is doubled otherwise.
cores=${JOBS:-$(nproc 2>/dev/null || echo 2)}
jobs=${TEST_JOBS:-$((2 * cores))}
cd "$build"
exec ctest --output-on-failure -j "$jobs" "$@"
