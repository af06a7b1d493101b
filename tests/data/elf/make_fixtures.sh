#!/bin/sh
# Makes the ELF fixtures of the reader tests with Debian's binutils: binutils-powerpc-linux-gnu
# (big-endian ELF32, VLE code), binutils-arm-none-eabi (little-endian ELF32, Thumb code) and
# the host's binutils on x86-64 (little-endian ELF64, a shared object). Each has a .text and a
# .rodata in flash, a .data whose load address follows them in flash while its address is in
# RAM, a .bss, and a .calib section outside every segment (the linkers warn about that one);
# arm_tls.elf has thread-local data as well. x86_64.o is the assembler's object of x86_64.s,
# every section at address 0; bss_only.elf an executable whose one section is a .bss.
# slot_ppc.elf (big-endian ELF32) and slot_x86_64.elf (little-endian ELF64) link the same
# data-only source with symbols of every kind for --insert-symbol; slot_placed.o is the host's
# object of it with its sections moved to addresses, as a relocatable file that is read;
# slot_stripped.elf is slot_x86_64.elf without its symbol table.
# The tests only read the committed files; run this again only to remake them.
set -eu
cd "$(dirname "$0")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Small files: segments aligned to 16 bytes, no build ID.
link_options="--build-id=none -z max-page-size=16 -z common-page-size=16"

powerpc-linux-gnu-as -mvle -o "$work/ppc_vle.o" ppc_vle.s
powerpc-linux-gnu-ld -T ppc_vle.ld $link_options -o ppc_vle.elf "$work/ppc_vle.o"

arm-none-eabi-as -o "$work/arm.o" arm.s
arm-none-eabi-ld -T arm.ld $link_options -o arm.elf "$work/arm.o"
# The same with thread-local data, whose load address comes from a PT_TLS segment.
arm-none-eabi-as -o "$work/arm_tls.o" arm_tls.s
arm-none-eabi-ld -T arm_tls.ld $link_options -o arm_tls.elf "$work/arm.o" "$work/arm_tls.o"

x86_64-linux-gnu-as -o "$work/x86_64.o" x86_64.s
x86_64-linux-gnu-ld -shared -z noseparate-code -T x86_64.ld $link_options -o x86_64.elf \
  "$work/x86_64.o"
# A compiler's object, kept as the assembler writes it.
x86_64-linux-gnu-as -o x86_64.o x86_64.s

# Zeroed data only: no section holds bytes.
x86_64-linux-gnu-as -o "$work/bss_only.o" bss_only.s
x86_64-linux-gnu-ld -T bss_only.ld $link_options -o bss_only.elf "$work/bss_only.o"

# The slots: the same source for both linkers, and a second file with a static of the same name.
for target in powerpc-linux-gnu:ppc x86_64-linux-gnu:x86_64; do
  tools="${target%%:*}"
  name="${target#*:}"
  "$tools-as" -o "$work/slot.o" slot.s
  "$tools-as" -o "$work/slot_other.o" slot_other.s
  "$tools-ld" -T slot.ld $link_options -o "slot_$name.elf" "$work/slot.o" "$work/slot_other.o"
done
# The same without its symbol table.
x86_64-linux-gnu-strip -o slot_stripped.elf slot_x86_64.elf
x86_64-linux-gnu-objcopy --change-section-address .rodata=0x41000 \
  --change-section-address .data=0x42000 "$work/slot.o" slot_placed.o

# What objcopy writes for each, for reading by eye (the tests run objcopy themselves).
for elf in ppc_vle arm arm_tls x86_64 slot_ppc slot_x86_64; do
  objcopy -O srec "$elf.elf" "$work/$elf.srec"
  echo "== $elf.elf"
  cat "$work/$elf.srec"
done
