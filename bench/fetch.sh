#!/usr/bin/env bash
# The sh -c scripts below take their arguments as $0, $1 ...
# shellcheck disable=SC2016
#
# This benchmark measures a connected session's fetch and capture of 20,000
# articles in three groups from a throwaway INN on loopback. It runs side by
# side, in one run, with a plain pipelined fetch of the same articles (the
# floor), with one round trip per article, and with slrnpull, and it measures
# the session's peak memory at 2,001 and 20,000 articles. It prints a Markdown
# report on standard output.
#
#   bench/fetch.sh [--repeat N] [--build DIR] [--slrnpull-seconds S] [--keep]
#
#   --repeat N            runs of each measurement; medians and ranges are
#                         shown (default 5)
#   --build DIR           build directory holding bin/, bench/ and dist/
#                         (default: build, or $BUILD)
#   --slrnpull-seconds S  the time slrnpull is given before it is stopped
#                         and its rate reported (default 120; 0 leaves it
#                         out)
#   --keep                keep the scratch folder (homes, answers) after
#                         the run
#
# INN runs innd and nnrpd as the user news, so this runs as root; without root
# or without INN it says so and ends with exit code 0. Everything, INN's folder
# included, is written under scratch/bench/fetch in the checkout, and every
# connection is to 127.0.0.1. bench/build.sh first builds the kit and the
# benchmarks' own programs.
#
# What it needs beyond the kit's prerequisites (Debian packages): inn2
# (installed as the README says), socat (for the plain floor), openssl (for the
# TLS floor), time (/usr/bin/time, for the peaks), python3 (for the articles and
# the one-by-one reader), and slrnpull for its row (the row is left out without
# it).
#
# This is how the session's fetch is separated from its cycle.
# TRTOOLS\TRFILTER.EXE, the first tool of the cycle, is bench/fetch_stamp, which
# notes the time and TARVO's peak resident set, then becomes the real TRFILTER.
# TARVO is started through fetch_stamp too, so the fetch and capture is the time
# from TARVO's start to its first tool: the connection, GROUP, OVER and the
# pipelined ARTICLE commands, each article parsed and written to the capture,
# and the capture synced and brought in under the cycle's journal. As a
# cross-check, `tarvo --offline` files the same captures in another fresh home,
# and the whole session less that time is shown too.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
REPEAT=5
SLRN_SECONDS=120
KEEP=0
usage() {
  echo "usage: bench/fetch.sh [--repeat N] [--build DIR] [--slrnpull-seconds S] [--keep]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --repeat) [ $# -gt 1 ] || usage; REPEAT=$2; shift ;;
    --build) [ $# -gt 1 ] || usage; BUILD=$2; shift ;;
    --slrnpull-seconds) [ $# -gt 1 ] || usage; SLRN_SECONDS=$2; shift ;;
    --keep) KEEP=1 ;;
    *) usage ;;
  esac
  shift
done
[[ $REPEAT =~ ^[1-9][0-9]*$ ]] || usage
[[ $SLRN_SECONDS =~ ^[0-9]+$ ]] || usage

TITLE="# Corvane benchmark: a connected session's fetch"
INN_BIN=/usr/lib/news/bin
not_run() {
  echo "$TITLE"
  echo
  echo "Not run: $1"
  exit 0
}
if [ ! -x "$INN_BIN/innd" ] || [ ! -x /usr/bin/setpriv ]; then
  not_run "INN is not installed (apt-get install inn2; see the README for its first install)."
fi
[ "$(id -u)" = 0 ] || not_run "INN runs innd and nnrpd as the user news, which needs root."

"$ROOT/bench/build.sh" "$BUILD"
BUILD=$(cd "$BUILD" && pwd)
DIST=$BUILD/dist
STAMP=$BUILD/bench/fetch_stamp
MEASURE=$ROOT/bench/measure.py
NEWS=$ROOT/bench/news_bench.py
SERVERS=$ROOT/testkit/servers
for f in "$STAMP" "$DIST/TARVO.EXE" "$DIST/TRFILTER.EXE" "$DIST/TRINDEX.EXE" "$DIST/TRUPDATE.EXE" \
         "$DIST/TRMAIL.EXE" "$DIST/TRCLEAN.EXE" "$DIST/VEQ.DEL" "$DIST/KEEPLIST.FIL"; do
  [ -e "$f" ] || { echo "missing $f: bench/build.sh did not build it" >&2; exit 1; }
done
need() { command -v "$1" > /dev/null || { echo "$1 is missing: apt-get install $2" >&2; exit 1; }; }
need socat socat
need openssl openssl
need python3 python3
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: apt-get install time" >&2; exit 1; }
# The timed reader needs the interpreter itself, not a wrapper that finds it.
PYTHON=$(python3 -c 'import sys; print(sys.executable)')

SCRATCH=$ROOT/scratch/bench/fetch
rm -rf "$SCRATCH"
mkdir -p "$SCRATCH"
LOGS=$SCRATCH/logs
mkdir -p "$LOGS"

# The groups and their sizes. The small run takes the newest SMALL_EACH of each
# group.
NEWSGROUPS=(bench.news.alpha bench.news.beta bench.news.gamma)
COUNTS=(10000 6000 4000)
TOTAL=20000
SMALL_EACH=667
SMALL=$((3 * SMALL_EACH))

# --- The server -----------------------------------------------------------

read -r PORT TLSPORT PLAINPORT <<< "$("$PYTHON" "$NEWS" ports 3 | tr '\n' ' ')"
INN_ENV=(R= "D=$SCRATCH/inn" "PORT=$PORT" "TLSPORT=$TLSPORT" "PLAINPORT=$PLAINPORT"
         PATH=/usr/sbin:/usr/bin:/sbin:/bin)
INN_STARTED=0
finish() {
  if [ $INN_STARTED = 1 ]; then
    env -i "${INN_ENV[@]}" sh "$SERVERS/stop-inn.sh" > /dev/null 2>&1 || true
  fi
  [ $KEEP = 1 ] || rm -rf "$SCRATCH"
}
trap finish EXIT
INN_STARTED=1
# The daemons keep the output they are given, so it goes to a file, never to a
# pipe of ours.
if ! env -i "${INN_ENV[@]}" sh "$SERVERS/start-inn.sh" > "$SCRATCH/inn.log" 2>&1; then
  echo "start-inn.sh failed:" >&2
  cat "$SCRATCH/inn.log" >&2
  exit 1
fi
CERT=$SCRATCH/inn/etc/cert.pem
for g in "${NEWSGROUPS[@]}"; do
  env -i PATH=/usr/bin:/bin "INNCONF=$SCRATCH/inn/etc/inn.conf" \
    setpriv --reuid=news --regid=news --init-groups "$INN_BIN/ctlinnd" -s newgroup "$g" y bench
done

# median and range work over figures given one a line.
median() { sort -g <<< "$1" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
range() { sort -g <<< "$1" | awk 'NR == 1 {lo = $1} {hi = $1} END {print lo "-" hi}'; }
maximum() { sort -g <<< "$1" | tail -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }'; }
rate() { awk -v n="$1" -v s="$2" 'BEGIN { if (s > 0) printf "%.0f", n / s; else print "-" }'; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a - b }'; }
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
warn() { WARNINGS+=("$1"); }
lines() { if [ -e "$1" ]; then wc -l < "$1"; else echo 0; fi; }
WARNINGS=()

# measure LOG COMMAND... sets T (seconds), M (peak KiB of the tree) and RC.
measure() {
  local log=$1 r
  shift
  if ! r=$("$PYTHON" "$MEASURE" "$log" "$@"); then
    echo "could not measure: $*" >&2
    exit 1
  fi
  read -r T M RC <<< "$r"
}

sizes=()
for i in "${!NEWSGROUPS[@]}"; do sizes+=("${NEWSGROUPS[$i]}=${COUNTS[$i]}"); done
measure "$LOGS/fill.log" "$PYTHON" "$NEWS" fill "$PORT" "${sizes[@]}"
[ "$RC" = 0 ] || { echo "filling the server failed:" >&2; cat "$LOGS/fill.log" >&2; exit 1; }
FILL_T=$T
read -r FILLED FILL_BYTES < "$LOGS/fill.log"

# --- The floor: GROUP, then every ARTICLE at once ------------------------

CMDS=$SCRATCH/commands.txt
{
  for i in "${!NEWSGROUPS[@]}"; do
    printf 'GROUP %s\r\n' "${NEWSGROUPS[$i]}"
    seq 1 "${COUNTS[$i]}" | awk '{ printf "ARTICLE %d\r\n", $1 }'
  done
  printf 'QUIT\r\n'
} > "$CMDS"

# check_answers FILE WHAT checks that every article came, with the same bytes as
# the first floor's.
ANSWERS_SAME=1
check_answers() {
  local n
  n=$(grep -c '^220 [0-9]* <' "$1" || true)
  if [ "$n" != "$TOTAL" ]; then
    warn "$2: $n articles in the answers, expected $TOTAL ($1)"
    ANSWERS_SAME=0
  fi
  if [ -e "$SCRATCH/answers-reference" ]; then
    if ! cmp -s "$1" "$SCRATCH/answers-reference"; then
      warn "$2: the answers differ from the plain floor's ($1)"
      ANSWERS_SAME=0
    fi
  else
    cp "$1" "$SCRATCH/answers-reference"
  fi
}

# --- The session ----------------------------------------------------------

# make_home DIR makes C:\CORVANE on its own drive folder, laid out as the
# installer leaves it (the installer's three filter rules), with no topic yet.
make_home() {
  local dir=$1 h=$1/c/CORVANE
  rm -rf "$dir"
  mkdir -p "$h/TRNEW" "$h/TROLD" "$h/TRSUPP" "$h/TRTOOLS" "$dir/config" "$dir/userhome"
  cp "$DIST"/TR*.EXE "$DIST/TARVO.EXE" "$h/TRTOOLS/"
  cp "$DIST/VEQ.DEL" "$DIST/KEEPLIST.FIL" "$h/TRSUPP/"
  printf '%s\r\n' \
    'C:\corvane\trnew\session.txt p C:\corvane\trsupp\keeplist.fil' \
    'C:\corvane\trnew\newmess.txt d C:\corvane\trsupp\veq.del' \
    'C:\corvane\trnew\newmail.txt d C:\corvane\trsupp\veq.del' > "$h/TRTOOLS/TRFILTER.TRD"
}

# in_home DIR COMMAND... runs COMMAND from the home's drive root with the home's
# settings only (its own HOME, so no ~/.netrc of yours, and its own
# configuration folder).
in_home() {
  local dir=$1
  shift
  (cd "$dir/c" && env -i PATH=/usr/bin:/bin "HOME=$dir/userhome" "XDG_CONFIG_HOME=$dir/config" \
     "TRDRIVES=C=$dir/c" 'TRDIR=C:\CORVANE' "CA_FILE=$CERT" "$@")
}

TLS_URL=nntps://127.0.0.1:$TLSPORT
PLAIN_URL=nntp://127.0.0.1:$PLAINPORT
# Makes two homes with the groups joined: one for every article, and one for the
# newest of each group.
for t in all newest; do
  make_home "$SCRATCH/template-$t"
  for g in "${NEWSGROUPS[@]}"; do
    join=(--join "$g")
    [ $t = all ] && join+=(--all)
    in_home "$SCRATCH/template-$t" "NEWS_SERVER=$TLS_URL" \
      "$SCRATCH/template-$t/c/CORVANE/TRTOOLS/TARVO.EXE" "${join[@]}" >> "$LOGS/join.log" 2>&1 ||
      { echo "tarvo --join $g failed:" >&2; cat "$LOGS/join.log" >&2; exit 1; }
  done
done

# session NAME TEMPLATE URL EXPECTED [VAR=VALUE ...] runs a session in a fresh
# copy of TEMPLATE against URL. It sets T, M and RC for the whole session, F
# (the fetch and capture, in seconds), FM (TARVO's peak KiB at the cycle's
# start) and FC (TARVO's processor seconds until then).
session() {
  local name=$1 template=$2 url=$3 expected=$4 dir=$SCRATCH/home-$1 stamps=$SCRATCH/stamps-$1
  shift 4
  rm -rf "$dir" "$stamps"
  cp -a "$SCRATCH/template-$template" "$dir"
  rm "$dir/c/CORVANE/TRTOOLS/TRFILTER.EXE"
  cp "$STAMP" "$dir/c/CORVANE/TRTOOLS/TRFILTER.EXE"
  local log=$LOGS/session-$name-$R.log
  measure "$log" env -i PATH=/usr/bin:/bin "HOME=$dir/userhome" "XDG_CONFIG_HOME=$dir/config" \
    "TRDRIVES=C=$dir/c" 'TRDIR=C:\CORVANE' "CA_FILE=$CERT" "NEWS_SERVER=$url" \
    "CORVANE_STAMP_LOG=$stamps" "CORVANE_STAMP_TOOLS=$DIST" "$@" \
    sh -c 'cd "$0" && exec "$1" "$2" "$3"' "$dir/c" "$STAMP" "$stamps" \
    "$dir/c/CORVANE/TRTOOLS/TARVO.EXE"
  local filed start cycle
  filed=$(lines "$dir/c/CORVANE/NEW_MESS.LOG")
  start=$(awk '$1 == "start" {print $2}' "$stamps" 2>/dev/null || true)
  read -r cycle FM FC <<< "$(awk '$1 == "cycle" {print $2, $3, $4}' "$stamps" 2>/dev/null || true)"
  if [ "$RC" != 0 ] || [ "$filed" != "$expected" ] || [ -z "$start" ] || [ -z "$cycle" ]; then
    warn "session $name: exit code $RC, $filed messages filed of $expected ($log)"
    F=0; FM=0; FC=0
    return
  fi
  F=$(minus "$cycle" "$start")
  local transcript=$dir/c/CORVANE/TROLD/SESSION.TXT
  if [[ $url == nntp://* ]] && ! grep -q 'going on without TLS' "$transcript"; then
    warn "session $name: the transcript does not show a session without TLS ($transcript)"
  fi
}

# offline NAME files the captures of session NAME with `tarvo --offline` in a
# fresh copy of the template they came from. It sets T.
offline() {
  local name=$1 template=$2 expected=$3 dir=$SCRATCH/offline-$1 from=$SCRATCH/home-$1/c/CORVANE/TROLD
  rm -rf "$dir"
  cp -a "$SCRATCH/template-$template" "$dir"
  cp "$from/NEWMESS.TXT" "$from/SESSION.TXT" "$dir/c/CORVANE/TRNEW/"
  local log=$LOGS/offline-$name-$R.log
  measure "$log" env -i PATH=/usr/bin:/bin "HOME=$dir/userhome" "XDG_CONFIG_HOME=$dir/config" \
    "TRDRIVES=C=$dir/c" 'TRDIR=C:\CORVANE' \
    sh -c 'cd "$0" && exec "$1" --offline' "$dir/c" "$dir/c/CORVANE/TRTOOLS/TARVO.EXE"
  local filed
  filed=$(lines "$dir/c/CORVANE/NEW_MESS.LOG")
  if [ "$RC" != 0 ] || [ "$filed" != "$expected" ]; then
    warn "offline $name: exit code $RC, $filed messages filed of $expected ($log)"
  fi
}

# --- The runs, side by side ----------------------------------------------

declare -A S=()   # S[what] = the runs' seconds (or KiB), space-separated
add() { S[$1]+=" $2"; }
for ((R = 1; R <= REPEAT; R++)); do
  measure "$LOGS/floor-plain.err" sh -c 'exec socat -t 30 STDIO "TCP:127.0.0.1:$0" < "$1" > "$2"' \
    "$PLAINPORT" "$CMDS" "$SCRATCH/answers-plain"
  add floor-plain "$T"
  [ "$RC" = 0 ] || warn "socat ended with exit code $RC ($LOGS/floor-plain.err)"
  check_answers "$SCRATCH/answers-plain" "the plain floor"
  measure "$LOGS/floor-tls.err" sh -c \
    'exec openssl s_client -quiet -CAfile "$0" -connect "127.0.0.1:$1" < "$2" > "$3"' \
    "$CERT" "$TLSPORT" "$CMDS" "$SCRATCH/answers-tls"
  add floor-tls "$T"
  check_answers "$SCRATCH/answers-tls" "the TLS floor"

  for tr in tls plain; do
    url=$TLS_URL
    [ $tr = plain ] && url=$PLAIN_URL
    session "$tr" all "$url" "$TOTAL"
    add "whole-$tr" "$T"; add "fetch-$tr" "$F"; add "peak-$tr" "$M"; add "fpeak-$tr" "$FM"
    add "fcpu-$tr" "$FC"
    add "cycle-$tr" "$(minus "$T" "$F")"
    whole=$T
    offline "$tr" all "$TOTAL"
    add "offline-$tr" "$T"; add "less-offline-$tr" "$(minus "$whole" "$T")"
    session "small-$tr" newest "$url" "$SMALL" "NEWS_FIRST=$SMALL_EACH"
    add "small-fetch-$tr" "$F"; add "small-peak-$tr" "$M"; add "small-fpeak-$tr" "$FM"
    [ $KEEP = 1 ] || rm -rf "$SCRATCH/home-small-$tr" "$SCRATCH/offline-$tr"
  done

  one=("${NEWSGROUPS[@]}")
  measure "$LOGS/one-by-one.log" "$PYTHON" "$NEWS" one-by-one "$PLAINPORT" \
    "$SCRATCH/answers-one" "${one[@]}"
  add one-by-one "$T"
  [ "$RC" = 0 ] || warn "the one-by-one reader ended with exit code $RC ($LOGS/one-by-one.log)"
  check_answers "$SCRATCH/answers-one" "one round trip per article"
done

# Measures one round trip per article without TCP_QUICKACK, on the first
# articles of a group, once, for the cost of each wait.
DELAYED_N=50
measure "$LOGS/delayed-ack.log" "$PYTHON" "$NEWS" one-by-one --delayed-ack "$PLAINPORT" \
  "$SCRATCH/answers-delayed" "${NEWSGROUPS[0]}:1-$DELAYED_N"
DELAYED_T=$T
[ "$RC" = 0 ] || warn "the one-by-one reader without TCP_QUICKACK ended with exit code $RC ($LOGS/delayed-ack.log)"

# Runs slrnpull once on the same groups over plain NNTP.
SLRN=""
if [ "$SLRN_SECONDS" = 0 ]; then
  SLRN="left out (--slrnpull-seconds 0)"
elif ! command -v slrnpull > /dev/null; then
  SLRN="not installed (apt-get install slrnpull)"
else
  SP=$SCRATCH/slrnpull
  mkdir -p "$SP"
  { echo "default 0 0 0"; printf '%s\n' "${NEWSGROUPS[@]}"; } > "$SP/slrnpull.conf"
  measure "$LOGS/slrnpull.log" timeout "$SLRN_SECONDS" slrnpull -d "$SP" \
    -h "127.0.0.1:$PLAINPORT" --no-post
  SLRN_T=$T
  SLRN_N=$(find "$SP/news" -type f -regex '.*/[0-9]+' 2>/dev/null | wc -l)
  if [ "$RC" = 0 ] && [ "$SLRN_N" = "$TOTAL" ]; then
    SLRN_DONE=1
  elif [ "$RC" = 124 ]; then
    SLRN_DONE=0
  else
    warn "slrnpull ended with exit code $RC after $SLRN_N articles ($LOGS/slrnpull.log)"
    SLRN_DONE=0
  fi
fi

# --- The report -----------------------------------------------------------

runs() { local -a v; read -r -a v <<< "${S[$1]}"; printf '%s\n' "${v[@]}"; }
m() { median "$(runs "$1")"; }
r() { range "$(runs "$1")"; }
mx() { maximum "$(runs "$1")"; }
CPU=$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)
MEM=$(free -h | awk '/^Mem:/ {print $2}')
SERVER=$(head -1 "$SCRATCH/answers-reference" | grep -o 'INN [0-9.]*' || echo INN)
echo "$TITLE"
echo
echo "Machine: $(nproc) CPUs, ${CPU:-unknown CPU}, $MEM memory; $(uname -sr)."
echo "Build: $BUILD. Median of $REPEAT runs (and their range), all side by side in one run."
echo "Generated by bench/fetch.sh on $(date -u '+%Y-%m-%d %H:%M UTC')."
echo
echo "The server: a throwaway $SERVER on 127.0.0.1, nnrpd reading with TLS from the"
echo "start on one port and plain on another. $FILLED articles in three groups"
echo "(${NEWSGROUPS[0]} ${COUNTS[0]}, ${NEWSGROUPS[1]} ${COUNTS[1]}, ${NEWSGROUPS[2]} ${COUNTS[2]}), $(mib "$FILL_BYTES") MiB"
echo "as NNTP carries them, generated and fed through innd's own port (MODE STREAM,"
echo "TAKETHIS) in $FILL_T s."
echo
echo "## $TOTAL articles"
echo
echo "| measured | transport | s | range, s | articles/s | against the floor |"
echo "|---|---|---:|---:|---:|---:|"
row() { # LABEL TRANSPORT KEY FLOOR_KEY
  echo "| $1 | $2 | $(m "$3") | $(r "$3") | $(rate "$TOTAL" "$(m "$3")") | $(ratio "$(m "$3")" "$(m "$4")") |"
}
row "the floor: GROUP, then all the ARTICLE commands at once (\`socat\`), the answers to one file" plain floor-plain floor-plain
row "the floor through \`openssl s_client -quiet\`" TLS floor-tls floor-tls
row "**the session's fetch and capture**: \`tarvo\`, from its start to the cycle's first tool" TLS fetch-tls floor-tls
row "**the session's fetch and capture**" plain fetch-plain floor-plain
row "the whole session: fetch, capture and the cycle that files the $TOTAL" TLS whole-tls floor-tls
row "the whole session" plain whole-plain floor-plain
row "cross-check: the whole session less \`tarvo --offline\` on its captures in a fresh home" TLS less-offline-tls floor-tls
row "cross-check: the whole session less \`tarvo --offline\`" plain less-offline-plain floor-plain
row "one round trip per article (ARTICLE, its whole answer, the next; TCP_QUICKACK after each read)" plain one-by-one floor-plain
delayed_each=$(awk -v s="$DELAYED_T" -v n=$DELAYED_N 'BEGIN { printf "%.1f", s * 1000 / n }')
delayed_all=$(awk -v s="$DELAYED_T" -v n=$DELAYED_N -v t=$TOTAL 'BEGIN { printf "%.0f", s * t / n }')
echo "| the same without TCP_QUICKACK ($DELAYED_N articles, once: $delayed_each ms each, so about $delayed_all s for $TOTAL) | plain | $delayed_all | | $(rate "$DELAYED_N" "$DELAYED_T") | $(ratio "$delayed_all" "$(m floor-plain)") |"
if [ -n "$SLRN" ]; then
  echo "| \`slrnpull\` | plain | $SLRN | | | |"
elif [ "$SLRN_DONE" = 1 ]; then
  echo "| \`slrnpull\` (once) | plain | $SLRN_T | | $(rate "$TOTAL" "$SLRN_T") | $(ratio "$SLRN_T" "$(m floor-plain)") |"
else
  est=$(awk -v n="$SLRN_N" -v s="$SLRN_T" -v t="$TOTAL" 'BEGIN { if (n > 0) printf "%.0f", t * s / n; else print "-" }')
  echo "| \`slrnpull\` (once; stopped after $SLRN_T s with $SLRN_N articles, so about $est s for $TOTAL) | plain | $est | | $(rate "$SLRN_N" "$SLRN_T") | $(ratio "$est" "$(m floor-plain)") |"
fi
echo
echo "TARVO's own processor time (user and system) in the fetch and capture:"
echo "$(m fcpu-tls) s over TLS, $(m fcpu-plain) s plain (medians)."
echo "The cycle alone (the whole session less its fetch and capture): $(m cycle-tls) s"
echo "after the TLS session, $(m cycle-plain) s after the plain one; \`tarvo --offline\` over"
echo "the same captures: $(m offline-tls) s and $(m offline-plain) s (it copies the capture in)."
[ $ANSWERS_SAME = 1 ] &&
  echo "Every floor's answers, and the one-by-one reader's, were the same $TOTAL articles byte for byte."
echo
echo "## Peak memory"
echo
echo "The largest resident set in KiB: TARVO's own when its cycle starts (the"
echo "fetch and capture), and the whole session's (TARVO and the tools it ran;"
echo "the largest over the runs). The small session takes the newest"
echo "$SMALL_EACH articles of each group (NEWS_FIRST=$SMALL_EACH)."
echo
echo "| articles | transport | fetch and capture, s | TARVO at the cycle's start, KiB | the whole session, KiB |"
echo "|---:|---|---:|---:|---:|"
for tr in tls plain; do
  name=TLS
  [ $tr = plain ] && name=plain
  echo "| $SMALL | $name | $(m "small-fetch-$tr") | $(mx "small-fpeak-$tr") | $(mx "small-peak-$tr") |"
  echo "| $TOTAL | $name | $(m "fetch-$tr") | $(mx "fpeak-$tr") | $(mx "peak-$tr") |"
done
for tr in tls plain; do
  per=$(awk -v a="$(mx "small-fpeak-$tr")" -v b="$(mx "fpeak-$tr")" \
          -v n=$((TOTAL - SMALL)) 'BEGIN { printf "%.0f", (b - a) * 1024 / n }')
  echo
  echo "From $SMALL to $TOTAL articles, $tr: TARVO's peak grows by $per bytes an article."
done

if [ ${#WARNINGS[@]} -gt 0 ]; then
  echo
  echo "## Warnings"
  echo
  for w in "${WARNINGS[@]}"; do echo "- $w"; done
fi
