/*
 * Turns the option texts of one check into its settings, and reads two yes/no flags of the run.
 * ValidateCheckTexts handles a whole check: it calls the validators one after another, and they
 * all write into the same sCheckSettings. The order carries data as well as messages:
 * ValidateBankIndex reads the interleaved value stored before it, and ValidateAddressSequence
 * reads the stored flashType. A bad text does not come back as an error value: FailWithHint ends
 * the run, so the code after a failed test is not reached.
 */
#include "app/validate.h"

#include <cstring>

#include "app/exit.h"
#include "lib/flash/flash_image.h"

namespace {

bool MatchesDigit(const char* text, const char* digit) {
  // The digit must be the whole text: "1" matches, while "01" and "1 " do not.
  return std::strcmp(text, digit) == 0;
}

// Ends the run with message when text is given and is not one to eight hexadecimal digits
// after an optional 0x.
void FailUnlessStrictHex(const char* text, const char* message) {
  // The parsed value is dropped, since this is a test only. An absent text passes, which leaves it
  // to the validator called next to decide what a missing value means.
  std::uint32_t value = 0;
  if (text != nullptr && !ParseStrictHex(text, &value)) FailWithHint(message);
}

}  // namespace

void ValidateInterleave(const char* text, sCheckSettings* check) {
  if (text == nullptr) {
    check->interleaved = 0;
  } else if (MatchesWord(text, "true") || MatchesDigit(text, "1")) {
    check->interleaved = 1;
  } else if (MatchesWord(text, "false") || MatchesDigit(text, "0")) {
    check->interleaved = 0;
  } else {
    FailWithHint("Invalid input of Interleave flag.");
  }
}

void ValidateFlashType(const char* text, sCheckSettings* check) {
  // Unless the run ended here, a null text would go on to strcmp in MatchesDigit.
  if (text == nullptr) FailWithHint("Missing Flash type argument.");
  if (MatchesWord(text, "cf") || MatchesDigit(text, "0")) {
    check->flashType = FLASH_CF;
  } else if (MatchesWord(text, "df") || MatchesDigit(text, "1")) {
    check->flashType = FLASH_DF;
  } else if (MatchesWord(text, "dfo") || MatchesDigit(text, "2")) {
    check->flashType = FLASH_DFO;
  } else {
    FailWithHint("Invalid input of Flash type.");
  }
}

void ValidateBankIndex(const char* text, sCheckSettings* check) {
  if (text == nullptr) {
    // An interleaved check has to name its bank; otherwise an absent text means bank 0. A text
    // that is given is checked and stored in both cases.
    if (check->interleaved == 1) FailWithHint("Missing Bank index argument.");
    check->bankIndex = 0;
    return;
  }
  if (MatchesDigit(text, "0")) {
    check->bankIndex = 0;
  } else if (MatchesDigit(text, "1")) {
    check->bankIndex = 1;
  } else {
    FailWithHint("Invalid input of Bank index.");
  }
}

void ValidateEccAlgorithm(const char* text, sCheckSettings* check) {
  if (text == nullptr) FailWithHint("Missing ECC algorithm argument.");
  if (MatchesWord(text, "hm") || MatchesDigit(text, "0")) {
    check->eccAlgorithm = ECC_HM;
  } else if (MatchesWord(text, "hs") || MatchesDigit(text, "1")) {
    check->eccAlgorithm = ECC_HS;
  } else if (MatchesWord(text, "327") || MatchesDigit(text, "2")) {
    check->eccAlgorithm = ECC_327;
  } else {
    FailWithHint("Invalid input of ECC algorithm.");
  }
}

void ValidateAddressSequence(const char* text, sCheckSettings* check) {
  if (text == nullptr) FailWithHint("Missing Address sequence argument.");
  if (MatchesDigit(text, "0")) {
    // A flash type of dfo with sequence 0 ends the run, while dfo with 1 stores SEQ_SEQUENTIAL.
    // Called before ValidateFlashType, this would test a type not yet stored.
    if (check->flashType == FLASH_DFO) {
      FailWithHint("Not support Proprietary address sequence for calculating MISR for DFO.");
    }
    check->addressSequence = SEQ_PROPRIETARY;
  } else if (MatchesDigit(text, "1")) {
    check->addressSequence = SEQ_SEQUENTIAL;
  } else {
    FailWithHint("Invalid input of Address sequence.");
  }
}

void ValidateBlockSelects(const char* lowText, const char* midText, const char* highText,
                          sCheckSettings* check) {
  // One given text of the three is enough to pass.
  if (lowText == nullptr && midText == nullptr && highText == nullptr) {
    FailWithHint("Missing block select flags.");
  }
  check->lowSelect = ParseHex(lowText);
  check->midSelect = ParseHex(midText);
  check->highSelect = ParseHex(highText);
  check->lowSelectGiven = check->lowSelect;
  check->midSelectGiven = check->midSelect;
  check->highSelectGiven = check->highSelect;
}

void ReadBaseAddress(const char* text, sCheckSettings* check) {
  if (text == nullptr) FailWithHint("Missing base address.");
  const std::uint32_t value = ParseHex(text);
  check->baseAddress = value;
  // Only this exact value is remapped, and baseAddress keeps what was given: 0x180000 gives an
  // effectiveBase of 0x280000, while 0x190000 gives 0x190000 in both fields.
  check->effectiveBase = value == 0x180000 ? 0x280000 : value;
}

void ValidateCheckTexts(const sCheckTexts& texts, bool strictHex, sCheckSettings* check) {
  ValidateInterleave(texts.interleavedText, check);
  ValidateFlashType(texts.flashTypeText, check);
  ValidateBankIndex(texts.bankIndexText, check);
  // A typo in the MCR value is thus reported after a bad bank index and before a missing ECC
  // algorithm.
  if (strictHex) {
    FailUnlessStrictHex(texts.mcrText,
                        "Invalid input of MCR value: not one to eight hexadecimal digits, with "
                        "or without 0x.");
  }
  ValidateMcrValue(texts.mcrText, check);
  ValidateEccAlgorithm(texts.eccText, check);
  ValidateAddressSequence(texts.sequenceText, check);
  // All three selects are tested first because ValidateBlockSelects parses them in one call. When
  // all are absent the tests pass, and that call reports the missing flags.
  if (strictHex) {
    FailUnlessStrictHex(texts.lowSelectText,
                        "Invalid input of low block select: not one to eight hexadecimal "
                        "digits, with or without 0x.");
    FailUnlessStrictHex(texts.midSelectText,
                        "Invalid input of mid block select: not one to eight hexadecimal "
                        "digits, with or without 0x.");
    FailUnlessStrictHex(texts.highSelectText,
                        "Invalid input of high block select: not one to eight hexadecimal "
                        "digits, with or without 0x.");
  }
  ValidateBlockSelects(texts.lowSelectText, texts.midSelectText, texts.highSelectText, check);
  if (strictHex) {
    FailUnlessStrictHex(texts.baseAddressText,
                        "Invalid input of base address: not one to eight hexadecimal digits, "
                        "with or without 0x.");
  }
  ReadBaseAddress(texts.baseAddressText, check);
}

namespace {

// A flag of the extensions: true, false (any case), 1 or 0; absent is false.
std::uint8_t ValidateFlag(const char* text, const char* message) {
  if (text == nullptr) return 0;
  if (MatchesWord(text, "true") || MatchesDigit(text, "1")) return 1;
  if (MatchesWord(text, "false") || MatchesDigit(text, "0")) return 0;
  // No return follows because this call ends the run.
  FailWithHint(message);
}

}  // namespace

std::uint8_t ValidateRequireData(const char* text) {
  return ValidateFlag(text, "Invalid input of Require data flag.");
}

std::uint8_t ValidateQuiet(const char* text) {
  return ValidateFlag(text, "Invalid input of Quiet flag.");
}
