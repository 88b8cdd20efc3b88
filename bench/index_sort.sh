#!/bin/sh
# This benchmark times the sort pass of TRINDEX on a topic file whose 100,000
# messages arrived in reverse order of number. It runs list mode over a
# JOINED.TXT that names the file, with a missing-message file, so the index is
# built, sorted and checked, the file is rewritten in number order and indexed
# again. It prints the time taken.
#
#   bench/index_sort.sh [BUILD_DIR] [MESSAGES]
set -eu

build=${1:-build}
messages=${2:-100000}
trindex="$(cd "$build/bin" && pwd)/trindex"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c/CORVANE/BENCH"

awk -v n="$messages" 'BEGIN {
  for (i = n; i >= 1; i--) {
    printf "==========================\r\n"
    printf "bench/sort #%d, from bencher, 52 chars, 22-Dec-26 18:00\r\n", i
    printf "--------------------------\r\n"
    printf "Message %d of the sort benchmark.\r\nA second line of text.\r\n\r\n", i
  }
}' > "$work/c/CORVANE/BENCH/SORT.TXT"
printf '%-31s e %s\r\n' 'bench/sort' 'C:\CORVANE\BENCH\SORT.TXT' > "$work/c/CORVANE/JOINED.TXT"
printf 'bench/sort\r\n' > "$work/c/SELECT.TXT"

bytes=$(wc -c < "$work/c/CORVANE/BENCH/SORT.TXT")
start=$(date +%s%N)
TRDRIVES="C=$work/c" TRDIR='C:\CORVANE' XDG_CONFIG_HOME="$work/config" "$trindex" 'C:\SELECT.TXT' 'C:\MISSING.TXT' > "$work/out.txt"
end=$(date +%s%N)

entries=$(( $(wc -c < "$work/c/CORVANE/BENCH/SORT.QVX") / 34 ))
elapsed_ms=$(( (end - start) / 1000000 ))
echo "index_sort: $messages messages in reverse order ($bytes bytes), $entries entries sorted, rewritten and indexed again in $elapsed_ms ms"
