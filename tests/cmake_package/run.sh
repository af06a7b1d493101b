#!/usr/bin/env bash
# Installs a built tolvane into a temporary prefix and builds the project beside this script
# against it: find_package(tolvane) and tolvane_add_signatures must give a C program the words
# of the report, and the signatures must be made again exactly when the S-record file or the
# options change.
# Usage: tests/cmake_package/run.sh BUILD_DIR       installs a built tolvane build first
#        tests/cmake_package/run.sh --prefix DIR    uses an installed tree (an unpacked .deb)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
examples="$here/../../examples"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ "${1:-}" = --prefix ]; then
  prefix="$(cd "${2:?usage: run.sh --prefix DIR}" && pwd)"
else
  prefix="$work/prefix"
  cmake --install "${1:?usage: run.sh BUILD_DIR | --prefix DIR}" --prefix "$prefix" >/dev/null
fi
tool="$prefix/bin/tolvane"
cp "$examples/firmware.s19" "$work/flash.s19"
firmware_options="-t;cf;-m;0x260;-ba;0x40000;-lo;0x1;-ea;hs;-as;1"

fail() {
  echo "cmake package: $*"
  exit 1
}

configure() {
  cmake -S "$here" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DSIGNATURE_SRECORD="$work/flash.s19" -DSIGNATURE_OPTIONS="$1" >"$work/configure.log" ||
    { cat "$work/configure.log"; fail "configure failed"; }
}

# Builds; the first argument says whether tolvane must run (yes) or not (no).
build_and_check() {
  cmake --build "$work/build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "build failed"; }
  local ran=no
  grep -q "tolvane: MISR signatures" "$work/build.log" && ran=yes
  [ "$ran" = "$1" ] || { cat "$work/build.log"; fail "$2: tolvane ran: $ran, expected $1"; }
  # The function runs the tool quietly: its report stays out of the build log.
  if grep -q "Calculation done" "$work/build.log"; then
    cat "$work/build.log"
    fail "$2: the report is in the build log"
  fi
}

# The initializer line of the report of the installed tool with these options.
report_words() {
  local options
  IFS=';' read -r -a options <<<"$1"
  "$tool" "${options[@]}" -s "$work/flash.s19" | sed -n '/^sMISR exp_MISR\[\]= {$/{n;p;}'
}

# Both programs, the one with its own record type and the one that includes the header.
check_words() {
  local printed program
  for program in print_words print_header; do
    printed="$("$work/build/$program")" || fail "$1: $program failed"
    [ "$printed" = "$2" ] || fail "$1: $program prints $printed, the report $2"
  done
}

configure "$firmware_options"
build_and_check yes "first build"
check_words "first build" "$(sed -n '/^sMISR exp_MISR\[\]= {$/{n;p;}' "$examples/firmware.expected")"

signatures="$work/build/signatures"
grep -q '"misr": \[' "$signatures/record.json" || fail "no JSON record with the words"
grep -q '^Block map of ' "$signatures/map.txt" || fail "no block map"
grep -q '^extern TOLVANE_MISR_QUALIFIERS sMISR exp_MISR\[1\]' "$signatures/exp_misr.h" ||
  fail "no header with the declaration"

build_and_check no "nothing changed"
rm "$signatures/record.json"
build_and_check yes "the JSON record removed"
[ -s "$signatures/record.json" ] || fail "the JSON record was not made again"
rm "$signatures/exp_misr.h"
build_and_check yes "the header removed"
[ -s "$signatures/exp_misr.h" ] || fail "the header was not made again"
configure "$firmware_options"
build_and_check no "configured again with the same options"

hm_options="${firmware_options/hs/hm}"
configure "$hm_options"
build_and_check yes "other options"
check_words "other options" "$(report_words "$hm_options")"

# A later record overwrites the first data bytes of the example.
echo "S3090004000000000000F2" >>"$work/flash.s19"
build_and_check yes "changed S-record file"
check_words "changed S-record file" "$(report_words "$hm_options")"
[ "$(report_words "$hm_options")" != "$(report_words "$firmware_options")" ] ||
  fail "the changed file and options give the words of the example"

# The files belong to the function's keywords; a second name for one in OPTIONS is refused.
if cmake -S "$here" -B "$work/refused" -DCMAKE_PREFIX_PATH="$prefix" \
  -DSIGNATURE_SRECORD="$work/flash.s19" -DSIGNATURE_OPTIONS="$firmware_options;-s;other.s19" \
  >"$work/refused.log" 2>&1; then
  fail "-s in OPTIONS was accepted"
fi
# CMake wraps the lines of a message: the message read with its line ends as blanks.
message_of() {
  tr -s ' \n' '  ' <"$1"
}
message_of "$work/refused.log" | grep -q "not as -s in OPTIONS" || { cat "$work/refused.log"; fail "-s in OPTIONS: no message"; }

# -o, the patched file and the header in OPTIONS are refused too: their files would not be
# outputs.
for option in "-o;report.txt" "--patched-srecord-file;p.s19" "--h-file;x.h"; do
  if cmake -S "$here" -B "$work/refused" -DCMAKE_PREFIX_PATH="$prefix" \
    -DSIGNATURE_SRECORD="$work/flash.s19" -DSIGNATURE_OPTIONS="$firmware_options;$option" \
    >"$work/refused.log" 2>&1; then
    fail "$option in OPTIONS was accepted"
  fi
  message_of "$work/refused.log" | grep -q "not as ${option%%;*} in OPTIONS" ||
    { cat "$work/refused.log"; fail "$option in OPTIONS: no message"; }
done

# EXPECT: a committed C file that the image gives builds; once the image changes, that file is
# stale and the build fails, leaving no C file of the stale words behind.
"$tool" -t cf -m 0x260 -ba 0x40000 -lo 0x1 -ea hs -as 1 -s "$examples/firmware.s19" \
  --c-file "$work/committed.c" >/dev/null || fail "the committed C file was not written"
cp "$examples/firmware.s19" "$work/expect.s19"
expect_build() {
  cmake -S "$here" -B "$work/expect" -DCMAKE_PREFIX_PATH="$prefix" \
    -DSIGNATURE_SRECORD="$work/expect.s19" -DSIGNATURE_OPTIONS="$firmware_options" \
    -DSIGNATURE_EXPECT="$work/committed.c" >"$work/configure.log" ||
    { cat "$work/configure.log"; fail "configure with EXPECT failed"; }
  cmake --build "$work/expect" --target checked_all >"$work/build.log" 2>&1
}
expect_build || { cat "$work/build.log"; fail "EXPECT: the build of matching words failed"; }
[ -s "$work/expect/checked/exp_misr.c" ] || fail "EXPECT: no C file"
echo "S3090004000000000000F2" >>"$work/expect.s19"
rm "$work/expect/checked/exp_misr.c"
if expect_build; then
  cat "$work/build.log"
  fail "EXPECT: a stale committed file did not fail the build"
fi
grep -q "Signatures differ from" "$work/build.log" || { cat "$work/build.log"; fail "EXPECT: no differing words"; }
[ ! -e "$work/expect/checked/exp_misr.c" ] || fail "EXPECT: a C file of a failed check was left"

# A checks file of both array kinds: the program built from its C file prints the words of the
# report, and every file that the command writes is an output that is made again when missing.
cat "$examples/firmware.s19" "$examples/dflash.s19" >"$work/both.s19"
cmake -S "$here" -B "$work/checks" -DCMAKE_PREFIX_PATH="$prefix" \
  -DSIGNATURE_SRECORD="$work/flash.s19" -DSIGNATURE_OPTIONS="$firmware_options" \
  -DCHECKS_SRECORD="$work/both.s19" >"$work/configure.log" ||
  { cat "$work/configure.log"; fail "configure with a checks file failed"; }
cmake --build "$work/checks" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "checks build failed"; }
"$tool" --checks-file "$here/checks.txt" -s "$work/both.s19" --patched-srecord-file "$work/p.s19" \
  >"$work/checks-report.txt" ||
  fail "the checks file is refused"
expected="$(sed -n '/^sMISR exp_MISR\[\]= {$/{n;p;}' "$work/checks-report.txt")"
[ "$(echo "$expected" | wc -l)" = 2 ] || fail "the report does not hold two checks"
printed="$("$work/checks/print_checks")"
[ "$printed" = "$expected" ] || fail "checks file: the program prints $printed, the report $expected"
[ "$(sed -n '/^sMISR exp_MISR\[\]= {$/{n;p;}' "$work/checks/checks/report.txt")" = "$expected" ] ||
  fail "the OUT_FILE report differs"
grep -q '^S3' "$work/checks/checks/patched.s19" || fail "no patched file"
for output in patched.s19 report.txt signatures.c; do
  rm "$work/checks/checks/$output"
  cmake --build "$work/checks" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "rebuild failed"; }
  [ -s "$work/checks/checks/$output" ] || fail "$output was not made again"
done
touch "$here/checks.txt"
cmake --build "$work/checks" >"$work/build.log" 2>&1
grep -q "tolvane: MISR signatures" "$work/build.log" || fail "a changed checks file did not run tolvane"

# A two-stage firmware link for the host: the signatures of stage 1's ELF file, named as
# $<TARGET_FILE:fw_stage1>, at the symbol tolvane_slot; stage 2 linked with the C file.
two_stage_options="-t;cf;-m;0x260;-ba;0x400000;-lo;0x1;-ea;hs;-as;1"
two="$work/two"
cmake -S "$here" -B "$two" -DCMAKE_PREFIX_PATH="$prefix" \
  -DSIGNATURE_SRECORD="$work/flash.s19" -DSIGNATURE_OPTIONS="$firmware_options" \
  -DTWO_STAGE_OPTIONS="$two_stage_options" >"$work/configure.log" ||
  { cat "$work/configure.log"; fail "configure of the two-stage link failed"; }
# From a clean tree each target alone: the stage-1 link comes first, named by DEPENDS or by
# the expression itself.
cmake --build "$two" --target fw_signatures_by_depends >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "two-stage: DEPENDS did not link stage 1 first"; }
cmake --build "$two" --target fw_final >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "two-stage: the final link failed"; }
IFS=';' read -r -a two_stage <<<"$two_stage_options"
words_of() {
  "$tool" "${two_stage[@]}" -s "$1" | sed -n '/^sMISR exp_MISR\[\]= {$/{n;p;}'
}
expected="$(words_of "$two/fw_stage1")"
[ "$("$two/fw_stage1")" = "{0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000}" ] ||
  fail "two-stage: the placeholder of stage 1 is not zeros"
[ "$("$two/fw_final")" = "$expected" ] ||
  fail "two-stage: the final image's slot holds $("$two/fw_final"), the report $expected"
# Stage 2 holds the bytes that the words were computed over.
[ "$(words_of "$two/fw_final")" = "$expected" ] || fail "two-stage: the final image gives other words"
# The JSON record gives the symbol and its address; the patched file holds the words there, so
# that patching it again at that address gives the same file.
address="$(nm "$two/fw_final" | awk '$3 == "tolvane_slot" { print $1 }')"
grep -q "\"insert_address\": $((16#$address))," "$two/fw/record.json" ||
  fail "two-stage: the JSON record does not give the address of tolvane_slot, 0x$address"
grep -q '"insert_symbol": "tolvane_slot"' "$two/fw/record.json" ||
  fail "two-stage: the JSON record does not name the symbol"
"$tool" "${two_stage[@]}" -s "$two/fw/fw.s19" --insert-address "$(printf '%X' $((16#$address)))" \
  --patched-srecord-file "$work/again.s19" >/dev/null ||
  fail "two-stage: the patched file does not hold the words at the slot"
cmp -s "$two/fw/fw.s19" "$work/again.s19" || fail "two-stage: the patched file patched again differs"
for build in all again; do
  cmake --build "$two" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "two-stage: build failed"; }
done
grep -q "tolvane: MISR signatures" "$work/build.log" && { cat "$work/build.log"; fail "two-stage: tolvane ran with nothing changed"; }
# A new stage-1 link runs the tool again.
touch "$here/firmware.c"
cmake --build "$two" --target fw_final >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "two-stage: rebuild failed"; }
grep -q "tolvane: MISR signatures of the input of fw_signatures" "$work/build.log" ||
  { cat "$work/build.log"; fail "two-stage: a new stage-1 link did not run tolvane"; }

echo "cmake package: find_package, tolvane_add_signatures, checks files, EXPECT, a two-stage link and rebuilds checked"
