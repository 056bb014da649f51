#!/bin/sh
# check.sh [ctest arguments...]
# Installs what is needed, builds everything and runs the whole test suite
# (or what the CTest arguments select).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$here/build"
"$here/scripts/test.sh" "$here/build" "$@"
