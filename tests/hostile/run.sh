#!/usr/bin/env bash
# Hostile inputs: a 100 MB S-record file, a single 10 MB token without whitespace, 1 MB of NUL
# bytes, 100 MB of line ends before one record and -s /dev/null. Each run must end with status
# 0, print a whole report and nothing on standard error, and keep its peak memory (maximum
# resident set size) within a few MB of the 2 MB flash image: the loader streams the file, it
# never holds it. Then the patched copy of 32 MB of data as binary, Intel HEX and ELF: within
# the data, the image and a few MB.
# Usage: tests/hostile/run.sh [TOLVANE]   (default build/dev/tolvane)
set -euo pipefail
cd "$(dirname "$0")/../.."

tolvane="$(realpath "${1:-build/dev/tolvane}")"
[ -x "$tolvane" ] || { echo "no executable at $tolvane" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (Debian package time)" >&2; exit 1; }

image_kb=2048    # -m 0x500: SIZE field 5, a 2 MB array
slack_kb=6144    # the process itself: C++ runtime, stack, buffers
growth_kb=1024   # what any input may add to the run with an empty file

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# 100 MB of S3 records: 1 MB of records spread over the array, written 100 times. Loading the
# same records again changes nothing, so its report must be that of the 1 MB file.
awk 'BEGIN {
  for (a = 0; a < 2097152 && n < 1048576; a += 80) {
    line = sprintf("S315%08X", a)
    for (k = 0; k < 16; k++) line = line sprintf("%02X", (a / 16 + k) % 255)
    line = line "00"
    print line
    n += length(line) + 1
  }
}' >"$work/chunk.s19"
for _ in $(seq 100); do cat "$work/chunk.s19"; done >"$work/big.s19"
# One 10 MB token: a data record header and then hexadecimal digits without end.
{ printf 'S3FF00000000'; head -c 10485760 /dev/zero | tr '\0' '7'; } >"$work/token.s19"
head -c 1048576 /dev/zero >"$work/nul.bin"
# 100 MB of line ends before the one record: the format is known only there, and nothing of
# what comes before it is kept.
{ head -c 104857600 /dev/zero | tr '\0' '\n'; echo S1130000000102030405060708090A0B0C0D0E0F74; } \
  >"$work/blanks.s19"

status=0
baseline_kb=""
settings=(-t cf -m 0x500 -ba 0 -hi 0x3 -ea hs -as 1)
"$tolvane" "${settings[@]}" -s "$work/chunk.s19" | grep -v '^  SRecord file: ' >"$work/chunk.out"
for input in /dev/null "$work/big.s19" "$work/token.s19" "$work/nul.bin" "$work/blanks.s19"; do
  name="$(basename "$input")"
  if /usr/bin/time -v -o "$work/time.txt" "$tolvane" "${settings[@]}" -s "$input" \
    >"$work/out.txt" 2>"$work/err.txt"; then
    run_status=0
  else
    run_status=$?
  fi
  peak_kb="$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")"
  [ -n "$baseline_kb" ] || baseline_kb="$peak_kb"
  size="$(stat -c %s "$input")"
  verdict=ok
  if [ "$run_status" -ne 0 ]; then verdict="exit status $run_status"; fi
  if [ -s "$work/err.txt" ]; then verdict="standard error not empty"; fi
  if [ "$(head -c 19 "$work/out.txt")" != $'\nCalculation done.' ] ||
    [ "$(tail -n 1 "$work/out.txt")" != "};" ]; then
    verdict="no complete report"
  fi
  if [ "$name" = big.s19 ] && ! grep -v '^  SRecord file: ' "$work/out.txt" | cmp -s - "$work/chunk.out"; then
    verdict="report differs from that of its first 1 MB"
  fi
  if [ "$peak_kb" -gt $((image_kb + slack_kb)) ] || [ "$peak_kb" -gt $((baseline_kb + growth_kb)) ]; then
    verdict="peak memory ${peak_kb} KB over the bound"
  fi
  printf '%-10s %10s bytes  peak %6s KB  %s\n' "$name" "$size" "$peak_kb" "$verdict"
  if [ "$verdict" != ok ]; then
    status=1
    head -c 2000 "$work/out.txt" "$work/err.txt"
  fi
done

# The patched copy of 32 MB of data as a binary, an Intel HEX and an ELF file: the run holds the
# data once (and no more of the file than its size), beside the image, and writes the copy as
# it is made; the three copies hold the same records.
head -c 33554432 /dev/urandom >"$work/data.bin"
objcopy -I binary -O ihex --change-addresses 0x1000000 "$work/data.bin" "$work/data.hex"
objcopy -I binary -O elf32-big --change-addresses 0x1000000 "$work/data.bin" "$work/data.elf"
rm -f "$work/copy.s19"
for input in "$work/data.bin" "$work/data.hex" "$work/data.elf"; do
  name="$(basename "$input")"
  format=()
  [ "$name" = data.bin ] && format=(--input-format binary --binary-address 0x1000000)
  if /usr/bin/time -v -o "$work/time.txt" "$tolvane" "${settings[@]}" -s "$input" "${format[@]}" \
    --insert-address 0x100 --patched-srecord-file "$work/patched.s19" >"$work/out.txt" 2>"$work/err.txt"; then
    run_status=0
  else
    run_status=$?
  fi
  peak_kb="$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")"
  size="$(stat -c %s "$input")"
  data_kb=32768
  verdict=ok
  if [ "$run_status" -ne 0 ]; then verdict="exit status $run_status"; fi
  if [ -s "$work/err.txt" ]; then verdict="standard error not empty"; fi
  if [ "$(tail -n 1 "$work/out.txt")" != "};" ]; then verdict="no complete report"; fi
  # The same records; the S7 record holds the entry point of the ELF file.
  head -n -1 "$work/patched.s19" >"$work/records.s19"
  if [ -e "$work/copy.s19" ] && ! cmp -s "$work/copy.s19" "$work/records.s19"; then
    verdict="patched copy differs from that of data.bin"
  fi
  mv "$work/records.s19" "$work/copy.s19"
  if [ "$peak_kb" -gt $((data_kb + image_kb + slack_kb + 8192)) ]; then
    verdict="peak memory ${peak_kb} KB over the bound"
  fi
  printf '%-10s %10s bytes  peak %6s KB  patched  %s\n' "$name" "$size" "$peak_kb" "$verdict"
  if [ "$verdict" != ok ]; then
    status=1
    head -c 2000 "$work/out.txt" "$work/err.txt"
  fi
done
exit "$status"
