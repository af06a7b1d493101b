// The array integrity check as the hardware makes it, visit by visit: a model written to be
// read, not to be fast, against which the fast engine (sequences.cpp) is tested.
//
// The hardware walks the array in the check's address order. At each visit of a line that lies
// in a selected block it reads the line with its error-correction check bits and feeds one word
// into each MISR: a C Flash or D Flash line of 16 bytes gives its four big-endian data words to
// MISRs 0 to 3 and its ECC word to MISR 4; an Optimized D Flash line of 4 bytes gives its data
// word to MISR 0 and its ECC word to MISR 1. Each MISR starts at zero and takes a feed d as
//
//   misr = (misr << 1) XOR (the feedback polynomial when bit 31 was set) XOR d.
//
// Why the fast engine may compute the same words without walking the order:
//
// - The MISR is linear over GF(2). Read the 32 bits of a word as a polynomial of degree below 32
//   (bit i is the coefficient of x^i). A step is misr * x + d reduced modulo
//   P = x^32 + x^22 + x^2 + x + 1: the shift multiplies by x, and the bit 31 that leaves stands
//   for x^32, which is x^22 + x^2 + x + 1 modulo P. From zero, after the feeds d1, ..., dN, the
//   MISR holds d1 * x^(N-1) + d2 * x^(N-2) + ... + dN, reduced: a feed's contribution is its
//   value times x^r, r the number of feeds after it, whatever the other feeds are.
// - Weights as powers of x. A line of the proprietary order is visited several times (up to 53);
//   each visit feeds the same words, so the line contributes its word times the sum of x^r over
//   its visits: the line's weight. The five MISRs take their feeds from the same lines in the
//   same order, so one weight per line serves all five. The weights depend on the selected
//   lines and the order only, not on the content: they are found by going through the order
//   backwards, x^r growing by one factor x a feed, and whole stride walks are weighed in lanes
//   side by side instead of visit by visit.
// - Buckets. With the weights known, a MISR is the sum over the lines of word * weight. Lines
//   whose weights share byte k with the value b are first XORed together into bucket [k][b];
//   each bucket then costs one multiplication by b * x^(8k), not one per line. The sum of the
//   buckets times b is taken one bit of b at a time, over the XOR of the buckets whose b has
//   that bit (AggregateByBit).
// - The ECC word is affine in the line: each check bit is a parity of data bits, inverted. So
//   ECC(a XOR b) = ECC(a) XOR ECC(b) XOR ECC(zero line), and the MISR 4 of a bucket sum is the
//   ECC word of the summed lines, less that of the zero line, plus that of the zero line times
//   the sum of the weights.
// - The sequential order visits each selected line once, in ascending order: line k of N fed
//   lines has the weight x^(N-1-k), and neighbouring lines are summed in pairs (x and 1 times
//   the weight of the later one).
#pragma once

#include <cstdint>
#include <vector>

#include "lib/base/check.h"
#include "lib/misr/misr.h"

// The offsets of the lines that the proprietary order visits over the extent e (0x80000 or
// 0x200000), selected or not, in the order of the visits.
std::vector<std::uint32_t> ProprietaryOrderVisits(std::uint32_t e);

// The MISR words of the check, walked visit by visit over its image. Needs its block map built
// (BuildBlockMap); words that its flash type does not have stay zero.
sMISR ReferenceMisrs(const sCheck& check);
