#!/usr/bin/env bash
# Builds the libFuzzer targets (preset `fuzz`) and runs every one of them at
# once for the given number of seconds (default 300), seeded from
# fuzz/corpus/. New inputs are kept in build/fuzz/corpus/<target>/ for the next
# run; a crash is saved in build/fuzz/findings/<target>/ and fails the script.
#   scripts/fuzz.sh [seconds] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-300}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(load_image_fuzzer load_image_qoi_fuzzer load_image_in_place_fuzzer fill_wavefront_fuzzer
                                     fill_distance_fuzzer mask_fuzzer number_text_fuzzer png_write_fuzzer)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]}" >/dev/null

seeds_of() {
  case "$1" in
    load_image*) echo fuzz/corpus/load_image ;;
    fill_*) echo fuzz/corpus/fill ;;
    mask_*) echo fuzz/corpus/mask ;;
    number_text_*) echo fuzz/corpus/number_text ;;
    png_write_*) echo fuzz/corpus/png_write ;;
  esac
}
# Room for a 64 x 64 image after the header, the largest the image targets read.
max_len_of() {
  case "$1" in
    load_image*) echo 4096 ;;
    *) echo 16400 ;;
  esac
}

pids=()
for target in "${targets[@]}"; do
  work="build/fuzz/corpus/$target" findings="build/fuzz/findings/$target"
  mkdir -p "$work" "$findings" build/fuzz/logs
  build/fuzz/fuzz/"$target" "$work" "$(seeds_of "$target")" -max_total_time="$seconds" -timeout=10 \
    -max_len="$(max_len_of "$target")" -print_final_stats=1 -artifact_prefix="$findings/" \
    >"build/fuzz/logs/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}" log="build/fuzz/logs/${targets[$i]}.log"
  if wait "${pids[$i]}"; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    echo "$target: ${runs:-?} executions in ${seconds}s, no finding"
  else
    status=1
    echo "$target: FINDING (see $log and build/fuzz/findings/$target/)"
    grep -m 5 -E 'ERROR|check failed|runtime error|SUMMARY' "$log" | sed 's/^/    /' || true
  fi
done
exit "$status"
