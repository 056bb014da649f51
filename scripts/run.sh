#!/bin/sh
# Builds the application and starts it, offline on its in-process unit.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$here/build"
exec "$here/build/src/app/zrm" "$@"
