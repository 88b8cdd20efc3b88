#!/usr/bin/env bash
# Renders each manual page as a reader's man would and fails on any
# warning; checks that every program named has its page. Skips (77) only
# where neither man nor groff is installed.
set -uo pipefail
dir=$1
shift
status=0
for program in "$@"; do
  [ -f "$dir/$program.1" ] || { echo "no manual page for $program"; status=1; }
done
[ -f "$dir/corvane.7" ] || { echo "no manual page corvane.7"; status=1; }
if command -v man >/dev/null; then
  render() { MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$1" 2>&1 >/dev/null; }
elif command -v groff >/dev/null; then
  render() { groff -man -ww -z "$1" 2>&1; }
else
  echo "neither man nor groff is installed"
  exit 77
fi
count=0
for page in "$dir"/*.[17]; do
  said=$(render "$page")
  if [ -n "$said" ]; then
    echo "$page:"
    echo "$said"
    status=1
  fi
  count=$((count + 1))
done
[ "$count" -eq $(($# + 1)) ] || { echo "$count pages for $# programs and the kit"; status=1; }
exit $status
