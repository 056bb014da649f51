#!/bin/sh
# Installs what is needed, builds everything and runs the whole test suite.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$here/build"
"$here/scripts/test.sh" "$here/build"
