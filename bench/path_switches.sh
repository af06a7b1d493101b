#!/usr/bin/env bash
# What each vector form, thread and record-shape loop of the tool is worth on a whole run: the
# tree of the commit before they were weighed, with bench/path_switches.patch applied, gives one
# executable in which a path falls back to its portable form when the executable's name holds
# ".NAME." (one name or several). Each row times the plain executable ("with") and one of those
# names ("without") side by side, in ROUNDS hyperfine calls of 15 runs each (5 for --explain)
# alternating the two, pinned to CORES, and prints the medians of all runs and their ratio.
#
#   bash bench/path_switches.sh [CORES [ROUNDS]] NAME:FIGURE...
#   bash bench/path_switches.sh 12-14 8 ring:patched crew:checks plainvec:plain
#
# FIGURE is one of the whole runs of bench/compare.sh: plain (the worst case), ihex, elf, checks
# (eight checks over both banks), patched (--patched-srecord-file), outputs (--json-file
# --c-file), explain; or dfo, the worst case as Optimized D Flash in the sequential order.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cores=12-14
rounds=8
[[ $# -gt 0 && $1 != *:* ]] && cores=$1 && shift
[[ $# -gt 0 && $1 != *:* ]] && rounds=$1 && shift
measured=9e53e43  # the commit whose paths the table weighs

work=${TOLVANE_SWITCHES_DIR:-/tmp/tolvane-path-switches}
if [ ! -x "$work/bin/tv.base." ]; then
  rm -rf "$work" && mkdir -p "$work/tree" "$work/bin" "$work/in"
  git -C "$here/.." archive "$measured" | tar -x -C "$work/tree"
  (cd "$work/tree" && patch -p1 -s <"$here/path_switches.patch")
  cmake -S "$work/tree" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DTOLVANE_BUILD_TESTS=OFF \
    -DTOLVANE_BUILD_BENCH=ON -DTOLVANE_STATIC_RUNTIME=ON >/dev/null
  cmake --build "$work/build" --target tolvane make_input -j4 >/dev/null
  cp "$work/build/tolvane" "$work/bin/tv.base."
  make_input=$work/build/bench/make_input
  "$make_input" "$work/in/worst.s19"
  "$make_input" "$work/in/worst.hex" ihex
  "$make_input" "$work/in/worst.elf" elf
  for bank in 0 1; do
    for set in "all:-lo ff -mi 3 -hi fff -as 0" "low:-lo ff -as 0" "rest:-mi 3 -hi fff -as 1" \
      "scattered:-lo f -hi ff0 -as 0"; do
      echo "bank${bank}_${set%%:*} -t cf -m 0x570 -ba 0 -i 1 -bi $bank -ea hs ${set#*:}"
    done
  done >"$work/in/checks.txt"
fi

in=$work/in
args="-t cf -m 0x570 -ba 0 -lo ff -mi 3 -hi fff -i 1 -bi 0 -ea hs -as 0"
dfo="-t dfo -m 0x570 -ba 0 -lo ff -mi 3 -hi fff -i 1 -bi 0 -ea 327 -as 1"
figure() {
  case $1 in
    plain) echo "$2 $args -s $in/worst.s19" ;;
    ihex) echo "$2 $args -s $in/worst.hex" ;;
    elf) echo "$2 $args -s $in/worst.elf" ;;
    checks) echo "$2 --checks-file $in/checks.txt -s $in/worst.s19" ;;
    dfo) echo "$2 $dfo -s $in/worst.s19" ;;
    patched) echo "$2 $args -s $in/worst.s19 --insert-address 0x1000000 --patched-srecord-file $in/p.s19" ;;
    outputs) echo "$2 $args -s $in/worst.s19 --json-file $in/r.json --c-file $in/r.c" ;;
    explain) echo "$2 $args -s $in/worst.s19 --explain 0x1,0x2,0x3,0x4,0x5" ;;
    *) echo "unknown figure $1" >&2 && exit 2 ;;
  esac
}

echo "== $(date -u '+%Y-%m-%d %H:%M UTC'), load $(cut -d' ' -f1-3 /proc/loadavg), cores $cores"
printf '%-24s %-8s %9s %9s %6s\n' path figure "with ms" "w/o ms" ratio
for pair in "$@"; do
  name=${pair%%:*}
  fig=${pair#*:}
  ln -sf tv.base. "$work/bin/tv.$name."
  runs=15
  [ "$fig" = explain ] && runs=5
  rm -f "$work"/round.*.json
  for k in $(seq "$rounds"); do
    taskset -c "$cores" hyperfine -N -i --style none --warmup 3 --runs $runs \
      --export-json "$work/round.$k.json" -n with "$(figure "$fig" "$work/bin/tv.base.")" \
      -n without "$(figure "$fig" "$work/bin/tv.$name.")" >/dev/null 2>&1
  done
  python3 - "$name" "$fig" "$work" <<'EOF'
import glob, json, statistics, sys
times = {"with": [], "without": []}
for path in glob.glob(sys.argv[3] + "/round.*.json"):
    for result in json.load(open(path))["results"]:
        times[result["command"]] += result["times"]
w = statistics.median(times["with"]) * 1e3
o = statistics.median(times["without"]) * 1e3
print(f"{sys.argv[1]:<24} {sys.argv[2]:<8} {w:9.2f} {o:9.2f} {o / w:6.2f}")
EOF
done
