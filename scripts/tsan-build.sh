#!/bin/sh
# tsan-build.sh [BUILD_DIR]
# Configures a ThreadSanitizer build in BUILD_DIR (build-tsan by default)
# and builds only the programs of the tests labelled "tsan": each test
# folder's program holds just those topics (ZRM_TEST_LABEL), so test
# <library>.<topic> is built by the target <library>_tests. Run them with
# `scripts/test.sh BUILD_DIR -L tsan`.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build-tsan"}
cmake -S "$here" -B "$build" -G Ninja -DZRM_SANITIZE=tsan -DZRM_BUILD_BENCH=OFF -DZRM_TEST_LABEL=tsan \
    -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1"
tests=$(ctest --test-dir "$build" -N -L tsan | sed -n 's/^ *Test *#[0-9]*: *\([^ ]*\)$/\1/p')
if [ -z "$tests" ]; then
    echo "tsan-build.sh: no test is labelled tsan"
    exit 0
fi
# Built as scripts/build.sh builds (its cache and allocator settings); the
# configuration above stays as it is.
ZRM_BUILD_TARGETS=$(echo "$tests" | sed 's/^\([^.]*\)\..*$/\1_tests/' | sort -u | tr '\n' ' ') \
    "$here/scripts/build.sh" "$build"
