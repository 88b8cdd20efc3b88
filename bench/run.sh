#!/usr/bin/env bash
# These benchmarks measure the processing cycle and its tools on large generated
# captures, each side by side with a plain tool that does the same amount of
# reading and writing, and the peak memory of every tool at two capture sizes.
# Each program's share of the cycle run through TARVO, TARVO's own parts among
# them, is given with its ratio to `cat` of the captures, so that the ratios add
# up to the whole cycle's. They print a Markdown report on standard output.
#
#   bench/run.sh [--quick] [--repeat N] [--build DIR] [--keep]
#
#   --quick     small captures (20,000 and 5,000 messages) for a fast look
#   --repeat N  runs of each measurement; the median time is shown (default 3)
#   --build DIR build directory holding bin/, bench/ and dist/ (default: build,
#               or $BUILD)
#   --keep      keep the scratch homes after the run
#
# Everything is written under scratch/bench in the checkout. bench/build.sh
# first builds the kit and the benchmarks' own programs.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
REPEAT=3
QUICK=0
KEEP=0
while [ $# -gt 0 ]; do
  case $1 in
    --quick) QUICK=1 ;;
    --repeat) REPEAT=$2; shift ;;
    --build) BUILD=$2; shift ;;
    --keep) KEEP=1 ;;
    *) echo "usage: bench/run.sh [--quick] [--repeat N] [--build DIR] [--keep]" >&2; exit 2 ;;
  esac
  shift
done
"$ROOT/bench/build.sh" "$BUILD"
BUILD=$(cd "$BUILD" && pwd)
GEN=$BUILD/bench/corvane_gen
PROBE=$BUILD/bench/probe_tool
DIST=$BUILD/dist
MEASURE=$ROOT/bench/measure.py
SCRATCH=$ROOT/scratch/bench
for f in "$GEN" "$PROBE" "$DIST/TRFILTER.EXE" "$DIST/TRINDEX.EXE" "$DIST/TRUPDATE.EXE" \
         "$DIST/TRMAIL.EXE" "$DIST/TRCLEAN.EXE" "$DIST/VEQ.DEL" "$DIST/KEEPLIST.FIL"; do
  [ -e "$f" ] || { echo "missing $f: bench/build.sh did not build it" >&2; exit 1; }
done
if [ ! -x /usr/bin/time ]; then
  echo "/usr/bin/time is missing: install the package 'time' (apt-get install time)" >&2
  exit 1
fi
mkdir -p "$SCRATCH"

# Sizes are given as messages, topics and mails. The second size is four times
# the first, with the same topics, so that only the capture size changes.
if [ $QUICK = 1 ]; then
  SIZES=("5000 100 500" "20000 100 2000")
else
  SIZES=("50000 500 5000" "200000 500 20000")
fi

SEP26=$(printf '%026d' 0 | tr 0 =)
CR=$'\r'
# The pattern list of the filter comparison holds fixed strings only, so that
# TRFILTER's substring test and grep -F do the same work.
FIXED_LIST=("--More--" "Press <Enter> to continue." "[Main menu:" "[Conference menu:"
            "[Reading new messages in" "[No new messages in" "[End of new messages]"
            "[End of new mail]" "VEQ Ok:")

# make_home DIR DATA MAP makes a scratch home C:\CORVANE on its own drive
# folder, laid out as the installer leaves it, with the captures of DATA in
# TRNEW. MAP is "full" (the installer's three filter rules) or "fixed" (only
# NEWMESS.TXT, with the fixed-string list).
make_home() {
  local dir=$1 data=$2 map=$3 h=$1/c/CORVANE
  rm -rf "$dir"
  mkdir -p "$h/TRNEW" "$h/TROLD" "$h/TRSUPP" "$h/TRTOOLS"
  cp "$DIST"/TR*.EXE "$h/TRTOOLS/"
  [ -e "$DIST/TARVO.EXE" ] && cp "$DIST/TARVO.EXE" "$h/TRTOOLS/"
  cp "$DIST/VEQ.DEL" "$DIST/KEEPLIST.FIL" "$h/TRSUPP/"
  if [ "$map" = full ]; then
    printf '%s\r\n' \
      'C:\corvane\trnew\session.txt p C:\corvane\trsupp\keeplist.fil' \
      'C:\corvane\trnew\newmess.txt d C:\corvane\trsupp\veq.del' \
      'C:\corvane\trnew\newmail.txt d C:\corvane\trsupp\veq.del' > "$h/TRTOOLS/TRFILTER.TRD"
    cp "$data"/NEWMESS.TXT "$data"/NEWMAIL.TXT "$data"/SESSION.TXT "$h/TRNEW/"
  else
    printf '%s\r\n' 'C:\corvane\trnew\newmess.txt d C:\corvane\trsupp\fixed.del' \
      > "$h/TRTOOLS/TRFILTER.TRD"
    printf '%s\r\n' "${FIXED_LIST[@]}" > "$h/TRSUPP/FIXED.DEL"
    cp "$data"/NEWMESS.TXT "$h/TRNEW/"
  fi
}

# probed_tools DIR makes each tool of the home's TRTOOLS the probe, which runs
# the built tool of its name from $DIST (see bench/probe_tool.cc).
probed_tools() {
  local t
  for t in TRFILTER.EXE TRINDEX.EXE TRUPDATE.EXE TRMAIL.EXE TRCLEAN.EXE; do
    rm -f "$1/c/CORVANE/TRTOOLS/$t"
    cp "$PROBE" "$1/c/CORVANE/TRTOOLS/$t"
  done
}

# run_in HOMEDIR LOG COMMAND... measures COMMAND with the home's drive and
# TRDIR, from the drive's root, and sets T (seconds), M (peak KiB) and RC. The
# flags in MEASURE_FLAGS go to measure.py; with --io --clock they set the bytes
# read and written, IO_R and IO_W, and the clock at the start and end, T0 and T1.
MEASURE_FLAGS=()
run_in() {
  local dir=$1 log=$2; shift 2
  local r
  local cwd=$dir
  [ -d "$dir/c" ] && cwd=$dir/c
  if ! r=$(cd "$cwd" && TRDRIVES="C=$dir/c" TRDIR='C:\CORVANE' XDG_CONFIG_HOME="$dir/config" python3 "$MEASURE" "${MEASURE_FLAGS[@]}" "$log" "$@"); then
    echo "could not measure: $*" >&2
    exit 1
  fi
  read -r T M RC IO_R IO_W _ _ T0 T1 <<< "$r"
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
maximum() { printf '%s\n' "$@" | sort -g | tail -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }'; }
mib_of() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
percent() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.0f", 100 * a / b; else print "-" }'; }
mib() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1048576 }'; }
warn() { WARNINGS+=("$1"); }
lines() { if [ -e "$1" ]; then wc -l < "$1"; else echo 0; fi; }

CPU=$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)
MEM=$(free -h | awk '/^Mem:/ {print $2}')
echo "# Corvane benchmarks"
echo
echo "Machine: $(nproc) CPUs, ${CPU:-unknown CPU}, $MEM memory; $(uname -sr)."
echo "Build: $BUILD. Median of $REPEAT runs; captures in the page cache (warm)."
echo "Generated by bench/run.sh on $(date -u '+%Y-%m-%d %H:%M UTC')."

WARNINGS=()
TOOLS=(trfilter trindex-direct trupdate trmail trupdate-mail trindex-list trclean)
# The parts of a cycle run through TARVO: its tools, and TARVO's own time
# between them (tarvo-io holds only TARVO's own reading and writing).
PARTS=("${TOOLS[@]}" tarvo-intake tarvo-account tarvo-merge tarvo-between tarvo-report tarvo-io)
declare -A PEAK            # PEAK[size,tool]
declare -A SECS            # SECS[size,tool]
TARVO_OK=1

for si in "${!SIZES[@]}"; do
  read -r NMSG NTOP NMAIL <<< "${SIZES[$si]}"
  DATA=$SCRATCH/data-$NMSG-$NTOP-$NMAIL
  mkdir -p "$DATA"
  "$GEN" -m "$NMSG" -t "$NTOP" -M "$NMAIL" "$DATA"
  cat "$DATA"/*.TXT > /dev/null
  LOGS=$SCRATCH/logs-$NMSG; rm -rf "$LOGS"; mkdir -p "$LOGS"
  echo
  echo "## $NMSG messages over $NTOP topics, $NMAIL mails"
  echo
  echo "NEWMESS.TXT $(mib "$DATA/NEWMESS.TXT") MiB, NEWMAIL.TXT $(mib "$DATA/NEWMAIL.TXT") MiB, SESSION.TXT $(stat -c %s "$DATA/SESSION.TXT") bytes."

  # The reference copies the same bytes.
  cats=()
  for ((r = 0; r < REPEAT; r++)); do
    run_in "$SCRATCH" "$LOGS/cat.log" sh -c "cat '$DATA/NEWMESS.TXT' '$DATA/NEWMAIL.TXT' '$DATA/SESSION.TXT' > '$SCRATCH/all.txt'"
    cats+=("$T")
  done
  CAT=$(median "${cats[@]}")
  rm -f "$SCRATCH/all.txt"

  # Runs the cycle tool by tool, as TARVO runs it.
  declare -A tool_t=() tool_m=()
  for t in "${TOOLS[@]}"; do tool_t[$t]=""; tool_m[$t]=""; done
  totals=()
  for ((r = 0; r < REPEAT; r++)); do
    H=$SCRATCH/home-steps
    make_home "$H" "$DATA" full
    X=$H/c/CORVANE/TRTOOLS
    total=0
    step() {
      local name=$1; shift
      run_in "$H" "$LOGS/$name.log" "$@"
      [ "$RC" = 0 ] || warn "$name ended with exit code $RC ($LOGS/$name.log)"
      if grep -q '^TRSYSERROR' "$LOGS/$name.log"; then
        warn "$name: $(grep -m1 '^TRSYSERROR' "$LOGS/$name.log")"
      fi
      tool_t[$name]+=" $T"; tool_m[$name]+=" $M"
      total=$(awk -v a="$total" -v b="$T" 'BEGIN { print a + b }')
    }
    step trfilter "$X/TRFILTER.EXE"
    step trindex-direct "$X/TRINDEX.EXE" '-C:\CORVANE\TRNEW\NEWMESS.QVF'
    step trupdate "$X/TRUPDATE.EXE" 'C:\CORVANE\TRNEW\NEWMESS.QVF'
    step trmail "$X/TRMAIL.EXE" '-C:\CORVANE\TRNEW\NEWMAIL.QVF'
    step trupdate-mail "$X/TRUPDATE.EXE" 'C:\CORVANE\TRNEW\NEWMAIL.QVF' subject
    step trindex-list "$X/TRINDEX.EXE" 'C:\CORVANE\TRNEW\NEWMESS.QVU' 'C:\CORVANE\MISSING.TXT'
    step trclean "$X/TRCLEAN.EXE"
    totals+=("$total")
  done
  STEPS=$(median "${totals[@]}")
  filed=$(lines "$H/c/CORVANE/NEW_MESS.LOG")
  [ "$filed" = $((NMSG + NMAIL)) ] ||
    warn "tools one by one: NEW_MESS.LOG has $filed lines, expected $((NMSG + NMAIL))"
  for t in "${TOOLS[@]}"; do
    # shellcheck disable=SC2086
    SECS[$si,$t]=$(median ${tool_t[$t]})
    # shellcheck disable=SC2086
    PEAK[$si,$t]=$(maximum ${tool_m[$t]})
  done

  # Runs the cycle through TARVO, the way a user runs it, and after each such
  # run once more with each tool behind bench/probe_tool, which logs its time,
  # its reading and writing, and when it started and ended. The two runs take
  # turns so that whatever else the machine does weighs on both alike. What lies
  # between the tools is TARVO's own: the gap before the first tool is its
  # intake, the gaps after TRINDEX and TRMAIL its accounting, the one after the
  # check the merge of its report into MISSING.TXT, the one after TRCLEAN its
  # report; the others are its journal and the starting of the next tool.
  TARVO=""
  declare -A part_t=() part_r=() part_w=()
  for p in "${PARTS[@]}"; do part_t[$p]=""; part_r[$p]=""; part_w[$p]=""; done
  probes=()
  PROBE_OK=0
  if [ -e "$DIST/TARVO.EXE" ]; then
    tarvos=(); tpeaks=()
    PROBE_OK=1
    for ((r = 0; r < REPEAT; r++)); do
      H=$SCRATCH/home-tarvo
      make_home "$H" "$DATA" full
      run_in "$H" "$LOGS/tarvo.log" "$H/c/CORVANE/TRTOOLS/TARVO.EXE"
      filed=$(lines "$H/c/CORVANE/NEW_MESS.LOG")
      if [ "$RC" != 0 ] || [ "$filed" != $((NMSG + NMAIL)) ] || [ ! -e "$H/c/CORVANE/TROLD/NEWMESS.TXT" ]; then
        TARVO_OK=0
        PROBE_OK=0
        break
      fi
      tarvos+=("$T"); tpeaks+=("$M")
      [ $PROBE_OK = 1 ] || continue

      H=$SCRATCH/home-probe
      make_home "$H" "$DATA" full
      probed_tools "$H"
      plog=$LOGS/probe-$r.txt
      rm -f "$plog"
      MEASURE_FLAGS=(--io --clock)
      run_in "$H" "$LOGS/tarvo-probe.log" env CORVANE_PROBE_TOOLS="$DIST" \
        CORVANE_PROBE_LOG="$plog" "$H/c/CORVANE/TRTOOLS/TARVO.EXE"
      MEASURE_FLAGS=()
      filed=$(lines "$H/c/CORVANE/NEW_MESS.LOG")
      if [ "$RC" != 0 ] || [ "$filed" != $((NMSG + NMAIL)) ] || [ "$(lines "$plog")" != 7 ]; then
        warn "the cycle with probed tools ended with code $RC, filed $filed messages ($LOGS/tarvo-probe.log)"
        PROBE_OK=0
        continue
      fi
      probes+=("$T")
      # FILE SECONDS PEAK CODE RCHAR WCHAR READ_BYTES WRITE_BYTES START END ARG...
      while read -r p t rd wr; do
        part_t[$p]+=" $t"; part_r[$p]+=" $rd"; part_w[$p]+=" $wr"
      done < <(awk -v t0="$T0" -v t1="$T1" -v r="$IO_R" -v w="$IO_W" '
        { n = tolower($1); sub(/\.exe$/, "", n)
          if (n == "trindex") n = substr($11, 1, 1) == "-" ? "trindex-direct" : "trindex-list"
          if (n == "trupdate" && NF > 11) n = "trupdate-mail"
          print n, $2, $5, $6
          r -= $5; w -= $6
          gap = $9 - (NR == 1 ? t0 : end)
          g[NR == 1 ? "tarvo-intake" : after == "trindex-direct" || after == "trmail" ? "tarvo-account" : after == "trindex-list" ? "tarvo-merge" : "tarvo-between"] += gap
          end = $10; after = n }
        END {
          g["tarvo-report"] = t1 - end
          for (k in g) printf "%s %.4f 0 0\n", k, g[k]
          printf "tarvo-io 0 %.0f %.0f\n", r, w }' "$plog")
    done
    if [ $TARVO_OK = 1 ]; then
      TARVO=$(median "${tarvos[@]}")
      SECS[$si,tarvo]=$TARVO
      PEAK[$si,tarvo]=$(maximum "${tpeaks[@]}")
    fi
  fi
  if [ $PROBE_OK = 1 ]; then
    PROBED=$(median "${probes[@]}")
    CAPTURE_BYTES=$(cat "$DATA/NEWMESS.TXT" "$DATA/NEWMAIL.TXT" "$DATA/SESSION.TXT" | wc -c)
  fi

  # Compares TRFILTER with grep -v -F -f on the same fixed strings.
  printf '%s\n' "${FIXED_LIST[@]}" > "$SCRATCH/fixed.lf"
  fts=(); gts=()
  for ((r = 0; r < REPEAT; r++)); do
    H=$SCRATCH/home-filter
    make_home "$H" "$DATA" fixed
    run_in "$H" "$LOGS/trfilter-fixed.log" "$H/c/CORVANE/TRTOOLS/TRFILTER.EXE"
    fts+=("$T")
    run_in "$SCRATCH" "$LOGS/grep-v.log" sh -c "grep -v -F -f '$SCRATCH/fixed.lf' '$H/c/CORVANE/TRNEW/NEWMESS.TXT' > '$SCRATCH/grep-v.out'"
    gts+=("$T")
  done
  FILTER=$(median "${fts[@]}"); GREPV=$(median "${gts[@]}")
  QVF=$H/c/CORVANE/TRNEW/NEWMESS.QVF
  # Past the preamble (which TRFILTER drops and grep keeps) both must agree.
  if ! awk -v s="$SEP26$CR" 'f || $0 == s { f = 1; print }' "$SCRATCH/grep-v.out" | cmp -s - "$QVF"; then
    warn "TRFILTER and grep -v -F -f disagree on $DATA/NEWMESS.TXT"
  fi
  rm -f "$SCRATCH/grep-v.out"

  # Compares TRINDEX in direct mode with grep -c of the separator lines.
  its=(); cts=()
  for ((r = 0; r < REPEAT; r++)); do
    run_in "$H" "$LOGS/trindex-fixed.log" "$H/c/CORVANE/TRTOOLS/TRINDEX.EXE" '-C:\CORVANE\TRNEW\NEWMESS.QVF'
    its+=("$T")
    run_in "$SCRATCH" "$LOGS/grep-c.log" grep -c -x -F "$SEP26$CR" "$QVF"
    cts+=("$T")
  done
  INDEX=$(median "${its[@]}"); GREPC=$(median "${cts[@]}")
  seps=$(cat "$LOGS/grep-c.log")
  qvx=$(( $(stat -c %s "$H/c/CORVANE/TRNEW/NEWMESS.QVX") / 132 ))
  [ "$seps" = "$qvx" ] || warn "TRINDEX wrote $qvx descriptors for $seps separator lines"

  echo
  echo "| measured | s | reference | s | ratio |"
  echo "|---|---:|---|---:|---:|"
  if [ -n "$TARVO" ]; then
    echo "| whole cycle: \`tarvo\` on TRNEW | $TARVO | \`cat\` of the captures into one file | $CAT | $(ratio "$TARVO" "$CAT") |"
  else
    echo "| whole cycle: \`tarvo\` | not run: this build's TARVO does not run the cycle | | | |"
  fi
  echo "| whole cycle: the seven tool runs one by one | $STEPS | \`cat\` of the captures into one file | $CAT | $(ratio "$STEPS" "$CAT") |"
  echo "| \`trfilter\`, NEWMESS.TXT, fixed-string list | $FILTER | \`grep -v -F -f\` same list | $GREPV | $(ratio "$FILTER" "$GREPV") |"
  echo "| \`trindex -NEWMESS.QVF\` | $INDEX | \`grep -c\` separator lines | $GREPC | $(ratio "$INDEX" "$GREPC") |"
  if [ $PROBE_OK = 1 ]; then
    echo
    echo "Each program's share of the cycle through \`tarvo\` with its tools probed"
    echo "(bench/probe_tool; $PROBED s in all, against $TARVO s unprobed): seconds"
    echo "(median), percent of the probed cycle, the ratio to \`cat\` of the captures"
    echo "($CAT s; the ratios add up to the whole cycle's), and the MiB read and written"
    echo "through system calls with the reads as passes over the captures' bytes."
    echo
    echo "| program | s | share, % | ratio to \`cat\` | MiB read | passes over the captures | MiB written |"
    echo "|---|---:|---:|---:|---:|---:|---:|"
    for p in "${PARTS[@]}"; do
      # shellcheck disable=SC2086
      pt=$(median ${part_t[$p]}); pr=$(median ${part_r[$p]}); pw=$(median ${part_w[$p]})
      case $p in
        tarvo-intake) name="tarvo: intake, before TRFILTER" ;;
        tarvo-account) name="tarvo: accounting, after TRINDEX and TRMAIL" ;;
        tarvo-merge) name="tarvo: the check's report into MISSING.TXT" ;;
        tarvo-between) name="tarvo: journal and starting the other tools" ;;
        tarvo-report) name="tarvo: report, after TRCLEAN" ;;
        tarvo-io) name="tarvo: its own reading and writing, in all" ;;
        *) name=$p ;;
      esac
      if [ "$p" = tarvo-io ]; then
        echo "| $name | | | | $(mib_of "$pr") | $(ratio "$pr" "$CAPTURE_BYTES") | $(mib_of "$pw") |"
      elif [[ $p == tarvo-* ]]; then
        echo "| $name | $pt | $(percent "$pt" "$PROBED") | $(ratio "$pt" "$CAT") | | | |"
      else
        echo "| $name | $pt | $(percent "$pt" "$PROBED") | $(ratio "$pt" "$CAT") | $(mib_of "$pr") | $(ratio "$pr" "$CAPTURE_BYTES") | $(mib_of "$pw") |"
      fi
    done
    echo "| the whole cycle, probed | $PROBED | 100 | $(ratio "$PROBED" "$CAT") | | | |"
  fi
  [ $KEEP = 1 ] || rm -rf "$SCRATCH/home-steps" "$SCRATCH/home-tarvo" "$SCRATCH/home-filter" \
    "$SCRATCH/home-probe"
done

echo
echo "## Each program in the cycle: time and peak memory"
echo
read -r S0 _ <<< "${SIZES[0]}"
read -r S1 _ <<< "${SIZES[1]}"
echo "Seconds (median) and largest resident set in KiB, at both sizes. The"
echo "captures grow fourfold from the first size to the second; a program that"
echo "streams keeps the same peak."
echo
echo "| program | s, $S0 messages | s, $S1 messages | KiB, $S0 messages | KiB, $S1 messages | peak growth |"
echo "|---|---:|---:|---:|---:|---:|"
ROWS=("${TOOLS[@]}")
[ $TARVO_OK = 1 ] && [ -n "${PEAK[1,tarvo]:-}" ] && ROWS+=(tarvo)
for t in "${ROWS[@]}"; do
  echo "| $t | ${SECS[0,$t]} | ${SECS[1,$t]} | ${PEAK[0,$t]} | ${PEAK[1,$t]} | $(ratio "${PEAK[1,$t]}" "${PEAK[0,$t]}") |"
done
echo
echo "trindex-direct is TRINDEX -NEWMESS.QVF, trupdate-mail is TRUPDATE NEWMAIL.QVF in"
echo "subject mode, trindex-list is TRINDEX NEWMESS.QVU MISSING.TXT (list mode with"
echo "the consistency pass); tarvo is the whole cycle, its peak the largest of"
echo "TARVO and the tools it ran."

if [ ${#WARNINGS[@]} -gt 0 ]; then
  echo
  echo "## Warnings"
  echo
  for w in "${WARNINGS[@]}"; do echo "- $w"; done
fi
