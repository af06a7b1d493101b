/*
 * Translates between the texts given for a setting, its stored value and the texts printed for it.
 * FindEnumText goes from an option's text to a row, and EnumTextOf from a stored value back to
 * one, both by a scan in table order. InputFormatWord and InputFormatName reach their row through
 * ReadFormatText, which puts S-record in place of a format still auto.
 */
#include "lib/settings/enum_texts.h"

#include <cstring>
#include <iterator>

#include "lib/base/check.h"
#include "lib/base/values.h"

namespace {

constexpr EnumText FLASH_TYPE_ROWS[] = {
    {FLASH_CF, "cf", "0", "CF", "C Flash", "C Flash"},
    {FLASH_DF, "df", "1", "DF", "D Flash", "D Flash"},
    {FLASH_DFO, "dfo", "2", "DFO", "Optimized D Flash", "Optimized D Flash"},
};

// The texts 327 and 2 find the same row; 3 is neither a word nor a digit here and finds none.
constexpr EnumText ECC_ROWS[] = {
    {ECC_HM, "hm", "0", "HM", "old Hamming code algorithm", "Hamming code"},
    {ECC_HS, "hs", "1", "HS", "Hsiao algorithm", "Hsiao"},
    {ECC_327, "327", "2", "327", "32+7ECC algorithm", "32+7ECC"},
};

constexpr EnumText SEQUENCE_ROWS[] = {
    {SEQ_PROPRIETARY, nullptr, "0", nullptr, "proprietary sequence ", "Proprietary sequence"},
    {SEQ_SEQUENTIAL, nullptr, "1", nullptr, "sequential ", "Sequential"},
};

constexpr EnumText BOOL_ROWS[] = {
    {0, "false", "0", "False", "no interleave", "False"},
    {1, "true", "1", "True", "have interleave", "True"},
};

// Without a usage meaning these rows stay out of the usage text, where -bi has its own line alone.
constexpr EnumText BANK_ROWS[] = {
    {0, nullptr, "0", nullptr, nullptr, "0"},
    {1, nullptr, "1", nullptr, nullptr, "1"},
};

constexpr EnumText INPUT_FORMAT_ROWS[] = {
    {INPUT_AUTO, "auto", nullptr, nullptr, nullptr, "auto"},
    {INPUT_SREC, "srec", nullptr, nullptr, nullptr, "S-record"},
    {INPUT_IHEX, "ihex", nullptr, nullptr, nullptr, "Intel HEX"},
    {INPUT_ELF, "elf", nullptr, nullptr, nullptr, "ELF"},
    {INPUT_BINARY, "binary", nullptr, nullptr, nullptr, "binary"},
};

// The row of a format that was read: auto, not read yet, is the default.
const EnumText& ReadFormatText(std::uint8_t format) {
  return EnumTextOf(INPUT_FORMAT_TEXTS, format == INPUT_AUTO ? INPUT_SREC : format);
}

}  // namespace

const EnumTexts FLASH_TYPE_TEXTS = {FLASH_TYPE_ROWS, std::size(FLASH_TYPE_ROWS), FLASH_DFO};
const EnumTexts ECC_TEXTS = {ECC_ROWS, std::size(ECC_ROWS), ECC_327};
const EnumTexts SEQUENCE_TEXTS = {SEQUENCE_ROWS, std::size(SEQUENCE_ROWS), SEQ_SEQUENTIAL};
// A stored flag of 2 has no row here, so EnumTextOf gives the row of 0 and it prints as False.
const EnumTexts BOOL_TEXTS = {BOOL_ROWS, std::size(BOOL_ROWS), 0};
const EnumTexts BANK_TEXTS = {BANK_ROWS, std::size(BANK_ROWS), 0};
const EnumTexts INPUT_FORMAT_TEXTS = {INPUT_FORMAT_ROWS, std::size(INPUT_FORMAT_ROWS), INPUT_SREC};

const EnumText* FindEnumText(const EnumTexts& texts, const char* text) {
  if (text == nullptr) return nullptr;
  for (std::size_t k = 0; k < texts.count; ++k) {
    const EnumText& row = texts.rows[k];
    if (row.word != nullptr && MatchesWord(text, row.word)) return &row;
    // The null test must come first: the input format rows have no digit, and strcmp may not be
    // given null.
    if (row.digit != nullptr && std::strcmp(text, row.digit) == 0) return &row;
  }
  return nullptr;
}

const EnumText& EnumTextOf(const EnumTexts& texts, std::uint8_t value) {
  // Starting at the first row keeps the result valid when no row holds the fallback value; the
  // table must therefore have at least one row.
  const EnumText* fallback = texts.rows;
  for (std::size_t k = 0; k < texts.count; ++k) {
    if (texts.rows[k].value == value) return texts.rows[k];
    // Only remembered here, since a later row may still hold value itself.
    if (texts.rows[k].value == texts.fallback) fallback = &texts.rows[k];
  }
  return *fallback;
}

const char* InputFormatWord(std::uint8_t format) {
  return ReadFormatText(format).word;
}

const char* InputFormatName(std::uint8_t format) {
  return ReadFormatText(format).reportName;
}
