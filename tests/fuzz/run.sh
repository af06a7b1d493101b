#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for a fixed number of runs with a fixed
# seed, starting from its seed corpus, so that a run is repeatable.
# Usage: tests/fuzz/run.sh [RUNS]   (default 20000 runs per target)
# New corpus entries go to a temporary folder, never into tests/fuzz/corpus; an input that
# fails a target is kept in build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/../.."

runs="${1:-20000}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
artifacts="build/fuzz/artifacts"
mkdir -p "$artifacts"

# The same seed gives the same inputs only without address randomisation (compared pointers feed
# the mutator) and without periodic corpus reloads.
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi

declare -A max_len=([fuzz_srecord_loader]=4096 [fuzz_parse_hex]=64 [fuzz_block_map]=20
  [fuzz_patch_writer]=4096 [fuzz_elf_reader]=4096 [fuzz_ihex_reader]=4096 [fuzz_checks_file]=1024)
status=0
for target in fuzz_srecord_loader fuzz_parse_hex fuzz_block_map fuzz_patch_writer fuzz_elf_reader \
  fuzz_ihex_reader fuzz_checks_file; do
  mkdir -p "$work/$target"
  log="$work/$target.log"
  if "${norandom[@]}" "build/fuzz/tests/fuzz/$target" -seed=1 -runs="$runs" -reload=0 \
    -max_len="${max_len[$target]}" -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
    "$work/$target" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
    echo "== $target: passed, $(grep -o 'DONE *cov: [0-9]* ft: [0-9]*' "$log" | tr -s ' '), \
$(grep -o 'number_of_executed_units: [0-9]*' "$log" | tr -s ' ')"
  else
    echo "== $target: FAILED"
    tail -n 40 "$log"
    status=1
  fi
done
exit "$status"
