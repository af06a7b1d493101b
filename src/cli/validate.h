// Validation of the option texts into run settings, and the one reader of numbers.
#pragma once

#include <cstdint>

// Each validator reads its option text(s) from runSettings, stores the setting, and returns
// only on success; a missing or invalid value ends the run with its message.
void ValidateInterleave();
void ValidateFlashType();
void ValidateBankIndex();  // needs interleaved
void ValidateEccAlgorithm();
void ValidateAddressSequence();  // needs flashType
void ValidateBlockSelects();
void ValidateRequireData();  // --require-data: true, false (any case), 1 or 0; default false

// The trailing run of hexadecimal digits of text, modulo 2^32. Never fails: a text that does
// not end in a digit gives 0. A null text gives 0.
std::uint32_t ParseHex(const char* text);

// The value of a text that is one to eight hexadecimal digits after an optional 0x or 0X and
// nothing else: no blank, sign or suffix. Stores it in *value and returns true; returns false,
// leaving *value as it was, for any other text, a null one included. For the values of options
// that must never be guessed, such as the address at which data is written.
bool ParseStrictHex(const char* text, std::uint32_t* value);

// Whole-text equality, ignoring the case of the ASCII letters A to Z.
bool MatchesWord(const char* text, const char* word);
