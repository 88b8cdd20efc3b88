#!/usr/bin/env bash
# Runs the fuzz targets built in a build folder.
#
#   fuzz/run.sh [-b BUILD] [-j JOBS] SECONDS [TARGET...]
#
# SECONDS 0 runs each target once over its seed corpus (fuzz/corpus/TARGET) and
# stops, which is what CI does. Otherwise each target fuzzes for SECONDS, up to
# JOBS targets at a time, and keeps what it finds in BUILD/corpus/TARGET and any
# crash in BUILD/artifacts/. The default BUILD is build-fuzz beside this folder,
# and the default targets are all that were built.
set -euo pipefail

# The whole script is one function, which bash reads before it runs, so editing
# the file while targets fuzz does not disturb the run.
main() {
  here="$(cd "$(dirname "$0")" && pwd)"
  build="$here/../build-fuzz"
  jobs=4
  while getopts "b:j:" opt; do
    case $opt in
      b) build="$OPTARG" ;;
      j) jobs="$OPTARG" ;;
      *) exit 2 ;;
    esac
  done
  shift $((OPTIND - 1))
  seconds="${1:?usage: fuzz/run.sh [-b BUILD] [-j JOBS] SECONDS [TARGET...]}"
  shift
  if [ $# -gt 0 ]; then
    targets=("$@")
  else
    mapfile -t targets < "$build/targets.txt"
  fi

  # The longest input per target; the file parsers get room for whole captures.
  max_len() {
    case $1 in
      message_file_fuzz|mail_scan_fuzz|filter_map_fuzz) echo 32768 ;;
      header_line_fuzz) echo 1024 ;;
      *) echo 4096 ;;
    esac
  }

  # A sanitizer report or a broken property ends the run with a failure.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

  run_one() {
    local t=$1 seeds="$here/corpus/$1"
    # The targets print the tools' texts, so standard output is discarded.
    local common=(-close_fd_mask=1 -timeout=20 -rss_limit_mb=2048 -max_len="$(max_len "$t")")
    if [ -f "$here/dict/$t.dict" ]; then common+=(-dict="$here/dict/$t.dict"); fi
    if [ "$seconds" = 0 ]; then
      "$build/$t" "${common[@]}" -runs=0 "$seeds" > "$build/logs/$t.seeds.log" 2>&1
    else
      mkdir -p "$build/corpus/$t"
      "$build/$t" "${common[@]}" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$t-" "$build/corpus/$t" "$seeds" > "$build/logs/$t.log" 2>&1
    fi
  }

  mkdir -p "$build/logs" "$build/artifacts"
  failed=()
  running=0
  pids=()
  names=()
  for t in "${targets[@]}"; do
    run_one "$t" &
    pids+=($!)
    names+=("$t")
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
  done
  status=0
  for i in "${!pids[@]}"; do
    t=${names[$i]}
    log="$build/logs/$t.log"
    [ "$seconds" = 0 ] && log="$build/logs/$t.seeds.log"
    if wait "${pids[$i]}"; then
      echo "$t: $(grep -aE '^#[0-9]+[[:space:]]+(DONE|INITED)' "$log" | tail -1)"
    else
      echo "$t: FAILED (log: $log)"
      tail -40 "$log"
      status=1
    fi
  done
  exit $status
}

main "$@"; exit
