#!/usr/bin/env bash
# Builds the libFuzzer targets (preset `fuzz`) and runs every one of them at
# once, each in one process on one core, seeded from fuzz/corpus/. New inputs
# are kept in build/fuzz/corpus/<target>/ for the next run; a crash, a timeout
# or running out of memory is saved in build/fuzz/findings/<target>/ and fails
# the script.
#   scripts/fuzz.sh [seconds] [target ...]       every target (or those named)
#                                                for the given time (default
#                                                300), each stopping at its
#                                                first finding
#   scripts/fuzz.sh --long [hours] [target ...]  a run to leave going: for the
#                                                given hours, or until Ctrl+C
#                                                (the default), each target
#                                                going on past every finding,
#                                                with a status line every 10
#                                                minutes
# Logs are in build/fuzz/logs/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
long=0
if [ "${1:-}" = --long ]; then
  long=1
  shift
fi
# The first word, when it is a number, is the time.
limit=300
[ "$long" = 1 ] && limit=0
case "${1:-}" in
  ''|*[!0-9]*) ;;
  *) limit=$1; shift ;;
esac
seconds=$limit
[ "$long" = 1 ] && seconds=$((limit * 3600))  # 0: no limit
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(load_image_fuzzer load_image_qoi_fuzzer load_image_in_place_fuzzer
                                     load_image_own_decode_fuzzer fill_wavefront_fuzzer fill_distance_fuzzer mask_fuzzer number_text_fuzzer
                                     capi_fuzzer png_write_fuzzer deflate_fuzzer)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]/#/imagetools_}" >/dev/null

seeds_of() {
  case "$1" in
    load_image*|capi_*) echo fuzz/corpus/load_image ;;
    fill_*) echo fuzz/corpus/fill ;;
    mask_*) echo fuzz/corpus/mask ;;
    number_text_*) echo fuzz/corpus/number_text ;;
    png_write_*) echo fuzz/corpus/png_write ;;
    deflate_*) echo fuzz/corpus/deflate ;;
  esac
}
# Room for a 64 x 64 image after the header, the largest the image targets read;
# the deflate target's inputs reach past 128 KiB, where miniz's 16-bit
# positions have wrapped twice.
max_len_of() {
  case "$1" in
    load_image*|capi_*) echo 4096 ;;
    deflate_*) echo 140000 ;;
    *) echo 16400 ;;
  esac
}

# Findings of this run only: the folders keep those of earlier ones.
mkdir -p build/fuzz/logs
marker=build/fuzz/run-started
touch "$marker"
started=$SECONDS
findings_of() {
  find "build/fuzz/findings/$1" -type f -newer "$marker" \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \
    -o -name 'leak-*' \) 2>/dev/null | wc -l
}

# One target: libFuzzer runs until its time is up or its first finding. In a
# long run it starts again after each finding (the corpus keeps what it
# learnt), unless that run found it within its first minute, where it would
# only find it again. A TERM ends the run in progress, which then reports.
fuzz_target() {
  local target=$1 log="build/fuzz/logs/$1.log" findings="build/fuzz/findings/$1"
  local work="build/fuzz/corpus/$1" scratch="build/fuzz/tmp/$1"
  local child="" stopping=0 status began left
  trap 'stopping=1; [ -z "$child" ] || kill -TERM "$child" 2>/dev/null' TERM
  mkdir -p "$work" "$findings"
  while [ "$stopping" = 0 ]; do
    local limits=()
    if [ "$seconds" -gt 0 ]; then
      left=$((seconds - (SECONDS - started)))
      [ "$left" -gt 0 ] || break
      limits=(-max_total_time="$left")
    fi
    rm -rf "$scratch"
    mkdir -p "$scratch"
    began=$SECONDS
    # Its own TMPDIR: whatever a run ending on a finding leaves there goes with it.
    TMPDIR="$PWD/$scratch" build/fuzz/fuzz/"$target" "$work" "$(seeds_of "$target")" "${limits[@]}" \
      -timeout=10 -max_len="$(max_len_of "$target")" -print_final_stats=1 -artifact_prefix="$findings/" \
      >>"$log" 2>&1 &
    child=$!
    status=0
    wait "$child" || status=$?
    while kill -0 "$child" 2>/dev/null; do  # a wait that the TERM cut short
      status=0
      wait "$child" || status=$?
    done
    child=""
    [ "$status" != 0 ] && [ "$long" = 1 ] && [ "$stopping" = 0 ] && [ $((SECONDS - began)) -ge 60 ] || break
  done
  rm -rf "$scratch"
  return "$status"
}

# Executions in the target's log: the final count of every run, and the last
# progress count of one still going.
executions_of() {
  awk '/^#[0-9]+/ { current = substr($1, 2) + 0 }
       /^stat::number_of_executed_units:/ { total += $2; current = 0 }
       END { print total + current }' "build/fuzz/logs/$1.log"
}

pids=()
for target in "${targets[@]}"; do
  # What the shell says of a run that ended on a signal goes to the log too.
  : >"build/fuzz/logs/$target.log"
  fuzz_target "$target" 2>>"build/fuzz/logs/$target.log" &
  pids+=($!)
done

# Ctrl+C (or a TERM) ends every target, which then report what they did.
stop() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
}
trap stop INT TERM

running() {
  for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && return 0; done
  return 1
}
elapsed() {
  local taken=$((SECONDS - started))
  if [ "$taken" -lt 120 ]; then echo "${taken}s"; else echo "$((taken / 60)) minutes"; fi
}

if [ "$long" = 1 ]; then
  while running; do
    for _ in $(seq 600); do
      running || break
      sleep 1 || true
    done
    running || break
    echo "-- after $(elapsed)"
    for target in "${targets[@]}"; do
      echo "$target: $(executions_of "$target") executions, $(findings_of "$target") findings"
    done
  done
fi

status=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}" log="build/fuzz/logs/${targets[$i]}.log"
  ended=0
  wait "${pids[$i]}" || ended=$?
  while kill -0 "${pids[$i]}" 2>/dev/null; do  # a wait that Ctrl+C cut short
    ended=0
    wait "${pids[$i]}" || ended=$?
  done
  found="$(findings_of "$target")"
  took="${seconds}s"
  [ "$long" = 1 ] && took="$(elapsed)"
  if [ "$found" = 0 ] && { [ "$ended" = 0 ] || grep -q 'libFuzzer: run interrupted' "$log"; }; then
    echo "$target: $(executions_of "$target") executions in $took, no finding"
  else
    status=1
    echo "$target: FINDING (see $log and build/fuzz/findings/$target/)"
    grep -m 5 -E 'ERROR|check failed|runtime error|SUMMARY|passes maskPeakBytes' "$log" | sed 's/^/    /' || true
  fi
done
exit "$status"
