// The option texts of one check validated into its settings, and the run's flags: each step
// returns the message that refuses a missing or invalid value.
#pragma once

#include <cstdint>

#include "lib/base/check.h"
#include "lib/base/error.h"
#include "lib/settings/option_table.h"

// Each validator reads its option text(s) (null for an absent option) into check.
Status ValidateInterleave(const char* text, sCheckSettings* check);
Status ValidateFlashType(const char* text, sCheckSettings* check);
Status ValidateBankIndex(const char* text, sCheckSettings* check);  // needs interleaved
Status ValidateEccAlgorithm(const char* text, sCheckSettings* check);
Status ValidateAddressSequence(const char* text, sCheckSettings* check);  // needs flashType
Status ValidateBlockSelects(const char* lowText, const char* midText, const char* highText,
                            sCheckSettings* check);

// Reads -m into mcrValue and arraySize (from the SIZE field, bits 8 to 10).
Status ReadMcrValue(const char* text, sCheckSettings* check);

// Reads -ba into baseAddress and effectiveBase: 0x180000 maps the array at 0x280000.
Status ReadBaseAddress(const char* text, sCheckSettings* check);

// How the hexadecimal values of a check (-m, -lo, -mi, -hi, -ba) are read: the command line's
// trailing run of digits, or strictly, one to eight digits after an optional 0x or 0X and
// nothing else. A checks file is this tool's own format, so a typo in it is refused, never
// read as some number.
inline constexpr bool LAX_HEX = false;
inline constexpr bool STRICT_HEX = true;

// Runs the validators of one check in their fixed order, from the interleave flag to the base
// address, so that the first invalid setting decides the message. With STRICT_HEX a value
// that is not plainly a number is refused just before its validator would read it. The slot
// options (--insert-address, --insert-symbol) are left to the patched file.
Status ValidateCheckTexts(const OptionTexts& texts, bool strictHex, sCheckSettings* check);

// --require-data: true, false (any case), 1 or 0; absent is false. Gives 1 for true.
Result<std::uint8_t> ValidateRequireData(const char* text);

// --quiet: the same words as --require-data; 1 keeps a successful run off standard output.
Result<std::uint8_t> ValidateQuiet(const char* text);

// --input-format (auto, srec, ihex, elf, binary in any case; default auto) and
// --binary-address (one to eight hex digits with an optional 0x; needed by binary and refused
// with any other format), from their texts (null when absent). Sets *format and
// *binaryAddress.
Status ValidateInputFormat(const char* formatText, const char* addressText, std::uint8_t* format,
                           std::uint32_t* binaryAddress);
