// The readers of option values: ParseHex, the word and digit matching of each validator, the
// MCR value and the array size it selects, and the message of each refusal.
#include "lib/settings/check_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/base/values.h"
#include "lib/flash/flash_image.h"
#include "support/test_check.h"

namespace {

// ParseHex never refuses a text. It takes the unbroken run of hex digits at the very end, at most
// eight of them, and gives 0 when that run is empty. So "0x370" stops at the x and gives 0x370,
// while "370 " ends in a space and gives 0.
TEST(ParseHex, ReadsTheTrailingDigitRun) {
  struct sRow {
    std::string text;
    std::uint32_t value;
  };
  const std::vector<sRow> rows = {
      {"0x370", 0x370},
      {"370", 0x370},
      {"0XfF", 0xFF},
      {"FFFFFFFF", 0xFFFFFFFF},
      {"0x100000370", 0x370},  // nine digits: only the last eight count
      {"", 0},
      {"0x", 0},
      {"xyz", 0},
      {"12345678 9", 9},
      {"370 ", 0},
      {"-5", 5},
      {"abcdef", 0xABCDEF},
      {"g1", 1},  // g is no digit
      {"0", 0},
      // Twelve characters and more: the digit run of the whole text.
      {"0000000000370", 0x370},
      {std::string(40, '#') + "ff", 0xFF},
      {"0x123456789abcdef0123", 0xCDEF0123},
      {std::string(64, '0') + "1", 1},
  };
  for (const sRow& row : rows) {
    EXPECT_EQ(ParseHex(row.text.c_str()), row.value) << '"' << row.text << '"';
  }
}

// The strict reader must account for the whole text. It limits the number of digits, not the
// value, so "00000001" is 1 but "000000001" is refused.
TEST(ParseStrictHex, OneToEightDigitsAfterAnOptionalPrefixAndNothingElse) {
  struct sRow {
    std::string text;
    bool valid;
    std::uint32_t value;
  };
  // The last row splits its literal because "\034" would be read as a single octal escape. The
  // length 5 keeps the NUL and the 34 inside the std::string, while a reader of c_str() sees only
  // "12".
  const std::vector<sRow> rows = {
      {"0", true, 0},
      {"0x44000", true, 0x44000},
      {"0X44000", true, 0x44000},
      {"44000", true, 0x44000},
      {"aBcDeF", true, 0xABCDEF},
      {"FFFFFFFF", true, 0xFFFFFFFF},
      {"0xffffffff", true, 0xFFFFFFFF},
      {"00000001", true, 1},
      {"0x00000001", true, 1},
      {"", false, 0},
      {"0x", false, 0},
      {"0X", false, 0},
      {"x1", false, 0},
      {"0x0x1", false, 0},
      {"000000001", false, 0},  // nine digits, however small the value
      {"0x100044000", false, 0},
      {"0x4400O", false, 0},  // the letter O
      {"44000h", false, 0},
      {"0x44000,", false, 0},
      {"-1", false, 0},
      {"+1", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"g", false, 0},
      {std::string("12\0"
                   "34",
                   5),
       true, 0x12},  // the text ends at its NUL, as an argument does
  };
  for (const sRow& row : rows) {
    // No row expects this marker as its value, so finding it afterwards proves that a refused text
    // left the output unwritten.
    std::uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(ParseStrictHex(row.text.c_str(), &value), row.valid) << '"' << row.text << '"';
    EXPECT_EQ(value, row.valid ? row.value : 0xDEADBEEF) << '"' << row.text << '"';
  }
  // A null text is refused like a malformed one and also leaves the output as it was.
  std::uint32_t value = 7;
  EXPECT_FALSE(ParseStrictHex(nullptr, &value));
  EXPECT_EQ(value, 7u);
}

TEST(MatchesWord, WholeTextIgnoringCaseOfAsciiLettersOnly) {
  struct sRow {
    const char* text;
    const char* word;
    bool matches;
  };
  // The last rows pair characters whose codes differ only in bit 0x20, as upper and lower case
  // letters do: '[' is 0x5B and '{' is 0x7B. Folding case by that bit alone, without checking for
  // A to Z, would wrongly match them.
  const std::vector<sRow> rows = {
      {"cf", "cf", true},      {"CF", "cf", true},
      {"Cf", "cf", true},      {"cF", "cf", true},
      {"327", "327", true},    {"cf ", "cf", false},
      {" cf", "cf", false},    {"c", "cf", false},
      {"cff", "cf", false},    {"", "cf", false},
      {"dfo", "df", false},    {"df", "dfo", false},
      {"[", "{", false},       {"@", "`", false},
      {"\xC9", "\xE9", false}, {"tru\xC5", "tru\xE5", false},
  };
  for (const sRow& row : rows) {
    EXPECT_EQ(MatchesWord(row.text, row.word), row.matches)
        << '"' << row.text << "\" vs \"" << row.word << '"';
  }
}

// One accepted or refused text of a validator. A null text is an absent option.
struct sValueRow {
  const char* text;
  bool accepted;
  // Compared only for accepted rows; refused rows carry a 0 that nothing reads.
  std::uint8_t value;
};

// Runs the validator with its text set; accepted texts must give the value, refused ones the
// message.
void CheckRows(const std::vector<sValueRow>& rows, Status (*validate)(const char*, sCheckSettings*),
               std::uint8_t sCheckSettings::*setting, const std::string& missing,
               const std::string& invalid, const sCheckSettings& start = sCheckSettings{}) {
  for (const sValueRow& row : rows) {
    // The test for null comes first because building a std::string from a null pointer is
    // undefined.
    SCOPED_TRACE(row.text != nullptr ? std::string("\"") + row.text + '"' : "absent");
    // Each row starts from a fresh copy, so nothing stored by one row reaches the next. The start
    // settings carry what a validator depends on besides its text, such as the interleave flag for
    // the bank index.
    sCheckSettings check = start;
    check.*setting = 0xAA;  // so that a stored 0 shows
    const Status status = validate(row.text, &check);
    // A mismatch ends CheckRows here, before the branches below read an error that an accepted
    // status does not have.
    ASSERT_EQ(status.ok(), row.accepted);
    if (row.accepted) {
      EXPECT_EQ(check.*setting, row.value);
    } else {
      EXPECT_EQ(status.error().form, Error::Form::WITH_HINT);
      // Only a null text counts as missing. An empty text was given, so it gets the message for
      // invalid input.
      EXPECT_EQ(status.error().text, row.text == nullptr ? missing : invalid);
    }
  }
}

// Each type has a word and a one-digit form, and both are matched as text rather than as numbers.
// That is why "00" and "+1" are refused although they would read as 0 and 1.
TEST(Validators, FlashType) {
  CheckRows({{"cf", true, FLASH_CF},
             {"CF", true, FLASH_CF},
             {"Cf", true, FLASH_CF},
             {"0", true, FLASH_CF},
             {"df", true, FLASH_DF},
             {"dF", true, FLASH_DF},
             {"1", true, FLASH_DF},
             {"dfo", true, FLASH_DFO},
             {"DFO", true, FLASH_DFO},
             {"2", true, FLASH_DFO},
             {nullptr, false, 0},
             {"", false, 0},
             {"00", false, 0},
             {"3", false, 0},
             {"cf ", false, 0},
             {" 1", false, 0},
             {"+1", false, 0},
             {"c", false, 0},
             {"C Flash", false, 0}},
            ValidateFlashType, &sCheckSettings::flashType, "Missing Flash type argument.",
            "Invalid input of Flash type.");
}

TEST(Validators, Interleave) {
  // This option may be absent and then stores 0. The message for a missing value is left empty
  // because the null row is accepted and never compares it.
  CheckRows({{nullptr, true, 0},
             {"true", true, 1},
             {"TRUE", true, 1},
             {"tRuE", true, 1},
             {"1", true, 1},
             {"false", true, 0},
             {"False", true, 0},
             {"0", true, 0},
             {"yes", false, 0},
             {"", false, 0},
             {"01", false, 0},
             {"2", false, 0},
             {"truee", false, 0}},
            ValidateInterleave, &sCheckSettings::interleaved, "",
            "Invalid input of Interleave flag.");
}

// Whether the index may be absent depends on the interleave flag already in the settings, so the
// flag has to be stored before this validator runs.
TEST(Validators, BankIndex) {
  const std::vector<sValueRow> digits = {{"0", true, 0},   {"1", true, 1}, {"2", false, 0},
                                         {"01", false, 0}, {"", false, 0}, {"one", false, 0},
                                         {"0x1", false, 0}};
  sCheckSettings interleaved{};
  interleaved.interleaved = 1;
  std::vector<sValueRow> withoutInterleave = digits;
  // Without interleave an absent index is accepted and stored as 0.
  withoutInterleave.push_back({nullptr, true, 0});
  std::vector<sValueRow> withInterleave = digits;
  // With interleave the bank has to be named, so the same null text is now refused as missing.
  withInterleave.push_back({nullptr, false, 0});
  const std::string missing = "Missing Bank index argument.";
  const std::string invalid = "Invalid input of Bank index.";
  CheckRows(withoutInterleave, ValidateBankIndex, &sCheckSettings::bankIndex, missing, invalid);
  CheckRows(withInterleave, ValidateBankIndex, &sCheckSettings::bankIndex, missing, invalid,
            interleaved);
}

TEST(Validators, EccAlgorithm) {
  // "327" is a word here and its digit form is 2. "0327" is refused because the texts are
  // compared, not their values.
  CheckRows({{"hm", true, ECC_HM},
             {"HM", true, ECC_HM},
             {"0", true, ECC_HM},
             {"hs", true, ECC_HS},
             {"Hs", true, ECC_HS},
             {"1", true, ECC_HS},
             {"327", true, ECC_327},
             {"2", true, ECC_327},
             {nullptr, false, 0},
             {"3", false, 0},
             {"32+7", false, 0},
             {"0327", false, 0},
             {"hamming", false, 0}},
            ValidateEccAlgorithm, &sCheckSettings::eccAlgorithm, "Missing ECC algorithm argument.",
            "Invalid input of ECC algorithm.");
}

TEST(Validators, AddressSequence) {
  // The text "0" is left out of these shared rows because its outcome depends on the flash type;
  // it is checked separately inside the loop.
  const std::vector<sValueRow> common = {
      {"1", true, SEQ_SEQUENTIAL}, {nullptr, false, 0},      {"2", false, 0}, {"00", false, 0},
      {"sequential", false, 0},    {"proprietary", false, 0}};
  for (const std::uint8_t flashType : {FLASH_CF, FLASH_DF, FLASH_DFO}) {
    SCOPED_TRACE("flash type " + std::to_string(flashType));
    sCheckSettings start{};
    start.flashType = flashType;
    std::vector<sValueRow> rows = common;
    CheckRows(rows, ValidateAddressSequence, &sCheckSettings::addressSequence,
              "Missing Address sequence argument.", "Invalid input of Address sequence.", start);
    // The proprietary sequence does not exist for Optimized D Flash.
    sCheckSettings check = start;
    check.addressSequence = 0xAA;
    const Status status = ValidateAddressSequence("0", &check);
    if (flashType == FLASH_DFO) {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().text,
                "Not support Proprietary address sequence for calculating MISR for DFO.");
      // CheckRows does not look at the setting after a refusal, so this is where the test shows
      // that a refused sequence stores nothing.
      EXPECT_EQ(check.addressSequence, 0xAA);
    } else {
      ASSERT_TRUE(status.ok());
      EXPECT_EQ(check.addressSequence, SEQ_PROPRIETARY);
    }
  }
}

TEST(Validators, BlockSelectsTakeAnyMaskAndLeaveAbsentOnesZero) {
  struct sRow {
    const char* low;
    const char* mid;
    const char* high;
    std::uint32_t lowSelect;
    std::uint32_t midSelect;
    std::uint32_t highSelect;
  };
  // One given mask is enough. Texts are read by their trailing digits, so "xyz" counts as given
  // and yields 0 instead of a refusal.
  const std::vector<sRow> rows = {
      {"3", nullptr, nullptr, 3, 0, 0},     {nullptr, "0x2", nullptr, 0, 2, 0},
      {nullptr, nullptr, "0", 0, 0, 0},     {"xyz", "FF", "0xFFFFFFFF", 0, 0xFF, 0xFFFFFFFF},
      {"0x1", "0X10", "ab", 1, 0x10, 0xAB},
  };
  for (const sRow& row : rows) {
    testCheck = sCheck{};
    // The masks have to start at zero: an absent option is expected to end as 0, whether the
    // validator stores that or leaves the field alone.
    testCheck.settings.lowSelect = testCheck.settings.midSelect = testCheck.settings.highSelect = 0;
    ASSERT_TRUE(ValidateBlockSelects(row.low, row.mid, row.high, &testCheck.settings).ok());
    EXPECT_EQ(testCheck.settings.lowSelect, row.lowSelect);
    EXPECT_EQ(testCheck.settings.midSelect, row.midSelect);
    EXPECT_EQ(testCheck.settings.highSelect, row.highSelect);
  }
  // The refusal rests on all three options being absent, not on the masks being zero: the row with
  // only a high mask of "0" above is accepted.
  const Status none = ValidateBlockSelects(nullptr, nullptr, nullptr, &testCheck.settings);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text, "Missing block select flags.");
}

TEST(ArraySizeForSizeField, Table) {
  // The index is the three-bit SIZE field. The sizes do not simply rise with it: field 6 gives
  // 0x10000, the smallest, and field 7 gives 0, which ReadMcrValue refuses.
  const std::uint32_t sizes[8] = {0x20000,  0x40000,  0x80000, 0x100000,
                                  0x180000, 0x200000, 0x10000, 0};
  for (unsigned field = 0; field < 8; ++field) {
    EXPECT_EQ(ArraySizeForSizeField(field), sizes[field]) << "SIZE field " << field;
  }
}

TEST(ReadMcrValue, SetsTheValueTheSizeAndAnErasedImage) {
  struct sRow {
    const char* text;
    std::uint16_t mcrValue;
    std::uint32_t arraySize;
  };
  // The size comes from bits 8 to 10 of the value, and the other bits do not affect it. For
  // 0xF300, 0xF3 & 7 is 3, which gives 0x100000, the same as for 0x370; for 0xFEFF, 0xFE & 7 is 6,
  // which gives 0x10000.
  const std::vector<sRow> rows = {
      {"0x370", 0x370, 0x100000}, {"220", 0x220, 0x80000},    {"0x660", 0x660, 0x10000},
      {"0x1", 0x1, 0x20000},      {"F300", 0xF300, 0x100000}, {"0x0100", 0x100, 0x40000},
      {"0x460", 0x460, 0x180000}, {"0x5FF", 0x5FF, 0x200000}, {"0xFEFF", 0xFEFF, 0x10000},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.text);
    testCheck = sCheck{};
    ASSERT_TRUE(ReadMcrValue(row.text, &testCheck.settings).ok());
    EXPECT_EQ(testCheck.settings.mcrValue, row.mcrValue);
    EXPECT_EQ(testCheck.settings.arraySize, row.arraySize);
    // The image is created from the size just read, not from the row's expected size, so the two
    // steps are tested together.
    CreateTestImage(testCheck.settings.arraySize);
    ASSERT_NE(testImage, nullptr);
    std::uint32_t erased = 0;
    // Counting the erased bytes gives one comparison per image, where a check of each byte could
    // report up to 0x200000 failures.
    for (std::uint32_t k = 0; k < row.arraySize; ++k) erased += testImage[k] == 0xFF ? 1 : 0;
    EXPECT_EQ(erased, row.arraySize);
    // Every row creates an image of its own, so this one is released before the next row starts.
    testImages.Release();
  }
  struct sRefusal {
    const char* text;
    const char* message;
  };
  // 0x700 and 0xFFFF both have SIZE field 7, which has no array size. 0x10300 would have the valid
  // field 3 if cut to 16 bits, so its refusal shows that the full value is checked rather than
  // truncated.
  const std::vector<sRefusal> refusals = {
      {nullptr, "Missing MCR value argument."},
      {"0x700", "Invalid input of MCRValue at SIZE bits."},
      {"0xFFFF", "Invalid input of MCRValue at SIZE bits."},
      {"0x10000", "Invalid input of MCR value: not 16 bit unsigned integer."},
      {"0x10300", "Invalid input of MCR value: not 16 bit unsigned integer."},
  };
  for (const sRefusal& refusal : refusals) {
    SCOPED_TRACE(refusal.text != nullptr ? refusal.text : "absent");
    testCheck = sCheck{};
    const Status status = ReadMcrValue(refusal.text, &testCheck.settings);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().text, refusal.message);
  }
}

}  // namespace
