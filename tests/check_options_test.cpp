// One check's options read as a checks-file line gives them, and the option table they are
// read by.
#include "lib/settings/check_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "lib/settings/check_settings.h"

namespace {

// Parses whole lines and compares each setting that comes out, including the derived ones: the
// array size follows from the MCR value (0x570 gives 0x200000, 0x220 gives 0x80000, 0x660 gives
// 0x10000), and the effective base can differ from the base given.
TEST(ParseCheckOptions, GivesTheSettingsOfAWellFormedLine) {
  struct sRow {
    const char* text;
    std::uint8_t flashType;
    std::uint16_t mcrValue;
    std::uint32_t arraySize;
    std::uint8_t interleaved;
    std::uint8_t bankIndex;
    std::uint8_t ecc;
    std::uint8_t sequence;
    // Selects as they must come out. A select the line leaves out is expected as 0, so the second
    // row, with only -lo, has mid and high 0.
    std::uint32_t low, mid, high;
    std::uint32_t base, effectiveBase;
    const char* insertAddress;
    const char* insertSymbol;
  };
  // Between them the rows use short and long names, upper and lower case values, hexadecimal with
  // 0x, 0X or no prefix, and a leading tab, doubled blanks and a trailing blank between the words.
  // The second row also moves its base: 0x180000 becomes an effective base of 0x280000, while the
  // other two keep theirs.
  const std::vector<sRow> rows = {
      {"-t cf -m 0x570 -i 1 -bi 1 -ba 0 -ea hs -as 0 -lo ff -mi 3 -hi fff", FLASH_CF, 0x570,
       0x200000, 1, 1, ECC_HS, SEQ_PROPRIETARY, 0xFF, 3, 0xFFF, 0, 0, "", ""},
      {"\t-t DFO  -m 0X220 -ba 180000 -ea 327 -as 1 -lo 3f --insert-address 0x803F00 ", FLASH_DFO,
       0x220, 0x80000, 0, 0, ECC_327, SEQ_SEQUENTIAL, 0x3F, 0, 0, 0x180000, 0x280000, "0x803F00",
       ""},
      {"--flash-type df --mcr-value 660 --interleaved false --bank-index 0 --ecc-algorithm hm "
       "--address-sequence 1 --high-block-select 1 --base-address 0x800000 --insert-symbol slot",
       FLASH_DF, 0x660, 0x10000, 0, 0, ECC_HM, SEQ_SEQUENTIAL, 0, 0, 1, 0x800000, 0x800000, "",
       "slot"},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.text);
    const Result<CheckOptions> options = ParseCheckOptions(row.text);
    // The assertion must come before the first use of options->, which needs a parsed value. It
    // leaves the whole test, so later rows do not run after a refusal.
    ASSERT_TRUE(options.ok()) << options.error().text;
    const sCheckSettings& s = options->settings;
    EXPECT_EQ(s.flashType, row.flashType);
    EXPECT_EQ(s.mcrValue, row.mcrValue);
    EXPECT_EQ(s.arraySize, row.arraySize);
    EXPECT_EQ(s.interleaved, row.interleaved);
    EXPECT_EQ(s.bankIndex, row.bankIndex);
    EXPECT_EQ(s.eccAlgorithm, row.ecc);
    EXPECT_EQ(s.addressSequence, row.sequence);
    EXPECT_EQ(s.lowSelect, row.low);
    EXPECT_EQ(s.midSelect, row.mid);
    EXPECT_EQ(s.highSelect, row.high);
    // For these rows the selects as given and the selects in use are the same numbers, so both
    // sets are held against one column.
    EXPECT_EQ(s.lowSelectGiven, row.low);
    EXPECT_EQ(s.midSelectGiven, row.mid);
    EXPECT_EQ(s.highSelectGiven, row.high);
    EXPECT_EQ(s.baseAddress, row.base);
    EXPECT_EQ(s.effectiveBase, row.effectiveBase);
    // Parsing leaves the slot unset even where the line names one, as the second and third rows
    // do: the insert address and symbol are handed on as text beside the settings.
    EXPECT_EQ(s.hasSlot, 0);
    EXPECT_EQ(options->insertAddress, row.insertAddress);
    EXPECT_EQ(options->insertSymbol, row.insertSymbol);
  }
}

// Each text must be refused with exactly its message. Word errors (unknown, run-wide, valueless or
// repeated options) come first in the table, then errors of the values themselves.
TEST(ParseCheckOptions, RefusesWithTheMessageOfTheCommandLine) {
  // Complete and accepted by itself, which is checked after the loop. A row that only appends or
  // prepends words to it can therefore be refused for those words alone.
  const std::string valid = "-t cf -m 370 -ea hs -as 0 -lo 1 -ba 0";
  struct sRow {
    // Owns its characters, unlike the text of the other tables: many rows are built by joining
    // strings at run time, and a plain pointer into such a temporary would dangle once the table
    // is built.
    std::string text;
    const char* message;
  };
  // Some rows hold two faults to pin which is reported: "-i yes -t x" names the interleave flag,
  // and "-as 2 -lo x" the address sequence. The MCR value 10370 is too wide only because it is
  // read as hexadecimal: 0x10370 is 66416, above 65535, whereas decimal 10370 would fit.
  const std::vector<sRow> rows = {
      {"", "Missing Flash type argument."},
      {"-m 0x000F1A3C -t 1 -ba 0x08000000 -lo 0xFFF",
       "Invalid input of MCR value: not 16 bit unsigned integer."},
      {"-m 0x0370 -t 1 -ba 0x08000000 -lo 0xFFF", "Missing ECC algorithm argument."},
      {valid + " -x 1", "Unexpected argument: -x."},
      {valid + " -T cf", "Unexpected argument: -T."},
      {valid + " --expect words.txt", "Unexpected argument: --expect."},
      {valid + " --explain 1,2", "Unexpected argument: --explain."},
      {valid + " --version 1", "Unexpected argument: --version."},
      {valid + " -s in.sx",
       "Option -s is for the whole run, on the command line, not for a check."},
      {valid + " --c-symbol sig",
       "Option --c-symbol is for the whole run, on the command line, not for a check."},
      {valid + " -h 1", "Option -h is for the whole run, on the command line, not for a check."},
      {valid + " --quiet 1",
       "Option --quiet is for the whole run, on the command line, not for a check."},
      {valid + " -mi", "Missing value of option -mi."},
      {valid + " --mcr-value 370", "Duplicate option: --mcr-value, given before as -m."},
      {"-lo 1 " + valid, "Duplicate option: -lo, given before as -lo."},
      // The values in their fixed order: the first invalid one decides.
      {"-t cf -m 370 -ea hs -as 0 -lo 1", "Missing base address."},
      {"-t cf -m 370 -ea hs -as 0 -ba 0", "Missing block select flags."},
      {"-t cf -m 0x370h -ea x -as 0 -lo 1 -ba 0",
       "Invalid input of MCR value: not one to eight hexadecimal digits, with or without 0x."},
      {"-t cf -m 370 -ea hs -as 0 -lo 1 -mi 0x -ba 0",
       "Invalid input of mid block select: not one to eight hexadecimal digits, with or without "
       "0x."},
      {"-t cf -m 370 -ea hs -as 0 -lo 1 -hi 123456789 -ba 0",
       "Invalid input of high block select: not one to eight hexadecimal digits, with or without "
       "0x."},
      {"-t cf -m 370 -ea hs -as 0 -lo -1 -ba 0",
       "Invalid input of low block select: not one to eight hexadecimal digits, with or without "
       "0x."},
      {"-t cf -m 370 -ea hs -as 0 -lo 1 -ba 0x4_0000",
       "Invalid input of base address: not one to eight hexadecimal digits, with or without 0x."},
      {"-t cf -m 370 -ea hs -as 2 -lo x -ba 0", "Invalid input of Address sequence."},
      {"-t dfo -m 370 -ea hs -as 0 -lo 1 -ba 0",
       "Not support Proprietary address sequence for calculating MISR for DFO."},
      {"-i yes -t x", "Invalid input of Interleave flag."},
      {"-i 1 -t cf -m 370 -ea hs -as 0 -lo 1 -ba 0", "Missing Bank index argument."},
      {"-t cf -m 10370 -ea hs -as 0 -lo 1 -ba 0",
       "Invalid input of MCR value: not 16 bit unsigned integer."},
      {"-t cf -m 770 -ea hs -as 0 -lo 1 -ba 0", "Invalid input of MCRValue at SIZE bits."},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.text);
    const Result<CheckOptions> options = ParseCheckOptions(row.text.c_str());
    ASSERT_FALSE(options.ok());
    // Every refusal here carries the same error form, whichever stage found the fault.
    EXPECT_EQ(options.error().form, Error::Form::WITH_HINT);
    EXPECT_EQ(options.error().text, row.message);
  }
  EXPECT_TRUE(ParseCheckOptions(valid.c_str()).ok());
  // A null line is treated as an empty one: it gives the same message as the first row of the
  // table.
  const Result<CheckOptions> none = ParseCheckOptions(nullptr);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text, "Missing Flash type argument.");
}

TEST(OptionTable, EachNameFindsItsOptionAndALineTakesTheChecksOnly) {
  // Short and long names share one set, so a short name that equals another option's long name is
  // caught as well.
  std::set<std::string> names;
  // The OptionTexts members claimed so far. Pointers to members can be compared for equality but
  // have no order, so a std::set cannot hold them. As no member may appear twice, the size check
  // after the loops proves that each member has its option; a member added without one makes the
  // counts differ.
  std::vector<const char * OptionTexts::*> texts;
  for (std::size_t k = 0; k < OPTION_COUNT; ++k) {
    // A reference, not a copy: the lookups below are compared by the address of the table's own
    // entry.
    const OptionSpec& option = OPTIONS[k];
    SCOPED_TRACE(option.longName);
    for (const char* name : {option.shortName, option.longName}) {
      if (name == nullptr) continue;
      EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
      EXPECT_EQ(FindOption(name), &option);
    }
    EXPECT_STREQ(OptionName(option),
                 option.shortName != nullptr ? option.shortName : option.longName);
    // An option without a member to store its text in has nothing to read back, so the remaining
    // checks do not apply to it.
    if (option.text == nullptr) continue;
    for (const char* OptionTexts::*earlier : texts) EXPECT_NE(earlier, option.text);
    texts.push_back(option.text);
    EXPECT_EQ(OptionOf(option.text), &option);
    // Cleared anew for each option, so a "v" found below can only come from this one call.
    OptionTexts read{};
    const Status status = ReadCheckWords({option.longName, "v"}, &read);
    // Only options of check scope may stand on a checks-file line. The value "v" is accepted for
    // each of them, since this step only stores words and leaves judging them to later validation.
    EXPECT_EQ(status.ok(), option.scope == OptionScope::CHECK);
    if (status.ok()) {
      EXPECT_STREQ(read.*(option.text), "v");
    }
  }
  // The usage text lists the options with a line, each at a place of its own from 1 on.
  std::vector<unsigned> ranks;
  for (std::size_t k = 0; k < OPTION_COUNT; ++k) {
    // Rank 0 marks an option without a usage line, so rank and text must be present or absent
    // together.
    EXPECT_EQ(OPTIONS[k].usageRank != 0, OPTIONS[k].usage != nullptr) << OPTIONS[k].longName;
    if (OPTIONS[k].usageRank != 0) ranks.push_back(OPTIONS[k].usageRank);
  }
  std::sort(ranks.begin(), ranks.end());
  // After sorting, the ranks must read 1, 2, 3 and so on. A repeated or skipped rank shows up
  // here: 1, 2, 2, 4 fails at k = 2, where 3 is expected.
  for (std::size_t k = 0; k < ranks.size(); ++k) EXPECT_EQ(ranks[k], k + 1);
  // Every option text is set by exactly one option.
  EXPECT_EQ(texts.size(), sizeof(OptionTexts) / sizeof(const char*));
  EXPECT_EQ(FindOption("--base-addr"), nullptr);  // the usage text's spelling is no name
  EXPECT_EQ(FindOption(""), nullptr);
}

// Looks up every row of every table by value, digit and word, then tries texts and values that no
// table holds.
TEST(EnumTexts, EachValueHasOneRowAndItsWordsFindIt) {
  for (const EnumTexts* table : {&FLASH_TYPE_TEXTS, &ECC_TEXTS, &SEQUENCE_TEXTS, &BOOL_TEXTS,
                                 &BANK_TEXTS, &INPUT_FORMAT_TEXTS}) {
    for (std::size_t k = 0; k < table->count; ++k) {
      const EnumText& row = table->rows[k];
      SCOPED_TRACE(row.digit != nullptr ? row.digit : row.word);
      // Compared by address: if two rows had the same value, the lookup could return only one of
      // them and the other would fail here.
      EXPECT_EQ(&EnumTextOf(*table, row.value), &row);
      if (row.digit != nullptr) {
        EXPECT_EQ(FindEnumText(*table, row.digit), &row);
      }
      if (row.word == nullptr) continue;
      EXPECT_EQ(FindEnumText(*table, row.word), &row);
      std::string upper = row.word;
      // Upper-cases ASCII letters only, 'a' (97) becoming 'A' (65), and leaves other characters
      // alone, to show that words are matched without regard to case.
      for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
      EXPECT_EQ(FindEnumText(*table, upper.c_str()), &row);
    }
    EXPECT_EQ(FindEnumText(*table, nullptr), nullptr);
    EXPECT_EQ(FindEnumText(*table, ""), nullptr);
    EXPECT_EQ(FindEnumText(*table, "9"), nullptr);
  }
  // A value outside a table is printed as the outputs always printed it.
  struct sFallback {
    const EnumTexts* table;
    std::uint8_t value;
  };
  // The row each table falls back to. It is not tied to a position, so it is named by its value.
  for (const sFallback& row : std::vector<sFallback>{{&FLASH_TYPE_TEXTS, FLASH_DFO},
                                                     {&ECC_TEXTS, ECC_327},
                                                     {&SEQUENCE_TEXTS, SEQ_SEQUENTIAL},
                                                     {&BOOL_TEXTS, 0},
                                                     {&BANK_TEXTS, 0},
                                                     {&INPUT_FORMAT_TEXTS, INPUT_SREC}}) {
    // 200 is in none of the tables. The failure text takes the report name of the second row, so
    // each table listed needs at least two rows.
    EXPECT_EQ(EnumTextOf(*row.table, 200).value, row.value) << row.table->rows[1].reportName;
  }
  EXPECT_STREQ(EnumTextOf(FLASH_TYPE_TEXTS, FLASH_DF).reportName, "D Flash");
  EXPECT_STREQ(EnumTextOf(ECC_TEXTS, ECC_HM).reportName, "Hamming code");
  EXPECT_STREQ(EnumTextOf(SEQUENCE_TEXTS, SEQ_PROPRIETARY).reportName, "Proprietary sequence");
}

// Both flags are off when absent, yet an empty text is refused, so null and "" are not
// interchangeable. Digits must match whole: "01" is refused although "1" and "0" are accepted.
TEST(RunFlags, RequireDataAndQuietReadTheSameWords) {
  struct sRow {
    const char* text;
    bool accepted;
    std::uint8_t value;
  };
  const std::vector<sRow> rows = {{nullptr, true, 0}, {"true", true, 1},  {"TRUE", true, 1},
                                  {"1", true, 1},     {"False", true, 0}, {"0", true, 0},
                                  {"yes", false, 0},  {"", false, 0},     {"01", false, 0}};
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.text != nullptr ? row.text : "absent");
    const Result<std::uint8_t> require = ValidateRequireData(row.text);
    const Result<std::uint8_t> quiet = ValidateQuiet(row.text);
    // Checked before the branch, because the accepted side dereferences both results and the other
    // side reads their errors.
    ASSERT_EQ(require.ok(), row.accepted);
    ASSERT_EQ(quiet.ok(), row.accepted);
    if (row.accepted) {
      EXPECT_EQ(*require, row.value);
      EXPECT_EQ(*quiet, row.value);
    } else {
      EXPECT_EQ(require.error().text, "Invalid input of Require data flag.");
      EXPECT_EQ(quiet.error().text, "Invalid input of Quiet flag.");
    }
  }
}

}  // namespace

namespace {

// The address belongs to the binary format alone: required there, refused with any other format or
// with none. Even "0" counts as given, since absence is a null pointer and not a zero value.
TEST(InputFormat, WordsAndTheBinaryAddress) {
  struct sRow {
    const char* format;
    const char* address;
    const char* message;  // null: accepted
    std::uint8_t value;
    std::uint32_t binaryAddress;
  };
  // The value column is compared only for accepted rows; the refused ones carry 0 as filler.
  const std::vector<sRow> rows = {
      {nullptr, nullptr, nullptr, INPUT_AUTO, 7},
      {"AUTO", nullptr, nullptr, INPUT_AUTO, 7},
      {"srec", nullptr, nullptr, INPUT_SREC, 7},
      {"IHex", nullptr, nullptr, INPUT_IHEX, 7},
      {"elf", nullptr, nullptr, INPUT_ELF, 7},
      {"binary", "0x8000", nullptr, INPUT_BINARY, 0x8000},
      {"1", nullptr, "Invalid input of Input format.", 0, 7},
      {"hex", nullptr, "Invalid input of Input format.", 0, 7},
      {"binary", nullptr, "Missing binary address argument.", 0, 7},
      {"binary", "8000h", "Invalid input of binary address.", 0, 7},
      {"elf", "0", "Invalid input of binary address: it is only for --input-format binary.", 0, 7},
      {nullptr, "0", "Invalid input of binary address: it is only for --input-format binary.", 0,
       7},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(std::string(row.format != nullptr ? row.format : "absent") + " " +
                 (row.address != nullptr ? row.address : "absent"));
    std::uint8_t format = 0xAA;
    // A marker that no row passes as an address. It must survive every refusal and every format
    // but binary, so only the row with "0x8000" expects something other than 7.
    std::uint32_t address = 7;
    const Status status = ValidateInputFormat(row.format, row.address, &format, &address);
    ASSERT_EQ(status.ok(), row.message == nullptr);
    if (status.ok()) {
      EXPECT_EQ(format, row.value);
    } else {
      EXPECT_EQ(status.error().text, row.message);
    }
    // Outside the branch on purpose: a refused call must leave the caller's address untouched too.
    EXPECT_EQ(address, row.binaryAddress);
  }
}

// INPUT_AUTO and the out-of-range 9 are both named as S-record, so the outputs have a name for any
// of these values.
TEST(InputFormat, TheOutputsNameTheFormatRead) {
  struct sRow {
    std::uint8_t format;
    const char* word;
    const char* name;
  };
  for (const sRow& row : std::vector<sRow>{{INPUT_AUTO, "srec", "S-record"},
                                           {INPUT_SREC, "srec", "S-record"},
                                           {INPUT_IHEX, "ihex", "Intel HEX"},
                                           {INPUT_ELF, "elf", "ELF"},
                                           {INPUT_BINARY, "binary", "binary"},
                                           {9, "srec", "S-record"}}) {
    EXPECT_STREQ(InputFormatWord(row.format), row.word);
    EXPECT_STREQ(InputFormatName(row.format), row.name);
  }
}

}  // namespace
