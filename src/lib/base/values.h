// The readers of option values: hexadecimal numbers and words.
#pragma once

#include <cstdint>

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
