#!/usr/bin/env bash
# Runs every fuzz target for a while, two at a time, from its committed seeds, and prints how
# many inputs each one tried. New finds stay in the build folder; a crash leaves its input there
# and fails the run.
#   fuzz/run.sh BUILD-DIR SECONDS [JOBS]
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
jobs=${3:-2}
src=$(cd "$(dirname "$0")" && pwd)
targets=(identity_reply level_reply command_line level_decoding mqtt_options scpi_message)

run_one() {
    local name=$1 work="$build/fuzz/make-fuzz/$1"
    mkdir -p "$work/corpus"
    cd "$work"
    "$build/bin/fuzz_$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$work/" "$work/corpus" "$src/corpus/$name" >"$work/log" 2>&1
}
export -f run_one
export build seconds src

echo "Fuzzing ${targets[*]} for $seconds s each, $jobs at a time (logs in $build/fuzz/make-fuzz)"
status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' || status=$?

total=0
for name in "${targets[@]}"; do
    log="$build/fuzz/make-fuzz/$name/log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    corpus=$(ls "$build/fuzz/make-fuzz/$name/corpus" | wc -l)
    if grep -qE '^(==[0-9]+==ERROR|SUMMARY|broken:)' "$log"; then
        echo "  $name: FAILED, see $log"
        status=1
    fi
    printf '  %-16s %12s executions, %5s new inputs kept\n' "$name" "${runs:-?}" "$corpus"
    total=$((total + ${runs:-0}))
done
echo "  all targets      $total executions in all"
exit $status
