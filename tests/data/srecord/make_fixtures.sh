#!/bin/sh
# Makes the S-record fixtures of the loader tests from small binary images, with the real
# tools (Debian packages srecord and binutils). The tests only read the committed files;
# run this again only to remake them.
set -eu
cd "$(dirname "$0")"

# Deterministic content: a 32-bit LCG byte stream, with every 29th byte and one 64-byte run
# set to 0xFF, so erased bytes sit inside the data as well as around it.
make_bin() {  # name size seed
  perl -e '
    use integer;
    my ($size, $x) = @ARGV;
    for my $i (0 .. $size - 1) {
      $x = ($x * 1103515245 + 12345) % 4294967296;
      my $b = ($x >> 16) & 0xFF;
      $b = 0xFF if $i % 29 == 7 || ($i >= 1000 && $i < 1064);
      print chr($b);
    }' "$2" "$3" > "$1"
}

make_bin a.bin 4096 1
make_bin b.bin 3000 2
make_bin c.bin 2048 3

# S3 records of 250 data bytes (byte count 0xFF, 514-character lines), straddling 0x48000.
srec_cat a.bin -binary -offset 0x47C00 -o a.s37 -address-length=4 -output_block_size=250
# The same content as S2 records, 16 data bytes a line (objcopy ends lines with CR LF).
objcopy -I binary -O srec --change-addresses 0x47C00 a.bin a.srec
# S2 records of 251 data bytes (byte count 0xFF), CR LF line ends.
srec_cat b.bin -binary -offset 0x1F800 -o b.s28 -address-length=3 -output_block_size=251 -crlf
# S1 records, 16 data bytes a line.
objcopy -I binary -O srec --change-addresses 0x8000 c.bin c.srec
