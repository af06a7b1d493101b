#include "lib/settings/check_settings.h"

#include <string>

#include "lib/base/values.h"
#include "lib/flash/flash_image.h"
#include "lib/input/formatted.h"

namespace {

const OptionSpec& Option(const char* OptionTexts::*text) {
  return *OptionOf(text);
}

Error MissingArgument(const OptionSpec& option) {
  return HintError(Formatted("Missing %s argument.", option.what));
}

Error InvalidInput(const OptionSpec& option) {
  return HintError(Formatted("Invalid input of %s.", option.what));
}

// The value of text among the words of option; absent gives fallback (when not required).
Result<std::uint8_t> ReadWord(const OptionSpec& option, const char* text, bool required,
                              std::uint8_t fallback) {
  if (text == nullptr) {
    if (required) return MissingArgument(option);
    return fallback;
  }
  const EnumText* word = FindEnumText(*option.words, text);
  if (word == nullptr) return InvalidInput(option);
  return word->value;
}

Status StoreWord(const char* OptionTexts::*field, const char* text, bool required,
                 std::uint8_t* setting) {
  Result<std::uint8_t> value = ReadWord(Option(field), text, required, 0);
  TOLVANE_TRY(value);
  *setting = *value;
  return {};
}

// Refuses text when given and not one to eight hexadecimal digits after an optional 0x.
Status RequireStrictHex(const char* OptionTexts::*field, const char* text) {
  std::uint32_t value = 0;
  if (text == nullptr || ParseStrictHex(text, &value)) return {};
  return HintError(
      Formatted("Invalid input of %s: not one to eight hexadecimal digits, with or without 0x.",
                Option(field).what));
}

}  // namespace

Status ValidateInterleave(const char* text, sCheckSettings* check) {
  return StoreWord(&OptionTexts::interleavedText, text, false, &check->interleaved);
}

Status ValidateFlashType(const char* text, sCheckSettings* check) {
  return StoreWord(&OptionTexts::flashTypeText, text, true, &check->flashType);
}

Status ValidateBankIndex(const char* text, sCheckSettings* check) {
  return StoreWord(&OptionTexts::bankIndexText, text, check->interleaved == 1, &check->bankIndex);
}

Status ValidateEccAlgorithm(const char* text, sCheckSettings* check) {
  return StoreWord(&OptionTexts::eccText, text, true, &check->eccAlgorithm);
}

Status ValidateAddressSequence(const char* text, sCheckSettings* check) {
  std::uint8_t sequence = 0;
  TOLVANE_TRY(StoreWord(&OptionTexts::sequenceText, text, true, &sequence));
  if (sequence == SEQ_PROPRIETARY && check->flashType == FLASH_DFO) {
    return HintError("Not support Proprietary address sequence for calculating MISR for DFO.");
  }
  check->addressSequence = sequence;
  return {};
}

Status ValidateBlockSelects(const char* lowText, const char* midText, const char* highText,
                            sCheckSettings* check) {
  if (lowText == nullptr && midText == nullptr && highText == nullptr) {
    return HintError("Missing block select flags.");
  }
  check->lowSelect = ParseHex(lowText);
  check->midSelect = ParseHex(midText);
  check->highSelect = ParseHex(highText);
  check->lowSelectGiven = check->lowSelect;
  check->midSelectGiven = check->midSelect;
  check->highSelectGiven = check->highSelect;
  return {};
}

Status ReadMcrValue(const char* text, sCheckSettings* check) {
  if (text == nullptr) return MissingArgument(Option(&OptionTexts::mcrText));
  const std::uint32_t value = ParseHex(text);
  if (value > 0xFFFF) return HintError("Invalid input of MCR value: not 16 bit unsigned integer.");
  const unsigned sizeField = (value >> 8) & 7;
  if (sizeField == 7) return HintError("Invalid input of MCRValue at SIZE bits.");
  check->mcrValue = static_cast<std::uint16_t>(value);
  check->arraySize = ArraySizeForSizeField(sizeField);
  return {};
}

Status ReadBaseAddress(const char* text, sCheckSettings* check) {
  if (text == nullptr) return HintError("Missing base address.");
  const std::uint32_t value = ParseHex(text);
  check->baseAddress = value;
  check->effectiveBase = value == 0x180000 ? 0x280000 : value;
  return {};
}

Status ValidateCheckTexts(const OptionTexts& texts, bool strictHex, sCheckSettings* check) {
  using T = OptionTexts;
  TOLVANE_TRY(ValidateInterleave(texts.interleavedText, check));
  TOLVANE_TRY(ValidateFlashType(texts.flashTypeText, check));
  TOLVANE_TRY(ValidateBankIndex(texts.bankIndexText, check));
  if (strictHex) TOLVANE_TRY(RequireStrictHex(&T::mcrText, texts.mcrText));
  TOLVANE_TRY(ReadMcrValue(texts.mcrText, check));
  TOLVANE_TRY(ValidateEccAlgorithm(texts.eccText, check));
  TOLVANE_TRY(ValidateAddressSequence(texts.sequenceText, check));
  if (strictHex) {
    TOLVANE_TRY(RequireStrictHex(&T::lowSelectText, texts.lowSelectText));
    TOLVANE_TRY(RequireStrictHex(&T::midSelectText, texts.midSelectText));
    TOLVANE_TRY(RequireStrictHex(&T::highSelectText, texts.highSelectText));
  }
  TOLVANE_TRY(
      ValidateBlockSelects(texts.lowSelectText, texts.midSelectText, texts.highSelectText, check));
  if (strictHex) TOLVANE_TRY(RequireStrictHex(&T::baseAddressText, texts.baseAddressText));
  return ReadBaseAddress(texts.baseAddressText, check);
}

Result<std::uint8_t> ValidateRequireData(const char* text) {
  return ReadWord(Option(&OptionTexts::requireDataText), text, false, 0);
}

Result<std::uint8_t> ValidateQuiet(const char* text) {
  return ReadWord(Option(&OptionTexts::quietText), text, false, 0);
}

Status ValidateInputFormat(const char* formatText, const char* addressText, std::uint8_t* format,
                           std::uint32_t* binaryAddress) {
  Result<std::uint8_t> read =
      ReadWord(Option(&OptionTexts::inputFormatText), formatText, false, INPUT_AUTO);
  TOLVANE_TRY(read);
  *format = *read;
  const OptionSpec& address = Option(&OptionTexts::binaryAddressText);
  if (*format == INPUT_BINARY) {
    if (addressText == nullptr) return MissingArgument(address);
    if (!ParseStrictHex(addressText, binaryAddress)) return InvalidInput(address);
  } else if (addressText != nullptr) {
    return HintError("Invalid input of binary address: it is only for --input-format binary.");
  }
  return {};
}
