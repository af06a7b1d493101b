// Validation of the option texts of one check into its settings.
#pragma once

#include <cstdint>

#include "lib/base/check.h"
#include "lib/base/values.h"

// The option texts of one check, null when absent: those of the command line, or those of
// one line of a checks file.
struct sCheckTexts {
  const char* flashTypeText;
  const char* mcrText;
  const char* interleavedText;
  const char* bankIndexText;
  const char* eccText;
  const char* sequenceText;
  const char* lowSelectText;
  const char* midSelectText;
  const char* highSelectText;
  const char* baseAddressText;
  const char* insertAddressText;
  const char* insertSymbolText;
};

// Each validator reads its option text(s), stores the setting in check, and returns only on
// success; a missing or invalid value ends the run with its message.
void ValidateInterleave(const char* text, sCheckSettings* check);
void ValidateFlashType(const char* text, sCheckSettings* check);
void ValidateBankIndex(const char* text, sCheckSettings* check);  // needs interleaved
void ValidateEccAlgorithm(const char* text, sCheckSettings* check);
void ValidateAddressSequence(const char* text, sCheckSettings* check);  // needs flashType
void ValidateBlockSelects(const char* lowText, const char* midText, const char* highText,
                          sCheckSettings* check);

// Reads -ba into baseAddress and effectiveBase: 0x180000 maps the array at 0x280000.
void ReadBaseAddress(const char* text, sCheckSettings* check);

// How the hexadecimal values of a check (-m, -lo, -mi, -hi, -ba) are read: the command line's
// trailing run of digits, or strictly, one to eight digits after an optional 0x or 0X and
// nothing else. A checks file is this tool's own format, so a typo in it is refused, never
// read as some number.
inline constexpr bool LAX_HEX = false;
inline constexpr bool STRICT_HEX = true;

// Runs the validators of one check in their fixed order, from the interleave flag to the base
// address, so that the first invalid setting decides the message. With STRICT_HEX a value
// that is not plainly a number is refused just before its validator would read it.
void ValidateCheckTexts(const sCheckTexts& texts, bool strictHex, sCheckSettings* check);

// --require-data: true, false (any case), 1 or 0; absent is false. Returns 1 for true.
std::uint8_t ValidateRequireData(const char* text);

// --quiet: the same words as --require-data; 1 keeps a successful run off standard output.
std::uint8_t ValidateQuiet(const char* text);
