#!/bin/sh
# Fails unless the only interfaces in sight are loopback and the test veth
# pair made by scripts/test.sh. /proc/net/dev follows the caller's namespace.
bad=$(awk -F: 'NR > 2 { gsub(/ /, "", $1); print $1 }' /proc/net/dev |
      grep -v -x -e lo -e zt0 -e zt1)
if [ -n "$bad" ]; then
    echo "tests are running outside the test network namespace; interfaces seen: $bad"
    exit 1
fi
echo "test network namespace: ok"
