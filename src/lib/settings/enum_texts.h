// The words of each enumeration of a check's settings, in one table each: the words that its
// option accepts, the lines that the usage text lists, and the names that the outputs print.
#pragma once

#include <cstddef>
#include <cstdint>

struct EnumText {
  std::uint8_t value;
  const char* word;          // accepted in any case of its letters; null for a digit alone
  const char* digit;         // accepted as it is; null for a word alone
  const char* usageWord;     // written in the usage text after "DIGIT or "; null for none
  const char* usageMeaning;  // written in the usage text after " - "; null: not listed
  const char* reportName;    // the report's name of the value
};

struct EnumTexts {
  const EnumText* rows;
  std::size_t count;
  std::uint8_t fallback;  // the value whose row a value outside the table is printed as
};

// -t: the flash type.
extern const EnumTexts FLASH_TYPE_TEXTS;
// -ea: the ECC algorithm.
extern const EnumTexts ECC_TEXTS;
// -as: the address sequence (digits only).
extern const EnumTexts SEQUENCE_TEXTS;
// -i and the flags of the extensions: true or false. The usage meanings are those of -i, the
// one flag that the usage text lists.
extern const EnumTexts BOOL_TEXTS;
// -bi: the bank (digits only).
extern const EnumTexts BANK_TEXTS;
// --input-format: the format of the input file (words only). The report name is the name of
// the format for people.
extern const EnumTexts INPUT_FORMAT_TEXTS;

// The row whose word (any case) or digit (exactly) text is; null for none, and for null.
const EnumText* FindEnumText(const EnumTexts& texts, const char* text);

// The row of value; the fallback's row for a value outside the table.
const EnumText& EnumTextOf(const EnumTexts& texts, std::uint8_t value);

// The word of an input format that was read in the outputs: "srec", "ihex", "elf", "binary".
// A format still auto (no file read) is the default, S-record.
const char* InputFormatWord(std::uint8_t format);

// The name of an input format that was read, for people: "S-record", "Intel HEX", "ELF",
// "binary"; auto as InputFormatWord gives it.
const char* InputFormatName(std::uint8_t format);
