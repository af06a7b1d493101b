/*
 * Turns the option texts held in runSettings into numbers and flags stored back in the same
 * object. Keywords are compared through MatchesWord, single digits through MatchesDigit, and block
 * masks are read by ParseHex. A keyword or digit text that fits no accepted form goes to
 * FailWithHint, which ends the run. Two checks depend on earlier results: the bank index looks at
 * interleaved and the address sequence at flashType, so those two settings must be validated
 * first.
 */
#include "cli/validate.h"

#include <cstring>

#include "cli/exit.h"
#include "cli/run_settings.h"
#include "srecord/hex_digit.h"

namespace {

// Independent of the locale; bytes outside A to Z pass through unchanged.
char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool MatchesDigit(const char* text, const char* digit) {
  return std::strcmp(text, digit) == 0;
}

}  // namespace

bool MatchesWord(const char* text, const char* word) {
  for (; *text != '\0' && *word != '\0'; ++text, ++word) {
    if (LowerAscii(*text) != LowerAscii(*word)) return false;
  }
  // The loop stops at the end of the shorter text, so both must have ended here; otherwise "df"
  // would match "dfo".
  return *text == '\0' && *word == '\0';
}

std::uint32_t ParseHex(const char* text) {
  if (text == nullptr) return 0;
  std::uint32_t value = 0;
  std::uint32_t place = 0;  // bit position of the digit being read; digits past 32 bits drop out
  // Reading backwards puts the last digit at bit 0 and stops at the x of a prefix: "0x1F" gives F
  // at bit 0, then 1 at bit 4, so 0x1F.
  for (std::size_t i = std::strlen(text); i > 0; --i) {
    const int digit = HexDigitValue(text[i - 1]);
    if (digit < 0) break;
    // The guard keeps the shift below the width of the type, beyond which it would be undefined.
    if (place < 32) value |= static_cast<std::uint32_t>(digit) << place;
    place += 4;
  }
  return value;
}

bool ParseStrictHex(const char* text, std::uint32_t* value) {
  if (text == nullptr) return false;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  std::uint32_t result = 0;
  std::size_t digits = 0;
  for (; text[digits] != '\0'; ++digits) {
    const int digit = HexDigitValue(text[digits]);
    // Refusing a ninth digit before the shift keeps the result within 32 bits; leading zeros count
    // as digits too.
    if (digit < 0 || digits == 8) return false;
    result = result << 4 | static_cast<std::uint32_t>(digit);
  }
  // Refuses an empty text and a bare "0x".
  if (digits == 0) return false;
  *value = result;
  return true;
}

void ValidateInterleave() {
  const char* text = runSettings.interleavedText;
  if (text == nullptr) {
    runSettings.interleaved = 0;
  } else if (MatchesWord(text, "true") || MatchesDigit(text, "1")) {
    runSettings.interleaved = 1;
  } else if (MatchesWord(text, "false") || MatchesDigit(text, "0")) {
    runSettings.interleaved = 0;
  } else {
    FailWithHint("Invalid input of Interleave flag.");
  }
}

void ValidateFlashType() {
  const char* text = runSettings.flashTypeText;
  if (text == nullptr) FailWithHint("Missing Flash type argument.");
  if (MatchesWord(text, "cf") || MatchesDigit(text, "0")) {
    runSettings.flashType = FLASH_CF;
  } else if (MatchesWord(text, "df") || MatchesDigit(text, "1")) {
    runSettings.flashType = FLASH_DF;
  } else if (MatchesWord(text, "dfo") || MatchesDigit(text, "2")) {
    runSettings.flashType = FLASH_DFO;
  } else {
    FailWithHint("Invalid input of Flash type.");
  }
}

void ValidateBankIndex() {
  const char* text = runSettings.bankIndexText;
  if (text == nullptr) {
    // The bank must be named only for an interleaved array; a bank given without interleaving is
    // still checked and stored.
    if (runSettings.interleaved == 1) FailWithHint("Missing Bank index argument.");
    runSettings.bankIndex = 0;
    return;
  }
  if (MatchesDigit(text, "0")) {
    runSettings.bankIndex = 0;
  } else if (MatchesDigit(text, "1")) {
    runSettings.bankIndex = 1;
  } else {
    FailWithHint("Invalid input of Bank index.");
  }
}

void ValidateEccAlgorithm() {
  const char* text = runSettings.eccText;
  if (text == nullptr) FailWithHint("Missing ECC algorithm argument.");
  if (MatchesWord(text, "hm") || MatchesDigit(text, "0")) {
    runSettings.eccAlgorithm = ECC_HM;
  } else if (MatchesWord(text, "hs") || MatchesDigit(text, "1")) {
    runSettings.eccAlgorithm = ECC_HS;
  } else if (MatchesWord(text, "327") || MatchesDigit(text, "2")) {
    runSettings.eccAlgorithm = ECC_327;
  } else {
    FailWithHint("Invalid input of ECC algorithm.");
  }
}

void ValidateAddressSequence() {
  const char* text = runSettings.sequenceText;
  if (text == nullptr) FailWithHint("Missing Address sequence argument.");
  if (MatchesDigit(text, "0")) {
    // Before ValidateFlashType has run, flashType is still 0, which equals FLASH_CF, and this
    // refusal would be missed.
    if (runSettings.flashType == FLASH_DFO) {
      FailWithHint("Not support Proprietary address sequence for calculating MISR for DFO.");
    }
    runSettings.addressSequence = SEQ_PROPRIETARY;
  } else if (MatchesDigit(text, "1")) {
    runSettings.addressSequence = SEQ_SEQUENTIAL;
  } else {
    FailWithHint("Invalid input of Address sequence.");
  }
}

void ValidateBlockSelects() {
  if (runSettings.lowSelectText == nullptr && runSettings.midSelectText == nullptr &&
      runSettings.highSelectText == nullptr) {
    FailWithHint("Missing block select flags.");
  }
  // One mask is enough. An absent one is not written, so it keeps its initial 0 and selects
  // nothing in its space.
  if (runSettings.lowSelectText != nullptr) {
    runSettings.lowSelect = ParseHex(runSettings.lowSelectText);
  }
  if (runSettings.midSelectText != nullptr) {
    runSettings.midSelect = ParseHex(runSettings.midSelectText);
  }
  if (runSettings.highSelectText != nullptr) {
    runSettings.highSelect = ParseHex(runSettings.highSelectText);
  }
}

void ValidateRequireData() {
  const char* text = runSettings.requireDataText;
  if (text == nullptr) {
    // Written even when the option is absent, so no earlier value survives.
    runSettings.requireData = 0;
  } else if (MatchesWord(text, "true") || MatchesDigit(text, "1")) {
    runSettings.requireData = 1;
  } else if (MatchesWord(text, "false") || MatchesDigit(text, "0")) {
    runSettings.requireData = 0;
  } else {
    FailWithHint("Invalid input of Require data flag.");
  }
}
