#!/bin/sh
# This benchmark measures TARVO's reader on a large topic: the time to open a
# topic of 100,000 messages and show its last one (tarvo -r --show CONF/TOPIC
# LAST), against tail -c of the same bytes, and the reader's peak memory on that
# topic and on one of 1,000 messages, to show that it stays flat. The topic is
# filed in number order and given its index by TRINDEX's check, as a cycle
# leaves it, and the reader finds the last message through the index. It prints
# Markdown.
#
#   bench/reader.sh [BUILD_DIR] [MESSAGES] [RUNS]
#
# It needs /usr/bin/time (package "time") for the peak memory
# (bench/measure.py). It writes only under a temporary folder, which is removed
# at the end.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
messages=${2:-100000}
runs=${3:-5}
bin="$(cd "$build/bin" && pwd)"
measure="$top/bench/measure.py"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TRDRIVES="C=$work/c"
export TRDIR='C:\CORVANE'
export HOME="$work/user" XDG_CONFIG_HOME="$work/user/config"
export LC_ALL=C

# make_home N makes a topic file of N messages in number order, with bodies of a
# few lines, listed in JOINED.TXT and checked by TRINDEX (list mode with a
# missing-message file), so that its index and the check's state are current.
make_home() {
  n=$1
  rm -rf "$work/c"
  mkdir -p "$work/c/CORVANE/BENCH" "$work/c/CORVANE/TRNEW" "$work/c/CORVANE/TROLD" \
    "$work/c/CORVANE/TRSUPP" "$work/c/CORVANE/TRTOOLS"
  awk -v n="$n" 'BEGIN {
    for (i = 1; i <= n; i++) {
      printf "==========================\r\n"
      printf "bench/big #%d, from bencher, 80 chars, Tue Dec 22 18:00:00 2026\r\n", i
      if (i > 1 && i % 3 == 0) printf "This is a comment to message %d\r\n", i - 1
      printf "--------------------------\r\n"
      printf "Message %d of the reader benchmark, a line of ordinary text.\r\n", i
      for (j = 0; j < i % 5; j++) printf "Another line of the body, number %d.\r\n", j
    }
  }' > "$work/c/CORVANE/BENCH/BIG.TXT"
  printf '%-31s e %s\r\n' 'bench/big' 'C:\CORVANE\BENCH\BIG.TXT' > "$work/c/CORVANE/JOINED.TXT"
  printf 'bench/big\r\n' > "$work/c/SELECT.TXT"
  "$bin/trindex" 'C:\SELECT.TXT' 'C:\CORVANE\MISSING.TXT' > "$work/trindex.txt"
}

# Prints the median of the first field of the lines on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Runs a command RUNS times and gives the median seconds and the peak KiB of the
# last run.
timed() {
  : > "$work/times"
  i=0
  while [ "$i" -lt "$runs" ]; do
    python3 "$measure" "$work/out" "$@" >> "$work/times"
    i=$((i + 1))
  done
  secs=$(median < "$work/times")
  peak=$(tail -n 1 "$work/times" | awk '{ print $2 }')
}

make_home 1000
timed "$bin/tarvo" -r --show bench/big LAST
small_secs=$secs small_peak=$peak

make_home "$messages"
bytes=$(wc -c < "$work/c/CORVANE/BENCH/BIG.TXT")
index=$(wc -c < "$work/c/CORVANE/BENCH/BIG.QVX")
"$bin/tarvo" -r --list > "$work/list"
grep -q ' indexed$' "$work/list" || { echo "reader: the topic has no current index" >&2; exit 1; }
timed "$bin/tarvo" -r --show bench/big LAST
show_secs=$secs show_peak=$peak
"$bin/tarvo" -r --show bench/big LAST > "$work/last"
# Times reading the same bytes from the end of the file (the view's text has LF
# ends).
last=$(grep -c '' "$work/last")
tail_bytes=$(( $(wc -c < "$work/last") + last ))
timed tail -c "$tail_bytes" "$work/c/CORVANE/BENCH/BIG.TXT"
tail_secs=$secs
timed "$bin/tarvo" -r --list
list_secs=$secs list_peak=$peak
screen=$(python3 "$top/bench/reader_screen.py" "$bin/tarvo" "$runs")
set -- $screen
start_secs=$1 screen_secs=$2 screen_peak=$3
# The kill and score rules that the counts use: by writer (the index alone), by
# subject (each message's first bytes) and by body (each message whole).
score_rules() { printf '%s\r\n' "$@" > "$work/c/CORVANE/SCORE.TXT"; }
score_rules 'hide author nobody' 'raise author bencher'
timed "$bin/tarvo" -r --list
author_secs=$secs author_peak=$peak
score_rules 'hide subject no such words' 'lower subject Message 7'
timed "$bin/tarvo" -r --list
subject_secs=$secs subject_peak=$peak
score_rules 'lower body no such words'
timed "$bin/tarvo" -r --list
body_secs=$secs body_peak=$peak
rm -f "$work/c/CORVANE/SCORE.TXT"

echo "Machine: $(nproc) CPUs, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo); $(uname -sr)."
echo "Topic: $messages messages, $bytes bytes, index $index bytes; median of $runs runs, warm page cache."
echo
echo "| measured | seconds | peak KiB |"
echo "|---|---:|---:|"
echo "| \`tarvo -r --show bench/big LAST\`, $messages messages | $show_secs | $show_peak |"
echo "| \`tail -c $tail_bytes\` of the same topic file | $tail_secs | |"
echo "| \`tarvo -r --show bench/big LAST\`, 1000 messages | $small_secs | $small_peak |"
echo "| \`tarvo -r --list\` (counts every entry), $messages messages | $list_secs | $list_peak |"
echo "| the same with SCORE.TXT rules by writer | $author_secs | $author_peak |"
echo "| the same with SCORE.TXT rules by subject | $subject_secs | $subject_peak |"
echo "| the same with a SCORE.TXT rule by body | $body_secs | $body_peak |"
echo "| \`tarvo -r\` on a terminal, 24 by 80: started to the topic list drawn | $start_secs | |"
echo "| the same: Enter on the topic to its message list drawn, $messages messages | $screen_secs | $screen_peak |"
awk -v a="$show_secs" -v b="$tail_secs" 'BEGIN { if (b > 0) printf "\nratio of the show to tail -c: %.1f\n", a / b }'
