#!/bin/sh
# leak-check.sh NAME... -- PROGRAM [ARGUMENTS...]
# Runs a test program with ZRM_TEST_PLANTED_LEAK set, so that it leaks
# objects of ours on purpose, under the sanitizer options it is given, and
# passes only when LeakSanitizer reports every planted leak: for each NAME,
# a leak whose allocation stack holds NAME (an object and its private part
# point at each other, so LeakSanitizer may call both indirect). Each NAME
# stands for one way a leak of ours is made (from C++ code on the event
# loop, by the QML engine, ...), so that a suppression hiding any of them,
# or a program that ends before it leaks, fails the check.
set -u
names=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    names="$names $1"
    shift
done
if [ $# -lt 2 ] || [ -z "$names" ]; then
    echo "usage: $0 NAME... -- PROGRAM [ARGUMENTS...]" >&2
    exit 2
fi
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
ZRM_TEST_PLANTED_LEAK=1 "$@" >"$log" 2>&1 || status=$?
cat "$log"
missing=""
for name in $names; do
    if ! awk -v name="$name" '/^(Direct|Indirect) leak of /{leak=1; next} /^$/{leak=0}
            leak && index($0, name){found=1} END{exit !found}' "$log"; then
        missing="$missing $name"
    fi
done
if [ -z "$missing" ]; then
    echo "leak-check: every planted leak was reported:$names (exit status $status)"
    exit 0
fi
echo "leak-check: LeakSanitizer did not report the planted leak of:$missing (exit status $status, LSAN_OPTIONS=${LSAN_OPTIONS:-})"
exit 1
