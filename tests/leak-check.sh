#!/bin/sh
# leak-check.sh PROGRAM [ARGUMENTS...]
# Runs a test program with ZRM_TEST_PLANTED_LEAK set, so that it leaks an
# object of ours on purpose, under the sanitizer options it is given, and
# passes only when LeakSanitizer reports that leak: a leak whose allocation
# stack holds PlantedLeak (an object and its private part point at each
# other, so LeakSanitizer may call both indirect). A suppression that hides
# it, or a program that ends before it leaks, fails the check.
set -u
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
ZRM_TEST_PLANTED_LEAK=1 "$@" >"$log" 2>&1 || status=$?
cat "$log"
if awk '/^(Direct|Indirect) leak of /{leak=1; next} /^$/{leak=0} leak && /PlantedLeak/{found=1} END{exit !found}' "$log"; then
    echo "leak-check: the planted leak was reported (exit status $status)"
    exit 0
fi
echo "leak-check: LeakSanitizer did not report the planted leak (exit status $status, LSAN_OPTIONS=${LSAN_OPTIONS:-})"
exit 1
