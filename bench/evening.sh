#!/usr/bin/env bash
# This benchmark measures an ordinary evening (2,000 conference messages over
# the topics and 200 mails, with numbers going on from the archive's) as `tarvo`
# brings it in and processes it, on homes that hold an archive of earlier
# evenings of growing size, against the same evening on an empty home. It prints
# a Markdown report on standard output.
#
#   bench/evening.sh [--quick] [--repeat N] [--build DIR] [--keep]
#                    [--sizes LIST] [--topics LIST]
#
#   --quick       small archives (16 and 64 MiB) for a fast look
#   --repeat N    timed evenings on each home; the median is shown (default 3)
#   --build DIR   build directory holding bin/, bench/ and dist/ (default:
#                 build, or $BUILD)
#   --keep        keep the homes after the run
#   --sizes LIST  archive sizes, comma-separated, suffix K, M or G (default
#                 1G,4G); the empty home is always measured as well
#   --topics LIST topics of the archive and of the evening (default 500,20)
#
# Each home is generated once (bench/corvane_gen --archive) and takes one
# evening after another: a first one, whose check learns the home (timed apart);
# a second, with each tool of TRTOOLS measured on its own through
# bench/probe_tool (both are left out of the medians); then the timed ones, each
# a fresh capture whose numbers go on from the home's. The empty home is made
# anew for each evening. Everything is written under scratch/bench/evening in
# the checkout, and each home is removed once measured unless --keep is given.
# bench/build.sh first builds the kit and the benchmarks' own programs.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
REPEAT=3
QUICK=0
KEEP=0
SIZES=""
TOPICS="500,20"
usage() {
  echo "usage: bench/evening.sh [--quick] [--repeat N] [--build DIR] [--keep] [--sizes LIST] [--topics LIST]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --quick) QUICK=1 ;;
    --repeat) [ $# -gt 1 ] || usage; REPEAT=$2; shift ;;
    --build) [ $# -gt 1 ] || usage; BUILD=$2; shift ;;
    --keep) KEEP=1 ;;
    --sizes) [ $# -gt 1 ] || usage; SIZES=$2; shift ;;
    --topics) [ $# -gt 1 ] || usage; TOPICS=$2; shift ;;
    *) usage ;;
  esac
  shift
done
[[ $REPEAT =~ ^[1-9][0-9]*$ ]] || usage
if [ -z "$SIZES" ]; then
  if [ $QUICK = 1 ]; then SIZES="16M,64M"; else SIZES="1G,4G"; fi
fi
"$ROOT/bench/build.sh" "$BUILD"
BUILD=$(cd "$BUILD" && pwd)
GEN=$BUILD/bench/corvane_gen
DIST=$BUILD/dist
PROBE=$BUILD/bench/probe_tool
MEASURE=$ROOT/bench/measure.py
SCRATCH=$ROOT/scratch/bench/evening
TOOL_FILES=(TRFILTER.EXE TRINDEX.EXE TRUPDATE.EXE TRMAIL.EXE TRCLEAN.EXE)
for f in "$GEN" "$PROBE" "$DIST/TARVO.EXE" "$DIST/VEQ.DEL" "$DIST/KEEPLIST.FIL"; do
  [ -e "$f" ] || { echo "missing $f: bench/build.sh did not build it" >&2; exit 1; }
done
for t in "${TOOL_FILES[@]}"; do
  [ -e "$DIST/$t" ] || { echo "missing $DIST/$t: bench/build.sh did not build it" >&2; exit 1; }
done
if [ ! -x /usr/bin/time ]; then
  echo "/usr/bin/time is missing: install the package 'time' (apt-get install time)" >&2
  exit 1
fi
[ -r /proc/self/io ] || { echo "/proc/self/io is missing: the kernel keeps no I/O counts" >&2; exit 1; }

# The ordinary evening.
EVE_MESSAGES=2000
EVE_MAILS=200

# The sizes are taken in bytes, with the empty home first.
to_bytes() {
  local v=$1 n s
  [[ $v =~ ^([0-9]+)([KkMmGg]?)$ ]] || { echo "bad size: $v" >&2; exit 2; }
  n=${BASH_REMATCH[1]}; s=${BASH_REMATCH[2]}
  case $s in K|k) n=$((n << 10)) ;; M|m) n=$((n << 20)) ;; G|g) n=$((n << 30)) ;; esac
  echo "$n"
}
size_name() {
  local b=$1
  if [ "$b" = 0 ]; then echo "empty home"
  elif [ $((b % (1 << 30))) = 0 ]; then echo "$((b >> 30)) GiB"
  elif [ $((b % (1 << 20))) = 0 ]; then echo "$((b >> 20)) MiB"
  else echo "$b bytes"; fi
}
BYTES=(0)
IFS=, read -r -a size_list <<< "$SIZES"
for s in "${size_list[@]}"; do
  b=$(to_bytes "$s")
  [ "$b" = 0 ] || BYTES+=("$b")
done
IFS=, read -r -a TOPIC_LIST <<< "$TOPICS"
for t in "${TOPIC_LIST[@]}"; do
  if ! [[ $t =~ ^[0-9]+$ ]] || [ "$t" -lt 1 ] || [ "$t" -gt 999 ]; then
    echo "bad topic count: $t" >&2
    exit 2
  fi
done

# Only one home at a time is on the disk, so there must be room for the largest,
# its index files, its log and one rewritten topic file.
largest=0
for b in "${BYTES[@]}"; do [ "$b" -gt "$largest" ] && largest=$b; done
mkdir -p "$SCRATCH"
avail=$(df -B1 --output=avail "$SCRATCH" | tail -1)
if [ "$avail" -lt $((largest + largest / 2 + (1 << 30))) ]; then
  echo "not enough free space under $SCRATCH for a home of $(size_name "$largest")" >&2
  exit 1
fi

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
maximum() { printf '%s\n' "$@" | sort -g | tail -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }'; }
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
warn() { WARNINGS+=("$1"); }
file_bytes() { stat -c %s "$1" 2>/dev/null || echo 0; }

# make_home DIR makes C:\CORVANE on its own drive folder, laid out as the
# installer leaves it (the installer's three filter rules), with no topic yet.
make_home() {
  local dir=$1 h=$1/c/CORVANE
  rm -rf "$dir"
  mkdir -p "$h/TRNEW" "$h/TROLD" "$h/TRSUPP" "$h/TRTOOLS" "$dir/config"
  real_tools "$dir"
  cp "$DIST/TARVO.EXE" "$h/TRTOOLS/"
  cp "$DIST/VEQ.DEL" "$DIST/KEEPLIST.FIL" "$h/TRSUPP/"
  printf '%s\r\n' \
    'C:\corvane\trnew\session.txt p C:\corvane\trsupp\keeplist.fil' \
    'C:\corvane\trnew\newmess.txt d C:\corvane\trsupp\veq.del' \
    'C:\corvane\trnew\newmail.txt d C:\corvane\trsupp\veq.del' > "$h/TRTOOLS/TRFILTER.TRD"
}

real_tools() {
  local t
  for t in "${TOOL_FILES[@]}"; do
    rm -f "$1/c/CORVANE/TRTOOLS/$t"
    cp "$DIST/$t" "$1/c/CORVANE/TRTOOLS/"
  done
}

# probed_tools DIR makes each tool of TRTOOLS the probe, which runs the built
# tool of its name from $DIST (see bench/probe_tool.cc).
probed_tools() {
  local t
  for t in "${TOOL_FILES[@]}"; do
    rm -f "$1/c/CORVANE/TRTOOLS/$t"
    cp "$PROBE" "$1/c/CORVANE/TRTOOLS/$t"
  done
}

# evening DIR SEED RUN_LOG [VAR=VALUE ...] brings in a fresh evening after what
# the home holds: tarvo runs under measure.py with the variables added to the
# environment. It sets T, M, RC and the I/O figures IO_R IO_W IO_RB IO_WB, and
# checks what the evening filed.
evening() {
  local dir=$1 seed=$2 log=$3 h=$1/c/CORVANE eve=$SCRATCH/captures r
  shift 3
  rm -rf "$eve"; mkdir -p "$eve"
  "$GEN" -m "$EVE_MESSAGES" -t "$NTOP" -M "$EVE_MAILS" -s "$seed" --after "$h" "$eve"
  if [ -z "$EVE_SIZES" ]; then
    EVE_SIZES="NEWMESS.TXT $(mib "$(file_bytes "$eve/NEWMESS.TXT")") MiB, NEWMAIL.TXT $(mib "$(file_bytes "$eve/NEWMAIL.TXT")") MiB"
  fi
  local log_before
  log_before=$(file_bytes "$h/NEW_MESS.LOG")
  sync
  if ! r=$(cd "$dir/c" && TRDRIVES="C=$dir/c" TRDIR='C:\CORVANE' XDG_CONFIG_HOME="$dir/config" \
             env "$@" python3 "$MEASURE" --io "$log" "$h/TRTOOLS/TARVO.EXE" \
             -n "$eve/NEWMESS.TXT" -m "$eve/NEWMAIL.TXT" -s "$eve/SESSION.TXT"); then
    echo "could not measure tarvo on $dir" >&2
    exit 1
  fi
  read -r T M RC IO_R IO_W IO_RB IO_WB <<< "$r"
  local filed
  filed=$(tail -c +$((log_before + 1)) "$h/NEW_MESS.LOG" 2>/dev/null | wc -l)
  if [ "$RC" != 0 ]; then
    warn "tarvo ended with exit code $RC on $dir ($log)"
  elif [ "$filed" != $((EVE_MESSAGES + EVE_MAILS)) ]; then
    warn "an evening on $dir filed $filed messages, expected $((EVE_MESSAGES + EVE_MAILS)) ($log)"
  elif ! cmp -s "$eve/NEWMESS.TXT" "$h/TROLD/NEWMESS.TXT"; then
    warn "the evening's capture is not the one archived in TROLD on $dir ($log)"
  elif ! grep -q '^  Messages reported missing: 0$' "$log" ||
       ! grep -q '^  Duplicates dropped: 0$' "$log"; then
    warn "the check found messages missing or repeated on $dir ($log)"
  fi
  rm -rf "$eve"
}

CPU=$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)
MEM=$(free -h | awk '/^Mem:/ {print $2}')
echo "# Corvane benchmark: an evening on a grown archive"
echo
echo "Machine: $(nproc) CPUs, ${CPU:-unknown CPU}, $MEM memory; $(uname -sr)."
echo "Build: $BUILD. Median of $REPEAT evenings on each home; page cache warm."
echo "Generated by bench/evening.sh on $(date -u '+%Y-%m-%d %H:%M UTC')."
echo
echo "The evening: $EVE_MESSAGES conference messages over the archive's topics and"
echo "$EVE_MAILS mails, numbered on from the archive, brought in with"
echo "\`tarvo -n NEWMESS.TXT -m NEWMAIL.TXT -s SESSION.TXT\`. An archive of SIZE holds"
echo "topic files of SIZE in all (a sixteenth of it mail), each with its index as"
echo "the check leaves it, JOINED.TXT, and NEW_MESS.LOG with a line per message."

WARNINGS=()
PROGRAMS=(trfilter trindex-direct trupdate trmail trupdate-mail trindex-list trclean)

for NTOP in "${TOPIC_LIST[@]}"; do
  declare -A SECS=() PEAK=() IOR=() IOW=() IORB=() IOWB=() TOOL=()
  declare -A TOPIC_MIB=() ARCHIVED=()
  declare -A SPREAD=() FIRST=()
  EVE_SIZES=""
  LOGS=$SCRATCH/logs-$NTOP; rm -rf "$LOGS"; mkdir -p "$LOGS"
  for b in "${BYTES[@]}"; do
    H=$SCRATCH/home-$NTOP-$b
    make_home "$H"
    if [ "$b" != 0 ]; then
      "$GEN" --archive "$b" -t "$NTOP" "$H/c/CORVANE"
      sync
    fi
    TOPIC_MIB[$b]=$(find "$H/c/CORVANE" -path "$H/c/CORVANE/TR*" -prune -o -name '*.TXT' \
                      ! -name JOINED.TXT ! -name MISSING.TXT -printf '%s\n' |
                    awk '{s += $1} END {printf "%.1f", s / 1048576}')
    ARCHIVED[$b]=$(if [ -e "$H/c/CORVANE/NEW_MESS.LOG" ]; then wc -l < "$H/c/CORVANE/NEW_MESS.LOG"; else echo 0; fi)

    # The first evening on a home the check has not seen yet checks every topic
    # filed into from scratch once and keeps what it learnt (TRINDEX.QVS). It is
    # timed on its own and left out of the medians.
    evening "$H" 999 "$LOGS/tarvo-$b-first.log"
    FIRST[$b]=$T
    # An ordinary evening with each tool measured on its own.
    probe_log=$LOGS/probe-$b.txt
    rm -f "$probe_log"
    probed_tools "$H"
    evening "$H" 1000 "$LOGS/tarvo-$b-probe.log" CORVANE_PROBE_TOOLS="$DIST" \
      CORVANE_PROBE_LOG="$probe_log"
    real_tools "$H"
    # FILE SECONDS PEAK CODE RCHAR WCHAR READ_BYTES WRITE_BYTES START END ARG...
    for p in "${PROGRAMS[@]}"; do
      TOOL[$b,$p]=$(awk -v p="$p" '
        { n = tolower($1); sub(/\.exe$/, "", n)
          if (n == "trindex") n = substr($11, 1, 1) == "-" ? "trindex-direct" : "trindex-list"
          if (n == "trupdate" && NF > 11) n = "trupdate-mail" }
        n == p { print $2, $3, $5, $6; exit }' "$probe_log")
    done
    # What is left of the whole evening is TARVO's own.
    TOOL[$b,tarvo]=$(awk -v t="$T" -v r="$IO_R" -v w="$IO_W" '
      { t -= $2; r -= $5; w -= $6 } END { printf "%.4f - %.0f %.0f", t, r, w }' "$probe_log")

    ts=(); ms=(); rs=(); ws=(); rbs=(); wbs=()
    for ((r = 1; r <= REPEAT; r++)); do
      if [ "$b" = 0 ]; then make_home "$H"; fi
      evening "$H" "$r" "$LOGS/tarvo-$b-$r.log"
      ts+=("$T"); ms+=("$M"); rs+=("$IO_R"); ws+=("$IO_W"); rbs+=("$IO_RB"); wbs+=("$IO_WB")
    done
    SECS[$b]=$(median "${ts[@]}")
    SPREAD[$b]="$(printf '%s\n' "${ts[@]}" | sort -g | head -1)-$(maximum "${ts[@]}")"
    PEAK[$b]=$(maximum "${ms[@]}")
    IOR[$b]=$(median "${rs[@]}")
    IOW[$b]=$(median "${ws[@]}")
    IORB[$b]=$(median "${rbs[@]}")
    IOWB[$b]=$(median "${wbs[@]}")
    [ $KEEP = 1 ] || rm -rf "$H"
  done

  echo
  echo "## $NTOP topics"
  echo
  echo "The first evening's captures: $EVE_SIZES."
  echo
  echo "The whole evening through \`tarvo\`: seconds (median, and the fastest and"
  echo "slowest evening), the ratio of the median to the empty home's, the largest"
  echo "resident set of TARVO and the tools it ran, and the bytes the cycle read and"
  echo "wrote through system calls and read from and wrote to the disk (medians);"
  echo "last, the first evening on the home, whose check reads every topic filed"
  echo "into from scratch once (a home the check has not seen yet)."
  echo
  echo "| archive | topic files, MiB | messages archived | \`tarvo\`, s | range, s | ratio | peak KiB | MiB read | MiB written | MiB from disk | MiB to disk | first evening, s |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  for b in "${BYTES[@]}"; do
    echo "| $(size_name "$b") | ${TOPIC_MIB[$b]} | ${ARCHIVED[$b]} | ${SECS[$b]} | ${SPREAD[$b]} | $(ratio "${SECS[$b]}" "${SECS[0]}") | ${PEAK[$b]} | $(mib "${IOR[$b]}") | $(mib "${IOW[$b]}") | $(mib "${IORB[$b]}") | $(mib "${IOWB[$b]}") | ${FIRST[$b]} |"
  done
  echo
  echo "Each program of the cycle, from the second evening on each home: seconds,"
  echo "largest resident set in KiB, MiB read and MiB written through system calls."
  echo "The last row is what that evening took beyond its tools: TARVO's intake,"
  echo "account, journal and report."
  echo
  head="| program"; rule="|---"
  for b in "${BYTES[@]}"; do
    n=$(size_name "$b")
    head+=" | s, $n | KiB, $n | MiB read, $n | MiB written, $n"
    rule+="|---:|---:|---:|---:"
  done
  echo "$head |"; echo "$rule|"
  for p in "${PROGRAMS[@]}" tarvo; do
    row="| $p"
    [ "$p" = tarvo ] && row="| tarvo itself (the evening less its tools)"
    for b in "${BYTES[@]}"; do
      read -r s k rd wr <<< "${TOOL[$b,$p]:-- - 0 0}"
      row+=" | $s | $k | $(mib "$rd") | $(mib "$wr")"
    done
    echo "$row |"
  done
done

echo
echo "trindex-direct is TRINDEX -NEWMESS.QVF, trupdate-mail is TRUPDATE NEWMAIL.QVF in"
echo "subject mode, trindex-list is the check: TRINDEX NEWMESS.QVU MISSING.QVM (list"
echo "mode over the topics filed into, with the consistency pass)."

if [ ${#WARNINGS[@]} -gt 0 ]; then
  echo
  echo "## Warnings"
  echo
  for w in "${WARNINGS[@]}"; do echo "- $w"; done
fi
