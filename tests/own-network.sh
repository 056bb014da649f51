#!/bin/sh
# own-network.sh PROGRAM [ARGUMENTS...]
# Runs one test program in a network namespace of its own holding loopback
# and a veth pair on 198.18.0.0/24. Programs that bind the product's fixed
# ports then never meet each other, so they need not take turns. Where no
# namespace can be made (a developer running ctest outside scripts/test.sh
# without user namespaces), the program runs as it is.
#
# own-network.sh --set-up PROGRAM [ARGUMENTS...]
# Sets those interfaces up in the current (new, empty) network namespace,
# then runs the program; scripts/test.sh makes the suite's namespace so.
set -eu
if [ "${1:-}" = "--set-up" ]; then
    shift
    ip link set lo up
    ip link add zt0 type veth peer name zt1
    ip addr add 198.18.0.1/24 dev zt0
    ip addr add 198.18.0.2/24 dev zt1
    ip link set zt0 up
    ip link set zt1 up
    exec "$@"
fi
if unshare -n true 2>/dev/null; then
    exec unshare -n "$0" --set-up "$@"
elif unshare -rn true 2>/dev/null; then
    exec unshare -rn "$0" --set-up "$@"
fi
exec "$@"
