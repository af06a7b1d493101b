#!/usr/bin/env bash
# Installs a built tolvane into a temporary prefix and builds the example beside this script
# against it, once with CMake (find_package(tolvane), tolvane::core) and once with pkg-config;
# each program must print the words of the command line's report on the shipped firmware
# example and the message that the command line prints for the wrong option.
# Usage: examples/library/run.sh BUILD_DIR       installs a built tolvane build first
#        examples/library/run.sh --prefix DIR    uses an installed tree
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
examples="$here/.."
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ "${1:-}" = --prefix ]; then
  prefix="$(cd "${2:?usage: run.sh --prefix DIR}" && pwd)"
else
  prefix="$work/prefix"
  cmake --install "${1:?usage: run.sh BUILD_DIR | --prefix DIR}" --prefix "$prefix" >/dev/null
fi
tool="$prefix/bin/tolvane"

fail() {
  echo "library example: $*"
  exit 1
}

# Only the public header is installed.
headers="$(cd "$prefix/include" && find . -type f | sort)"
[ "$headers" = "./tolvane/tolvane.h" ] || fail "installed headers: $headers"

# What the program must print: the initializer row of the report, then the message (the line
# between the blank line and the hint line) of the wrong MCR value.
firmware_options=(-t cf -m 0x260 -ba 0x40000 -lo 0x1 -ea hs -as 1)
{
  (cd "$examples" && "$tool" "${firmware_options[@]}" -s firmware.s19) |
    sed -n '/^sMISR exp_MISR\[\]= {$/{n;p;}'
  (cd "$examples" && "$tool" -t cf -m 0x760 -ba 0x40000 -lo 0x1 -ea hs -as 1 -s firmware.s19 || true) |
    sed -n '2p'
} >"$work/expected.txt"
[ "$(wc -l <"$work/expected.txt")" = 2 ] || { cat "$work/expected.txt"; fail "no words or no message from the tool"; }

check_output() {
  local program="$1" how="$2"
  (cd "$examples" && "$program" firmware.s19) >"$work/$how.txt" || fail "$how: the program failed"
  diff -u "$work/expected.txt" "$work/$how.txt" || fail "$how: the program's output differs from the tool's"
}

cmake -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS=-Werror \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "CMake: configure failed"; }
cmake --build "$work/cmake" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "CMake: build failed"; }
check_output "$work/cmake/signatures" CMake

pkgconfig_dir="$(dirname "$(find "$prefix" -name tolvane.pc | head -n 1)")"
[ -f "$pkgconfig_dir/tolvane.pc" ] || fail "no tolvane.pc in $prefix"
read -r -a flags <<<"$(PKG_CONFIG_PATH="$pkgconfig_dir" pkg-config --cflags --libs tolvane)"
cc -std=c99 -Wall -Wextra -Wpedantic -Werror "$here/signatures.c" -o "$work/signatures" "${flags[@]}" \
  >"$work/cc.log" 2>&1 || { cat "$work/cc.log"; fail "pkg-config: build failed"; }
check_output "$work/signatures" pkg-config

echo "library example: built with CMake and with pkg-config against $prefix, words and message checked"
