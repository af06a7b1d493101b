#!/usr/bin/env bash
# Times tolvane on its worst case side by side with `cat` (the I/O floor) and `srec_cat` (the
# conversion a user would otherwise run), measures its peak memory, and compares the signature
# engine with a bare chain of MisrStep calls of the same length. Exits 1 when a target is missed.
#
#   bash bench/compare.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# --- tools (Debian packages), installed when missing and we are root
missing=()
for package in cmake g++ binutils libbenchmark-dev hyperfine srecord time; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "compare.sh needs: ${missing[*]} (sudo apt-get install ${missing[*]})"
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# --- build: the release flags with the benchmarks on
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
bin=build/bench
tolvane=$bin/tolvane

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
worst=$work/worst.s19
big=$work/big.s19
"$bin/bench/make_input" "$worst"     # random content over the whole 2 MB, S3 records of 32 bytes
"$bin/bench/make_input" "$big" 18    # the same plus 18 MB of data far outside the array
"$bin/bench/make_input" "$work/worst.hex" ihex  # the same 2 MB as Intel HEX, records of 32 bytes
"$bin/bench/make_input" "$work/worst.elf" elf   # the same 2 MB as an ELF file with one section

# C Flash, 2 MB array, every block selected, interleave on (2 MB extent), proprietary sequence.
args="-t cf -m 0x570 -ba 0 -lo ff -mi 3 -hi fff -i 1 -bi 0 -ea hs -as 0"
for file in "$worst" "$big"; do
  # shellcheck disable=SC2086
  if ! "$tolvane" $args -s "$file" >"$work/report.txt" || ! grep -q '^sMISR exp_MISR' "$work/report.txt"; then
    echo "tolvane failed on $file:"
    cat "$work/report.txt"
    exit 1
  fi
done
# The three formats of the same content give the same words.
for file in "$work/worst.hex" "$work/worst.elf"; do
  # shellcheck disable=SC2086
  if ! "$tolvane" $args -s "$file" >"$work/other.txt" ||
    [ "$(tail -n 2 "$work/other.txt")" != "$(tail -n 2 "$work/report.txt")" ]; then
    echo "tolvane gives other words for $file:"
    cat "$work/other.txt"
    exit 1
  fi
done

# Eight checks over the two banks of the same array, four block sets a bank, in one run from
# one reading of the file: the whole bank, its low blocks, its mid and high blocks in the
# sequential order, and a scattered set.
checks=$work/checks.txt
for bank in 0 1; do
  for set in "all:-lo ff -mi 3 -hi fff -as 0" "low:-lo ff -as 0" "rest:-mi 3 -hi fff -as 1" \
    "scattered:-lo f -hi ff0 -as 0"; do
    echo "bank${bank}_${set%%:*} -t cf -m 0x570 -ba 0 -i 1 -bi $bank -ea hs ${set#*:}"
  done
done >"$checks"
if ! "$tolvane" --checks-file "$checks" -s "$worst" >"$work/report.txt" ||
  [ "$(grep -c '^Check ' "$work/report.txt")" != 8 ]; then
  echo "tolvane failed on the checks file:"
  cat "$work/report.txt"
  exit 1
fi

echo "== $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "== input: $(stat -c %s "$worst") bytes of S-records; tolvane $args -s FILE"

# --- whole run against cat and srec_cat, and on the same content as Intel HEX (about 5 MB) and
# as ELF (2 MB), in one hyperfine run
hyperfine -N --style basic --warmup 20 --min-runs 100 --export-csv "$work/times.csv" \
  -n tolvane "$tolvane $args -s $worst" \
  -n tolvane-ihex "$tolvane $args -s $work/worst.hex" \
  -n tolvane-elf "$tolvane $args -s $work/worst.elf" \
  -n cat "cat $worst" \
  -n srec_cat "srec_cat $worst -o /dev/null -binary" \
  -n checks "$tolvane --checks-file $checks -s $worst"

# median seconds of the named command
median() { awk -F, -v name="$1" '$1 == name { print $4 }' "$work/times.csv"; }
t_tolvane=$(median tolvane)
t_cat=$(median cat)
t_srec=$(median srec_cat)
t_checks=$(median checks)
t_ihex=$(median tolvane-ihex)
t_elf=$(median tolvane-elf)

# --- the patched copy, and the JSON record with the C file (both print the SHA-256 of the
# file), beside the plain run, in one hyperfine run: on every core, and on two cores
# (taskset -c 0,1). The slot lies above the array, so every block stays selected.
outputs_args="--json-file $work/r.json --c-file $work/r.c"
patched=$work/patched.s19
patch_args="--insert-address 0x1000000 --patched-srecord-file $patched"
# shellcheck disable=SC2086
if ! "$tolvane" $args -s "$worst" $patch_args >/dev/null || ! grep -q '^S31501000000' "$patched"; then
  echo "tolvane did not write the patched file"
  exit 1
fi
hyperfine -N --style basic --warmup 20 --min-runs 100 --export-csv "$work/patch.csv" \
  -n tolvane "$tolvane $args -s $worst" \
  -n patched "$tolvane $args -s $worst $patch_args" \
  -n outputs "$tolvane $args -s $worst $outputs_args"
taskset -c 0,1 hyperfine -N --style basic --warmup 20 --min-runs 100 --export-csv "$work/patch2.csv" \
  -n tolvane "$tolvane $args -s $worst" \
  -n patched "$tolvane $args -s $worst $patch_args" \
  -n outputs "$tolvane $args -s $worst $outputs_args"
median_in() { awk -F, -v name="$2" '$1 == name { print $4 }' "$1"; }

# --- --explain with words that no single change gives, so that every change is computed, beside
# the plain run; it ends with status 2, which hyperfine is told to accept.
explain_args="--explain 0x1,0x2,0x3,0x4,0x5"
# shellcheck disable=SC2086
"$tolvane" $args -s "$worst" $explain_args >"$work/explain.txt" && status=0 || status=$?
if [ "$status" != 2 ] || ! grep -q '^No single change explains the observed words.$' "$work/explain.txt"; then
  echo "tolvane --explain failed (status $status):"
  cat "$work/explain.txt"
  exit 1
fi
hyperfine -N -i --style basic --warmup 10 --min-runs 50 --export-csv "$work/explain.csv" \
  -n tolvane "$tolvane $args -s $worst" \
  -n explain "$tolvane $args -s $worst $explain_args"
t_plain3=$(median_in "$work/explain.csv" tolvane)
t_explain=$(median_in "$work/explain.csv" explain)
t_plain=$(median_in "$work/patch.csv" tolvane)
t_patched=$(median_in "$work/patch.csv" patched)
t_plain2=$(median_in "$work/patch2.csv" tolvane)
t_patched2=$(median_in "$work/patch2.csv" patched)
t_outputs=$(median_in "$work/patch.csv" outputs)
t_outputs2=$(median_in "$work/patch2.csv" outputs)

# --- 100 MB of line ends before the one record of a file, against cat of the same file: the
# format is known only at the record, and every byte before it is looked at once
blanks=$work/blanks.s19
{ head -c 104857600 /dev/zero | tr '\0' '\n'; echo S1130000000102030405060708090A0B0C0D0E0F74; } >"$blanks"
# shellcheck disable=SC2086
if ! "$tolvane" $args -s "$blanks" >"$work/blanks.txt" || ! grep -q '^sMISR exp_MISR' "$work/blanks.txt"; then
  echo "tolvane failed on the file of line ends:"
  cat "$work/blanks.txt"
  exit 1
fi
hyperfine -N --style basic --warmup 2 --min-runs 10 --export-csv "$work/blanks.csv" \
  -n blanks "$tolvane $args -s $blanks" \
  -n cat "cat $blanks"
t_blanks=$(median_in "$work/blanks.csv" blanks)
t_blanks_cat=$(median_in "$work/blanks.csv" cat)

# --- peak memory, the worst case and the 50 MB file
peak_kb() {
  # shellcheck disable=SC2086
  /usr/bin/time -v "$tolvane" $args -s "$1" 2>&1 >/dev/null |
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}
rss_worst=$(peak_kb "$worst")
rss_big=$(peak_kb "$big")
rss_blanks=$(peak_kb "$blanks")

# --- every benchmark, medians of 5 repetitions; the engine is compared with the bare chain
echo
"$bin/bench/tolvane_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/bench.csv" --benchmark_out_format=csv 2>/dev/null |
  grep -E '^(-|Benchmark|BM_.*_median)'
bench_median() {
  awk -F, -v name="\"$1_median\"" '$1 == name { print $3 }' "$work/bench.csv"
}
t_engine=$(bench_median BM_ComputeMisrsProprietary/ecc:1)
t_chain=$(bench_median BM_MisrStepChain)
t_seq_cf=$(bench_median BM_ComputeMisrsSequential/flash:0/ecc:1)
t_seq_dfo=$(bench_median BM_ComputeMisrsSequential/flash:2/ecc:2)
# bytes of file text per second, column 6
bench_rate() {
  awk -F, -v name="\"$1_median\"" '$1 == name { print $6 }' "$work/bench.csv"
}
r_load_on=$(bench_rate BM_LoadSRecordFile/interleaved:1)
r_load_off=$(bench_rate BM_LoadSRecordFile/interleaved:0)
r_read=$(bench_rate BM_ReadSRecordFileOnly)
exe_size=$(strip -o "$work/tolvane.stripped" "$tolvane" && stat -c %s "$work/tolvane.stripped")

echo
awk -v tt="$t_tolvane" -v tc="$t_cat" -v ts="$t_srec" -v tk="$t_checks" -v rw="$rss_worst" -v rb="$rss_big" \
  -v ti="$t_ihex" -v tel="$t_elf" \
  -v big="$(stat -c %s "$big")" -v te="$t_engine" -v tch="$t_chain" -v tsc="$t_seq_cf" \
  -v tsd="$t_seq_dfo" -v lon="$r_load_on" -v loff="$r_load_off" -v rd="$r_read" -v exe="$exe_size" \
  -v tp0="$t_plain" -v tp="$t_patched" -v tp02="$t_plain2" -v tp2="$t_patched2" \
  -v to="$t_outputs" -v to2="$t_outputs2" -v tx="$t_explain" -v tp3="$t_plain3" \
  -v tb="$t_blanks" -v tbc="$t_blanks_cat" -v rbl="$rss_blanks" '
  function verdict(ok) { if (!ok) missed = 1; return ok ? "ok" : "MISSED" }
  BEGIN {
    printf "medians: tolvane %.2f ms, cat %.2f ms, srec_cat %.2f ms\n", tt * 1e3, tc * 1e3, ts * 1e3
    printf "tolvane / cat                 %6.2f   target <= 2.5   %s\n", tt / tc, verdict(tt / tc <= 2.5)
    printf "srec_cat / tolvane            %6.1f   target >= 40    %s\n", ts / tt, verdict(ts / tt >= 40)
    printf "eight checks / one run        %6.2f   target <= 2.5   %s   (%.2f ms)\n", tk / tt, verdict(tk / tt <= 2.5), tk * 1e3
    printf "--patched-srecord-file / plain %6.2f   target <= 1.5   %s   (%.2f ms / %.2f ms)\n",
           tp / tp0, verdict(tp / tp0 <= 1.5), tp * 1e3, tp0 * 1e3
    printf "  the same on two cores        %6.2f   target <= 1.5   %s   (%.2f ms / %.2f ms)\n",
           tp2 / tp02, verdict(tp2 / tp02 <= 1.5), tp2 * 1e3, tp02 * 1e3
    printf "--json-file --c-file / plain  %6.2f   target <= 1.2   %s   (%.2f ms / %.2f ms)\n",
           to / tp0, verdict(to / tp0 <= 1.2), to * 1e3, tp0 * 1e3
    printf "  the same on two cores        %6.2f   target <= 1.2   %s   (%.2f ms / %.2f ms)\n",
           to2 / tp02, verdict(to2 / tp02 <= 1.2), to2 * 1e3, tp02 * 1e3
    printf "--explain / plain             %6.2f   target <= 50    %s   (%.2f ms / %.2f ms)\n",
           tx / tp3, verdict(tx / tp3 <= 50), tx * 1e3, tp3 * 1e3
    printf "Intel HEX / S-record          %6.2f   target <= 1.1   %s   (%.2f ms)\n", ti / tt, verdict(ti / tt <= 1.1), ti * 1e3
    printf "ELF / S-record                %6.2f   target <= 0.8   %s   (%.2f ms)\n", tel / tt, verdict(tel / tt <= 0.8), tel * 1e3
    printf "100 MB of line ends / cat     %6.2f   target <= 10    %s   (%.2f ms / %.2f ms)\n",
           tb / tbc, verdict(tb / tbc <= 10), tb * 1e3, tbc * 1e3
    printf "peak memory, worst case       %6.2f MB  target <= 16 MB %s\n", rw / 1024, verdict(rw <= 16 * 1024)
    printf "peak memory, %3.0f MB file      %6.2f MB  not above the worst case (+256 KB) %s\n",
           big / 1e6, rb / 1024, verdict(rb <= rw + 256)
    printf "peak memory, 100 MB line ends %6.2f MB  not above the worst case (+256 KB) %s\n",
           rbl / 1024, verdict(rbl <= rw + 256)
    printf "ComputeMisrs / MisrStep chain %6.3f   target <= 0.06  %s   (%.2f ms / %.2f ms)\n",
           te / tch, verdict(te / tch <= 0.06), te, tch
    # twice as fast as the 0.88 ms and 1.14 ms of 2026-12-22 (README)
    printf "sequential 2 MB C Flash       %6.2f ms  target <= 0.44 %s\n", tsc, verdict(tsc <= 0.44)
    printf "sequential 2 MB Opt. D Flash  %6.2f ms  target <= 0.57 %s\n", tsd, verdict(tsd <= 0.57)
    printf "LoadSRecordFile, interleave on  %5.2f GB/s target >= 5 %s\n", lon / 1e9, verdict(lon >= 5e9)
    printf "LoadSRecordFile, interleave off %5.2f GB/s target >= 5 %s\n", loff / 1e9, verdict(loff >= 5e9)
    printf "  (the file read once, nothing decoded: %5.2f GB/s, the floor under the two above)\n", rd / 1e9
    printf "executable, stripped          %6.2f MB  target <= 2 MB %s\n", exe / 1048576, verdict(exe <= 2 * 1048576)
    exit missed
  }'
