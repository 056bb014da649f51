#!/bin/sh
# build.sh [BUILD_DIR [extra cmake arguments...]]
# Configures BUILD_DIR and builds everything, or only the targets that
# ZRM_BUILD_TARGETS names (separated by blanks).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
# Paths below the checkout are hashed relative to it, so several checkouts share cached objects.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
# The precompiled headers are hashed by their contents and defines; without
# this ccache would not cache the files that use them.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
# moc reads every header a file includes, transitively, and glibc maps and
# unmaps each large read buffer afresh: keeping such blocks on the heap
# cuts the moc runs' CPU time by about a quarter (the compilers are not
# affected measurably).
export MALLOC_MMAP_THRESHOLD_="${MALLOC_MMAP_THRESHOLD_:-268435456}"
export MALLOC_TRIM_THRESHOLD_="${MALLOC_TRIM_THRESHOLD_:-536870912}"
[ $# -gt 0 ] && shift
cmake -S "$here" -B "$build" -G Ninja "$@"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" ${ZRM_BUILD_TARGETS:+--target $ZRM_BUILD_TARGETS}
