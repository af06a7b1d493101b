// Several checks in one run: the checks file, its errors with their lines, the report, the
// JSON record, the map, the C file of mixed record types and the patched file of several
// slots, each check's words against a single run of the same options.
#include "app/checks_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/patch_check.h"
#include "support/process.h"

namespace {

// A run of the tool with its standard output in LF line ends, as the rows below spell it, on
// every platform (the exe on Windows writes CR LF).
sProcessResult RunTool(const std::vector<std::string>& args, const std::string& workDir) {
  sProcessResult result = RunTolvane(args, workDir);
  // Only standard output is normalized. Files that the tool writes keep the line ends of the
  // platform, so the tests pass them through LfText or compare them with PlatformText.
  result.out = LfText(result.out);
  return result;
}

// Ends the message of runs refused for their options or their checks. Failures over files or data,
// such as a checks file that cannot be opened, come without it.
constexpr const char* HINT = "Run TOLVANE without argument or with -h to see the usage.\n";

// Takes a by value and appends to that copy. The order matters where an option is given twice,
// since the last one wins.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Names that an array may have, and one or more of each kind that it may not: those that
// are no identifier, keywords of every C and C++ standard, names that C or C++ reserve, the
// types and macros of <stdint.h> and <stddef.h>, and what the C file itself declares.
TEST(ChecksFile, ArrayNames) {
  struct sRow {
    std::string text;
    eArrayName kind;
  };
  const std::vector<sRow> rows = {
      {"boot", ARRAY_NAME_OK},
      {"_x", ARRAY_NAME_OK},
      {"_", ARRAY_NAME_OK},
      {"x_", ARRAY_NAME_OK},
      {"B0_app9", ARRAY_NAME_OK},
      {"a", ARRAY_NAME_OK},
      {"word0", ARRAY_NAME_OK},  // a member of the record, not an ordinary name
      {"sMISRx", ARRAY_NAME_OK},
      {"Int", ARRAY_NAME_OK},
      {"uint32", ARRAY_NAME_OK},
      {"uint_t", ARRAY_NAME_OK},
      {"int32_tx", ARRAY_NAME_OK},
      {"INT32_MAXIMUM", ARRAY_NAME_OK},
      {"TOLVANE", ARRAY_NAME_OK},
      {"tolvane_misr", ARRAY_NAME_OK},
      {"mainx", ARRAY_NAME_OK},
      {std::string(63, 'a'), ARRAY_NAME_OK},
      {"", ARRAY_NAME_NOT_IDENTIFIER},
      {"9boot", ARRAY_NAME_NOT_IDENTIFIER},
      {"bo-ot", ARRAY_NAME_NOT_IDENTIFIER},
      {"bo ot", ARRAY_NAME_NOT_IDENTIFIER},
      {"\xc3\xa9", ARRAY_NAME_NOT_IDENTIFIER},
      {"a$", ARRAY_NAME_NOT_IDENTIFIER},
      {std::string(64, 'a'), ARRAY_NAME_NOT_IDENTIFIER},
      {"int", ARRAY_NAME_KEYWORD},        // C89
      {"restrict", ARRAY_NAME_KEYWORD},   // C99
      {"_Generic", ARRAY_NAME_KEYWORD},   // C11
      {"_Noreturn", ARRAY_NAME_KEYWORD},  // C11
      {"_Atomic", ARRAY_NAME_KEYWORD},    // C11
      {"typeof", ARRAY_NAME_KEYWORD},     // C23
      {"_BitInt", ARRAY_NAME_KEYWORD},    // C23
      {"class", ARRAY_NAME_KEYWORD},      // C++98
      {"xor_eq", ARRAY_NAME_KEYWORD},     // C++98
      {"constexpr", ARRAY_NAME_KEYWORD},  // C++11, C23
      {"concept", ARRAY_NAME_KEYWORD},    // C++20
      {"requires", ARRAY_NAME_KEYWORD},   // C++20
      {"co_await", ARRAY_NAME_KEYWORD},   // C++20
      {"char8_t", ARRAY_NAME_KEYWORD},    // C++20
      {"_Misr", ARRAY_NAME_RESERVED},     // an underscore and a capital
      {"_A", ARRAY_NAME_RESERVED},
      {"_Z9", ARRAY_NAME_RESERVED},
      {"__misr", ARRAY_NAME_RESERVED},    // a double underscore at the start
      {"misr__b0", ARRAY_NAME_RESERVED},  // and inside, in C++
      {"main", ARRAY_NAME_RESERVED},      // the program's start
      {"uint32_t", ARRAY_NAME_RESERVED},  // <stdint.h>
      {"int24_t", ARRAY_NAME_RESERVED},   // any width
      {"uint_least128_t", ARRAY_NAME_RESERVED},
      {"INT32_MAX", ARRAY_NAME_RESERVED},
      {"UINT64_C", ARRAY_NAME_RESERVED},
      {"INT_FAST8_WIDTH", ARRAY_NAME_RESERVED},
      {"SIZE_MAX", ARRAY_NAME_RESERVED},
      {"size_t", ARRAY_NAME_RESERVED},  // <stddef.h>
      {"NULL", ARRAY_NAME_RESERVED},
      {"offsetof", ARRAY_NAME_RESERVED},
      {"nullptr_t", ARRAY_NAME_RESERVED},
      {"sMISR", ARRAY_NAME_RESERVED},  // the C file's record types
      {"sMISR_DFO", ARRAY_NAME_RESERVED},
      {"TOLVANE_HAVE_SMISR", ARRAY_NAME_RESERVED},  // and its macros
      {"TOLVANE_HAVE_SMISR_DFO", ARRAY_NAME_RESERVED},
      {"TOLVANE_", ARRAY_NAME_RESERVED},
  };
  for (const sRow& row : rows) {
    EXPECT_EQ(ClassifyArrayName(row.text.c_str()), row.kind) << '"' << row.text << '"';
    EXPECT_EQ(IsArrayName(row.text.c_str()), row.kind == ARRAY_NAME_OK) << '"' << row.text << '"';
  }
  EXPECT_EQ(ClassifyArrayName(nullptr), ARRAY_NAME_NOT_IDENTIFIER);
}

TEST(ChecksFile, LinesAreNamesAndOptions) {
  sChecksFile file;
  std::size_t line = 0;
  std::string message;
  const std::string text =
      "# comment\n"
      "\n"
      "  \t\n"
      "boot -t cf\t-m 0x370 -ea -ba  --low-block-select 3 -ba 0\r\n"
      "   # indented comment\n"
      "app --insert-address 0x100 -i true -bi 1 -ea hs -as 0 -mi 1 -hi 2 --base-address x";
  ASSERT_TRUE(ParseChecksText(text, &file, &line, &message)) << message;
  ASSERT_EQ(file.checks.size(), 2u);
  const sCheckLine& boot = file.checks[0];
  EXPECT_EQ(boot.line, 4u);
  EXPECT_STREQ(boot.name, "boot");
  EXPECT_STREQ(boot.texts.flashTypeText, "cf");
  EXPECT_STREQ(boot.texts.mcrText, "0x370");
  EXPECT_STREQ(boot.texts.lowSelectText, "3");
  EXPECT_STREQ(boot.texts.baseAddressText, "0");
  EXPECT_STREQ(boot.texts.eccText, "-ba");  // a value, whatever it holds, as on the command line
  EXPECT_EQ(boot.texts.insertAddressText, nullptr);
  const sCheckLine& app = file.checks[1];
  EXPECT_EQ(app.line, 6u);
  EXPECT_STREQ(app.texts.insertAddressText, "0x100");
  EXPECT_STREQ(app.texts.interleavedText, "true");
  EXPECT_STREQ(app.texts.bankIndexText, "1");
  EXPECT_STREQ(app.texts.eccText, "hs");
  EXPECT_STREQ(app.texts.sequenceText, "0");
  EXPECT_STREQ(app.texts.midSelectText, "1");
  EXPECT_STREQ(app.texts.highSelectText, "2");
  EXPECT_STREQ(app.texts.baseAddressText, "x");
  EXPECT_EQ(app.texts.flashTypeText, nullptr);
}

TEST(ChecksFile, MalformedLinesAreRefusedWithTheirLine) {
  struct sRow {
    std::string text;
    std::size_t line;
    std::string message;
  };
  const std::vector<sRow> rows = {
      {"", 0, "No check in the checks file."},
      {"# only a comment\n\n  \n", 0, "No check in the checks file."},
      {"a -t cf\n9a -t cf\n", 2, "Invalid check name: 9a."},
      {"uint32_t -t cf\n", 1, "Invalid check name: uint32_t."},
      {"a -t cf --h-file a.h\n", 1,
       "Option --h-file is for the whole run, on the command line, not for a check."},
      {"a -t cf\n#\nb -t cf\na -t df\n", 4, "Duplicate check name: a."},
      {"a -t cf -x 1\n", 1, "Unexpected argument: -x."},
      {"a -T cf\n", 1, "Unexpected argument: -T."},
      {"a -t cf -s Data.sx\n", 1,
       "Option -s is for the whole run, on the command line, not for a check."},
      {"a -t cf --json-file j\n", 1,
       "Option --json-file is for the whole run, on the command line, not for a check."},
      {"a -t cf -m\n", 1, "Missing value of option -m."},
      {"\n\na\n", 3, "Missing options of check a."},
      {"a -t cf\nb cf -t\n", 2, "Unexpected argument: cf."},
      // An option given twice on a line, in either spelling; on the command line the later
      // value wins.
      {"a -t cf -m 0x570 -t df\n", 1, "Duplicate option: -t, given before as -t."},
      {"a -t cf\nb -bi 0 -m 0x570 --bank-index 1\n", 2,
       "Duplicate option: --bank-index, given before as -bi."},
      {"a --low-block-select 1 -lo 1\n", 1,
       "Duplicate option: -lo, given before as --low-block-select."},
      {"a --insert-address 0 --insert-address 0\n", 1,
       "Duplicate option: --insert-address, given before as --insert-address."},
      {"a -lo 1 -mi 1 -hi 1 -lo\n", 1, "Missing value of option -lo."},
      {std::string("a -t c\0f\n", 9), 1, "A checks file is text: this line holds a zero byte."},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.text);
    sChecksFile file;
    std::size_t line = 99;
    std::string message;
    EXPECT_FALSE(ParseChecksText(row.text, &file, &line, &message));
    EXPECT_EQ(line, row.line);
    EXPECT_EQ(message, row.message);
  }
}

// ---- runs of the tool

// S3 records of 32 random bytes over [first, first + size), most of the lines programmed.
std::string RandomSRecords(std::mt19937& random, std::uint32_t first, std::uint32_t size) {
  std::string text = "S00600004844521B\n";
  for (std::uint32_t a = first; a < first + size; a += 32) {
    // About a quarter of the 32-byte lines get no record, so the image has gaps between its data.
    // The caller's seeded generator decides which, so a run can be repeated with the same file.
    if (random() % 4 == 0) continue;
    std::vector<std::uint8_t> data(32);
    for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(random());
    text += patch_check::Rec("S3", a, data) + "\n";
  }
  return text + "S70500000000FA\n";
}

struct sRun {
  sProcessResult result;
  std::string out;  // the -o file, when one was asked for
};

// The masks select every block of the layout: field 7 has eight low and two mid blocks, and the
// high space from 0x80000 to 0x200000 holds twelve, hence ff, 3 and fff.
const std::string CF_BANK0 = "-t cf -m 0x570 -i 1 -bi 0 -ba 0 -ea hs -as 0 -lo ff -mi 3 -hi fff";
// Differs from CF_BANK0 in the bank index alone, so equal words for both would show that the bank
// was ignored.
const std::string CF_BANK1 = "-t cf -m 0x570 -i 1 -bi 1 -ba 0 -ea hs -as 0 -lo ff -mi 3 -hi fff";
// All four low blocks of a 64 KB array. This is the kind with a record of two words instead of
// five, which makes a checks file with it a mixed one.
const std::string DFLASH = "-t dfo -m 0x660 -ba 0x800000 -ea 327 -as 1 -lo f";
// Reads the first low block of the bank that CF_BANK0 reads in full, but with other -ea and -as
// values, so two checks with different settings share the same data.
const std::string BOOT = "-t cf -m 0x570 -i 1 -bi 0 -ba 0 -ea hm -as 1 -lo 1";

// A data file over both banks of a 2 MB C Flash at 0 and a 64 KB D Flash at 0x800000.
std::string TwoArrays(std::mt19937& random) {
  // Two separate statements fix the order in which the generator is used. Inside one expression
  // the order of the two calls would be unspecified and the content could differ between
  // compilers.
  std::string cflash = RandomSRecords(random, 0, 0x200000);
  std::string dflash = RandomSRecords(random, 0x800000, 0x10000);
  // Drops the S7 record of the first text and the S0 line of the second, so that the joined file
  // has one header and one terminator. Searching for S7 is exact, because the other records hold
  // hexadecimal digits after their type and no further S.
  return cflash.substr(0, cflash.rfind("S7")) + dflash.substr(dflash.find('\n') + 1);
}

TEST(ChecksRun, ReportsAreThoseOfSingleRunsAfterTheirNames) {
  std::mt19937 random(20);
  TempDir dir;
  dir.Write("data.s19", TwoArrays(random));
  dir.Write("checks.txt", "# both banks and the D Flash\ncf_bank0 " + CF_BANK0 + "\ncf_bank1 " +
                              CF_BANK1 + "\n\ndflash " + DFLASH + "\nboot " + BOOT + "\n");
  const std::vector<std::string> runWide =
      Split("-s data.s19 -o out.txt --json-file r.json --map-file m.txt");
  const sProcessResult run = RunTool(Join(Split("--checks-file checks.txt"), runWide), dir.path());
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_EQ(run.err, "");
  // The outputs must be read before the loop below: the single runs use the same file names in the
  // same directory and overwrite them.
  const std::string outFile = dir.Read("out.txt");
  const std::string mapFile = LfText(dir.Read("m.txt"));
  const nlohmann::json record = nlohmann::json::parse(dir.Read("r.json"));

  // Each check against a single run of its options with the same run-wide options.
  const std::vector<std::pair<std::string, std::string>> checks = {
      {"cf_bank0", CF_BANK0}, {"cf_bank1", CF_BANK1}, {"dflash", DFLASH}, {"boot", BOOT}};
  EXPECT_EQ(record["tool"], "tolvane");
  // With a checks file the settings belong to each check and not to the top of the record, where a
  // single run has them.
  EXPECT_FALSE(record.contains("settings"));
  ASSERT_EQ(record["checks"].size(), checks.size());
  std::string report;
  std::string map;
  for (std::size_t k = 0; k < checks.size(); ++k) {
    SCOPED_TRACE(checks[k].first);
    const sProcessResult single = RunTool(Join(Split(checks[k].second), runWide), dir.path());
    ASSERT_EQ(single.exitStatus, 0) << single.out;
    // The report of several checks is the single reports one after the other, each under a line
    // with its name and with nothing in between.
    report += "Check " + checks[k].first + "\n" + single.out;
    // Unlike the report, the map has an empty line between checks, so every check but the first is
    // preceded by one.
    map += (k == 0 ? "" : "\n") + std::string("Check ") + checks[k].first + "\n" +
           LfText(dir.Read("m.txt"));
    const nlohmann::json alone = nlohmann::json::parse(dir.Read("r.json"));
    const nlohmann::json& check = record["checks"][k];
    EXPECT_EQ(check["name"], checks[k].first);
    // The name and the five keys compared below make six. A key added to a check would fail here
    // instead of going unnoticed.
    EXPECT_EQ(check.size(), 6u);
    for (const char* key : {"settings", "array_size", "blocks", "totals", "misr"}) {
      EXPECT_EQ(check[key], alone[key]) << key;
    }
    // The entry on the input file is shared by all checks and stands once, at the top level.
    EXPECT_EQ(record["srecord_file"], alone["srecord_file"]);
  }
  EXPECT_EQ(run.out, report);
  // out.txt was read as it is on disk, so the expected text is turned to the platform's line ends
  // instead.
  EXPECT_EQ(outFile, PlatformText(report));
  EXPECT_EQ(mapFile, map);
}

// The words of each check equal those of a single run with the same options, over random
// sets of checks of every kind and random content.
TEST(ChecksRun, EveryCheckGivesTheWordsOfASingleRun) {
  std::mt19937 random(2026);
  const std::vector<std::string> kinds = {
      "-t cf -m 0x570 -i 1 -ba 0 -ea hs -as 0",   "-t cf -m 0x370 -ba 0 -ea hm -as 1",
      "-t cf -m 0x260 -ba 0x40000 -ea 327 -as 0", "-t df -m 0x220 -ba 0x40000 -ea hs -as 1",
      "-t df -m 0x570 -ba 0x180000 -ea hm -as 0", "-t dfo -m 0x660 -ba 0x800000 -ea 327 -as 1",
      "-t dfo -m 0x061 -ba 0x800000 -ea hm -as 1"};
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    std::string data = RandomSRecords(random, 0, 0x200000);
    const std::string high = RandomSRecords(random, 0x800000, 0x20000);
    data = data.substr(0, data.rfind("S7")) + high.substr(high.find('\n') + 1);
    dir.Write("data.s19", data);
    std::string checksFile;
    std::vector<std::string> settings;
    const int count = 1 + static_cast<int>(random() % 6);
    for (int k = 0; k < count; ++k) {
      std::string s = kinds[random() % kinds.size()];
      if (s.find("-i 1") != std::string::npos) s += " -bi " + std::to_string(random() % 2);
      // Every kind has at least four low blocks: one of them is selected, as a checks file
      // refuses a check that selects none.
      unsigned low = static_cast<unsigned>(random() % 256);
      const unsigned mid = static_cast<unsigned>(random() % 4);
      const unsigned high = static_cast<unsigned>(random() % 0x10000);
      if ((low & 0xF) == 0) low |= 1;
      char masks[64];
      std::snprintf(masks, sizeof masks, " -lo %x -mi %x -hi %x", low, mid, high);
      s += masks;
      settings.push_back(s);
      checksFile += "c" + std::to_string(k) + " " + s + "\n";
    }
    dir.Write("checks.txt", checksFile);
    const sProcessResult run = RunTool(Split("--checks-file checks.txt -s data.s19"), dir.path());
    ASSERT_EQ(run.exitStatus, 0) << checksFile << run.out;
    std::string expected;
    for (int k = 0; k < count; ++k) {
      const sProcessResult single = RunTool(
          Join(Split(settings[static_cast<std::size_t>(k)]), {"-s", "data.s19"}), dir.path());
      ASSERT_EQ(single.exitStatus, 0) << settings[static_cast<std::size_t>(k)] << single.out;
      expected += "Check c" + std::to_string(k) + "\n" + single.out;
    }
    EXPECT_EQ(run.out, expected) << checksFile;
  }
}

// Checks that differ only in what maps the input into their array (the base address; the flash
// type, which decides whether an interleave applies; the array size) read it into images of
// their own, and a
// check repeated shares the image of the first: each gives the words of its single run.
TEST(ChecksRun, ChecksOfOtherMappingsReadImagesOfTheirOwn) {
  const std::vector<std::vector<std::string>> rows = {
      {"-t df -m 0x220 -ba 0x40000 -ea hs -as 1 -lo 3f", "-t df -m 0x220 -ba 0 -ea hs -as 1 -lo 3f",
       "-t df -m 0x220 -ba 0x40000 -ea hs -as 1 -lo 3f"},
      {"-t cf -m 0x570 -i 1 -bi 1 -ba 0 -ea hs -as 1 -lo 0 -mi 0 -hi 1",
       "-t df -m 0x570 -i 1 -bi 1 -ba 0 -ea hs -as 1 -lo 0 -mi 0 -hi 1"},
      {"-t df -m 0x120 -ba 0x40000 -ea hs -as 1 -lo 3f",
       "-t df -m 0x220 -ba 0x40000 -ea hs -as 1 -lo 0 -mi 3"},
  };
  std::mt19937 random(7);
  TempDir dir;
  dir.Write("data.s19", RandomSRecords(random, 0, 0x100000));
  for (const std::vector<std::string>& settings : rows) {
    SCOPED_TRACE(settings[0] + " | " + settings[1]);
    std::string checksFile;
    std::vector<std::string> singles;
    std::string expected;
    for (std::size_t k = 0; k < settings.size(); ++k) {
      checksFile += "c" + std::to_string(k) + " " + settings[k] + "\n";
      const sProcessResult single =
          RunTool(Join(Split(settings[k]), {"-s", "data.s19"}), dir.path());
      ASSERT_EQ(single.exitStatus, 0) << settings[k] << single.out;
      singles.push_back(single.out);
      expected += "Check c" + std::to_string(k) + "\n" + single.out;
    }
    ASSERT_NE(singles[0], singles[1]);
    dir.Write("checks.txt", checksFile);
    const sProcessResult run = RunTool(Split("--checks-file checks.txt -s data.s19"), dir.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, expected);
  }
}

// One refused run with its exact output. The text is compared in full, so changing the wording of
// a message means changing its row.
struct sGolden {
  std::string name;
  std::string checks;  // the content of checks.txt
  // These come after the common arguments, so a row can replace one of them: the last row gives
  // --checks-file a second time and none.txt is the one opened.
  std::string args;    // after --checks-file checks.txt -s data.s19
  std::string out;     // standard output
  int status;
};

// Refused runs: the message with its line, status 1, and no output file written.
TEST(ChecksRun, RefusedRunsNameTheLineAndWriteNothing) {
  const std::vector<sGolden> rows = {
      {"an invalid value on line 3", "# first\nboot " + BOOT + "\napp -t cff -m 0x570\n", "",
       "\nchecks.txt:3: Invalid input of Flash type.\n" + std::string(HINT), 1},
      {"the command line's order of validation", "app -t cff -i maybe -m 0x570\n", "",
       "\nchecks.txt:1: Invalid input of Interleave flag.\n" + std::string(HINT), 1},
      {"a missing base address", "app -t cf -m 0x570 -ea hs -as 1 -lo 1\n", "",
       "\nchecks.txt:1: Missing base address.\n" + std::string(HINT), 1},
      {"a layout that does not fit, on its line",
       "a " + BOOT + "\nb -t cf -m 0x070 -ba 0 -ea hs -as 1 -lo 1\n", "",
       "\nchecks.txt:2: Invalid input of MCR value: the block layout does not fit the array "
       "size.\n" +
           std::string(HINT),
       1},
      {"a duplicate name", "a " + BOOT + "\na " + BOOT + "\n", "",
       "\nchecks.txt:2: Duplicate check name: a.\n" + std::string(HINT), 1},
      {"an empty file", "\n# nothing\n", "",
       "\nchecks.txt: No check in the checks file.\n" + std::string(HINT), 1},
      {"an option of a check on the command line", "a " + BOOT + "\n", "-lo 3",
       "\nOption -lo cannot be given with --checks-file: it belongs to a check, on its line of "
       "the checks file.\n" +
           std::string(HINT),
       1},
      {"the flash type on the command line", "a " + BOOT + "\n", "-t cf",
       "\nOption -t cannot be given with --checks-file: it belongs to a check, on its line of "
       "the checks file.\n" +
           std::string(HINT),
       1},
      {"two options of a check on the command line: the first of the table", "a " + BOOT + "\n",
       "-ba 0 --insert-symbol s -m 370",
       "\nOption -m cannot be given with --checks-file: it belongs to a check, on its line of "
       "the checks file.\n" +
           std::string(HINT),
       1},
      {"--c-symbol with a checks file", "a " + BOOT + "\n", "--c-symbol x",
       "\nOption --c-symbol cannot be given with --checks-file: it belongs to a check, on its "
       "line of the checks file.\n" +
           std::string(HINT),
       1},
      {"a slot in a block that another check reads",
       "dflash " + DFLASH + "\nboot " + BOOT + " --insert-address 0x800010\n",
       "--patched-srecord-file p.s19",
       "\nchecks.txt:2: Invalid input of insert address: the signatures would lie in a selected "
       "block of check dflash.\n" +
           std::string(HINT),
       1},
      {"a slot in its own blocks", "dflash " + DFLASH + " --insert-address 0x800010\n",
       "--patched-srecord-file p.s19",
       "\nchecks.txt:1: Invalid input of insert address: the signatures would cover themselves.\n" +
           std::string(HINT),
       1},
      {"overlapping slots",
       "dflash " + DFLASH + " --insert-address 0x900000\nboot " + BOOT +
           " --insert-address 0x900004\n",
       "--patched-srecord-file p.s19",
       "\nchecks.txt:2: Invalid input of insert address: the signatures would overlap those of "
       "check dflash.\n" +
           std::string(HINT),
       1},
      {"a slot without a patched file", "a " + BOOT + " --insert-address 0x900000\n", "",
       "\nchecks.txt:1: Missing patched SRecord file argument.\n" + std::string(HINT), 1},
      {"a patched file without a slot", "a " + BOOT + "\n", "--patched-srecord-file p.s19",
       "\nMissing insert address argument: no check of the checks file has one.\n" +
           std::string(HINT),
       1},
      {"data in no line of one check",
       "a " + BOOT + "\nempty -t dfo -m 0x660 -ba 0xA00000 -ea 327 -as 1 -lo f\n",
       "--require-data true",
       "No data of the s-record file lies in the lines that check empty reads: data.s19.\n"
       "Of 4128 data bytes, 4128 lie outside the array and 0 in the other bank; of 0 "
       "programmed bytes in the image, 0 lie in blocks not selected, 0 in lines of selected "
       "blocks that the check does not read and 0 in no block.\n",
       1},
      {"a slot over data outside the array, the one slot of the file",
       "dflash " + DFLASH +
           " --insert-address 0x100\nboot2 -t cf -m 0x570 -i 1 -bi 0 -ba 0 -ea hm -as 1 -lo 2\n",
       "--patched-srecord-file p.s19",
       "\nchecks.txt:1: Invalid input of insert address: the 8 bytes at 0x00000100 hold program "
       "data, which the signatures would overwrite: 5a 5a 5a 5a 5a 5a 5a 5a.\n" +
           std::string(HINT),
       1},
      {"a slot half over data, the second of two",
       "dflash " + DFLASH +
           " --insert-address 0x900000\nboot2 -t cf -m 0x570 -i 1 -bi 0 -ba 0 -ea hm -as 1 -lo 2 "
           "--insert-address 0xFF8\n",
       "--patched-srecord-file p.s19",
       "\nchecks.txt:2: Invalid input of insert address: the 20 bytes at 0x00000ff8 hold program "
       "data, which the signatures would overwrite: 5a 5a 5a 5a 5a 5a 5a 5a -- -- -- -- -- -- -- "
       "-- -- -- -- --.\n" +
           std::string(HINT),
       1},
      {"an output on the checks file", "a " + BOOT + "\n", "--json-file checks.txt",
       "Cannot write JSON record to the checks file: checks.txt.\n", 1},
      {"a checks file that does not exist", "", "--checks-file none.txt",
       "Cannot open the checks file for reading: none.txt.\n", 1},
  };
  for (const sGolden& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    std::string data = "S00600004844521B\n";
    for (std::uint32_t a = 0; a < 0x1000; a += 32) {
      data += patch_check::Rec("S3", a, std::vector<std::uint8_t>(32, 0x5A)) + "\n";
    }
    data += patch_check::Rec("S3", 0, std::vector<std::uint8_t>(32, 0x5A)) + "\n";
    dir.Write("data.s19", data);
    if (!row.checks.empty()) dir.Write("checks.txt", row.checks);
    const std::vector<std::string> args =
        Join(Split("--checks-file checks.txt -s data.s19 -o out.txt --c-file c.c --map-file "
                   "m.txt"),
             Split(row.args));
    const sProcessResult run = RunTool(args, dir.path());
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.exitStatus, row.status);
    EXPECT_EQ(run.err, "");
    // The -o file is created before loading too; a check that fails after it removes it.
    for (const char* name : {"out.txt", "c.c", "m.txt", "p.s19"}) {
      EXPECT_FALSE(dir.Exists(name)) << name;
    }
  }
}

// The values of a checks file are strict: a typo on a line is refused with its line, status
// 1, and no output written or changed, where the command line would read some number.
TEST(ChecksRun, TyposInValuesAreRefusedWithTheirLine) {
  struct sRow {
    std::string line;  // the second line of checks.txt, after a valid first one
    std::string message;
  };
  const std::string OK = "-t cf -m 0x570 -ba 0 -ea hs -as 1";
  const std::string HEX = ": not one to eight hexadecimal digits, with or without 0x.";
  const std::vector<sRow> rows = {
      {"b " + OK + " -hi 0xfff,", "Invalid input of high block select" + HEX},
      {"b " + OK + " -mi 1,", "Invalid input of mid block select" + HEX},
      {"b " + OK + " -lo 0xl", "Invalid input of low block select" + HEX},
      {"b -t cf -m 0x570h -ba 0 -ea hs -as 1 -lo 1", "Invalid input of MCR value" + HEX},
      {"b " + OK + " -lo 000000001", "Invalid input of low block select" + HEX},
      {"b " + OK + " -lo 0x000000001", "Invalid input of low block select" + HEX},
      {"b " + OK + " -lo 1 -mi 0X", "Invalid input of mid block select" + HEX},
      {"b -t cf -m 0x570 -ba 0x -ea hs -as 1 -lo 1", "Invalid input of base address" + HEX},
      {"b -t cf -m 0x570 -ba -0 -ea hs -as 1 -lo 1", "Invalid input of base address" + HEX},
      {"b -t cf -m 0x570 -ba 0x+8 -ea hs -as 1 -lo 1", "Invalid input of base address" + HEX},
      {"b -t cf -m x570 -ba 0 -ea hs -as 1 -lo 1", "Invalid input of MCR value" + HEX},
      {"b " + OK + " --high-block-select 00x1", "Invalid input of high block select" + HEX},
      {"b " + OK + " -lo \x01", "Invalid input of low block select" + HEX},
      {"b " + OK + " -lo", "Missing value of option -lo."},
      // A strict number still meets the rules of its setting.
      {"b -t cf -m 0x10570 -ba 0 -ea hs -as 1 -lo 1",
       "Invalid input of MCR value: not 16 bit unsigned integer."},
      {"b " + OK, "Missing block select flags."},
      // In the order of the command line: the first setting at fault decides.
      {"b -t cff -m 0x57g -ba 0 -ea hs -as 1 -lo 1", "Invalid input of Flash type."},
      {"b -t cf -m 0x57g -ba 0 -ea hs, -as 1 -lo 1", "Invalid input of MCR value" + HEX},
      {"b -t cf -m 0x570 -ba 0 -ea hs, -as 1 -lo 1", "Invalid input of ECC algorithm."},
      {"b " + OK + " -lo 1 -mi 1, -hi 1,", "Invalid input of mid block select" + HEX},
      {"b " + OK + " -lo 1, -ba 0x", "Duplicate option: -ba, given before as -ba."},
      {"b -t cf -m 0x570 -ba 0, -ea hs -as 1 -lo 1,", "Invalid input of low block select" + HEX},
      // Word values are one of their words, whole.
      {"b -t c -m 0x570 -ba 0 -ea hs -as 1 -lo 1", "Invalid input of Flash type."},
      {"b -i yes " + OK + " -lo 1", "Invalid input of Interleave flag."},
      {"b -i 1 -bi 01 " + OK + " -lo 1", "Invalid input of Bank index."},
      {"b -t cf -m 0x570 -ba 0 -ea hs -as 0x1 -lo 1", "Invalid input of Address sequence."},
      {"b -t cf -m 0x570 -ba 0 -ea 3270 -as 1 -lo 1", "Invalid input of ECC algorithm."},
      // An option given twice on one line, in the short and in the long spelling.
      {"b " + OK + " -lo 1 -lo 2", "Duplicate option: -lo, given before as -lo."},
      {"b -i 1 -bi 0 " + OK + " -lo 1 --bank-index 1",
       "Duplicate option: --bank-index, given before as -bi."},
      {"b " + OK + " --flash-type cf -lo 1", "Duplicate option: --flash-type, given before as -t."},
      // Masks that select no block once the layout has narrowed them.
      {"b " + OK + " -lo 0",
       "Invalid input of block select flags: they select no block of the array."},
      {"b " + OK + " -lo 0x0 -mi 0 -hi 00000000",
       "Invalid input of block select flags: they select no block of the array."},
      {"b -t cf -m 0x260 -ba 0x40000 -ea hs -as 1 -lo f0 -mi 0 -hi 0",
       "Invalid input of block select flags: they select no block of the array."},
      {"b -t dfo -m 0x061 -ba 0x800000 -ea hm -as 1 -lo 10 -mi 3",
       "Invalid input of block select flags: they select no block of the array."},
  };
  TempDir dir;
  dir.Write("data.s19", "S00600004844521B\n" +
                            patch_check::Rec("S3", 0, std::vector<std::uint8_t>(32, 0x5A)) +
                            "\nS70500000000FA\n");
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.line);
    dir.Write("checks.txt", "# a typo on the second line\na " + BOOT + "\n" + row.line + "\n");
    dir.Write("out.txt", "earlier report\n");
    const sProcessResult run =
        RunTool(Split("--checks-file checks.txt -s data.s19 -o out.txt --json-file r.json "
                      "--map-file m.txt --c-file c.c"),
                dir.path());
    EXPECT_EQ(run.out, "\nchecks.txt:3: " + row.message + "\n" + HINT);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.Read("out.txt"), "earlier report\n");
    for (const char* name : {"r.json", "m.txt", "c.c"}) EXPECT_FALSE(dir.Exists(name)) << name;
  }
}

// Every accepted spelling of every value in a checks file gives the words of a single run with
// the plain spelling.
TEST(ChecksRun, EveryAcceptedSpellingOfAValueIsRead) {
  struct sRow {
    std::string line;    // the options of a check in the checks file
    std::string single;  // the same settings on the command line
  };
  const std::vector<sRow> rows = {
      {"-t CF -m 0X570 -i TRUE -bi 1 -ba 0x0 -ea HS -as 0 -lo 0XfF -mi 0x3 -hi 00000FFF",
       "-t cf -m 570 -i true -bi 1 -ba 0 -ea hs -as 0 -lo ff -mi 3 -hi fff"},
      {"--flash-type Cf --mcr-value 0x00000570 --interleaved 1 --bank-index 0 --base-address 00 "
       "--ecc-algorithm Hm --address-sequence 1 --low-block-select 0x1 --mid-block-select 2 "
       "--high-block-select 0xffffffff",
       "-t cf -m 570 -i true -bi 0 -ba 0 -ea hm -as 1 -lo 1 -mi 2 -hi ffffffff"},
      {"-t 0 -m 370 -i FALSE -ba 0X0 -ea 0 -as 1 -lo A",
       "-t cf -m 370 -i 0 -ba 0 -ea hm -as 1 -lo a"},
      {"-t Df -m 220 -i 0 -ba 40000 -ea 1 -as 0 -mi 1",
       "-t df -m 220 -i false -ba 40000 -ea hs -as 0 -mi 1"},
      {"-t 1 -m 0x570 -ba 180000 -ea 2 -as 1 -hi 1", "-t df -m 570 -ba 180000 -ea 327 -as 1 -hi 1"},
      {"-t DFO -m 0x660 -ba 0X800000 -ea 327 -as 1 -lo 0xC",
       "-t dfo -m 660 -ba 800000 -ea 327 -as 1 -lo c"},
      {"-t 2 -m 0x061 -ba 0x00800000 -ea HM -as 1 -lo 0x00000001 -hi 0",
       "-t dfo -m 61 -ba 800000 -ea hm -as 1 -lo 1"},
  };
  std::mt19937 random(31);
  TempDir dir;
  dir.Write("data.s19", TwoArrays(random));
  std::string checks;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    checks += "c" + std::to_string(k) + "\t" + rows[k].line + "\n";
  }
  dir.Write("checks.txt", checks);
  const sProcessResult run = RunTool(Split("--checks-file checks.txt -s data.s19"), dir.path());
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_EQ(run.err, "");
  std::string expected;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const sProcessResult single =
        RunTool(Join(Split(rows[k].single), Split("-s data.s19")), dir.path());
    ASSERT_EQ(single.exitStatus, 0) << rows[k].single << single.out;
    expected += "Check c" + std::to_string(k) + "\n" + single.out;
  }
  EXPECT_EQ(run.out, expected);
}

// The command line keeps reading the trailing digits of a value, and a check that selects no
// block there gives the words of nothing, as it always has.
TEST(ChecksRun, TheCommandLineKeepsItsLaxValues) {
  TempDir dir;
  dir.Write("data.s19", "S00600004844521B\nS70500000000FA\n");
  const sProcessResult lax = RunTool(
      Split("-t cf -m 0x570 -ba 0 -ea hs -as 1 -lo 0xl -hi 0xfff, -s data.s19"), dir.path());
  EXPECT_EQ(lax.exitStatus, 0);
  EXPECT_NE(lax.out.find("  Blocks selected: Low - 0x0, Mid - 0x0, High - 0x0\n"),
            std::string::npos)
      << lax.out;
  EXPECT_NE(lax.out.find("{0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000}"),
            std::string::npos)
      << lax.out;
}

// --c-symbol of a single run: the array's name, or a refusal before any file is written.
TEST(ChecksRun, CSymbolNamesTheArrayOfASingleRun) {
  TempDir dir;
  dir.Write("data.s19", "S00600004844521B\nS70500000000FA\n");
  const sProcessResult named = RunTool(
      Join(Split(BOOT), Split("-s data.s19 --c-file c.c --c-symbol boot_MISR")), dir.path());
  ASSERT_EQ(named.exitStatus, 0) << named.out;
  const sProcessResult plain =
      RunTool(Join(Split(BOOT), Split("-s data.s19 --c-file p.c")), dir.path());
  std::string expected = dir.Read("p.c");
  for (std::size_t at; (at = expected.find("exp_MISR")) != std::string::npos;) {
    expected.replace(at, 8, "boot_MISR");
  }
  EXPECT_EQ(dir.Read("c.c"), expected);
  const std::string notIdentifier =
      "\nInvalid input of C symbol: not a C identifier of at most 63 characters, nor a "
      "keyword.\n";
  const std::string reserved =
      "\nInvalid input of C symbol: a name reserved by C or C++, or declared by <stdint.h>, "
      "<stddef.h> or the C file.\n";
  const std::pair<const char*, std::string> refusals[] = {
      {"9x", notIdentifier},      {"a-b", notIdentifier},
      {"", notIdentifier},        {"x y", notIdentifier},
      {"int", notIdentifier},     {"concept", notIdentifier},
      {"_Atomic", notIdentifier}, {"_Misr", reserved},
      {"a__b", reserved},         {"uint32_t", reserved},
      {"INT32_MAX", reserved},    {"size_t", reserved},
      {"sMISR", reserved},        {"TOLVANE_HAVE_SMISR", reserved},
  };
  for (const auto& [symbol, message] : refusals) {
    SCOPED_TRACE(symbol);
    const sProcessResult refused = RunTool(
        Join(Join(Split(BOOT), Split("-s data.s19 -o o.txt --c-file r.c --c-symbol")), {symbol}),
        dir.path());
    EXPECT_EQ(refused.out, message + std::string(HINT));
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_FALSE(dir.Exists("r.c"));
    EXPECT_FALSE(dir.Exists("o.txt"));
  }
  const sProcessResult alone =
      RunTool(Join(Split(BOOT), Split("-s data.s19 --c-symbol x")), dir.path());
  EXPECT_EQ(alone.out,
            "\nInvalid input of C symbol: it names the array of --c-file, which is not given.\n" +
                std::string(HINT));
  EXPECT_EQ(alone.exitStatus, 1);
}

// Each check's slot holds its words in the one patched file, which gives every check the
// words that it holds.
TEST(ChecksRun, SlotsOfSeveralChecksInOnePatchedFile) {
  std::mt19937 random(7);
  TempDir dir;
  dir.Write("data.s19", TwoArrays(random));
  dir.Write("checks.txt", "cf_bank0 " + CF_BANK0 + " --insert-address 0x900000\ncf_bank1 " +
                              CF_BANK1 + " --insert-address 0x900100\ndflash " + DFLASH +
                              " --insert-address 0x900014\nboot " + BOOT + "\n");
  const sProcessResult run = RunTool(
      Split("--checks-file checks.txt -s data.s19 --patched-srecord-file p.s19"), dir.path());
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  const std::vector<std::uint8_t> window = patch_check::LoadWindow(dir.Read("p.s19"), 0x900000);
  const std::vector<std::pair<std::uint32_t, std::size_t>> slots = {
      {0x000, 0}, {0x100, 1}, {0x014, 2}};
  std::vector<std::string> words;
  for (std::size_t at = run.out.find("= {\n{"); at != std::string::npos;
       at = run.out.find("= {\n{", at + 1)) {
    words.push_back(run.out.substr(at + 4, run.out.find('\n', at + 4) - at - 4));
  }
  ASSERT_EQ(words.size(), 4u);
  for (const auto& slot : slots) {
    std::string held = "{";
    const std::size_t size = slot.second == 2 ? 8 : 20;
    for (std::size_t i = 0; i < size; i += 4) {
      char word[16];
      std::snprintf(word, sizeof word, "%s0x%02x%02x%02x%02x", i == 0 ? "" : ", ",
                    window[slot.first + i], window[slot.first + i + 1], window[slot.first + i + 2],
                    window[slot.first + i + 3]);
      held += word;
    }
    EXPECT_EQ(held + "}", words[slot.second]);
  }
  // The patched file gives every check the same words.
  const sProcessResult again =
      RunTool(Split("--checks-file checks.txt -s p.s19 --patched-srecord-file q.s19"), dir.path());
  ASSERT_EQ(again.exitStatus, 0) << again.out;
  std::string expected = run.out;
  for (std::size_t at; (at = expected.find("data.s19")) != std::string::npos;) {
    expected.replace(at, 8, "p.s19");
  }
  EXPECT_EQ(again.out, expected);
  EXPECT_EQ(dir.Read("q.s19"), dir.Read("p.s19"));
}

// Slots side by side, the later check's before or after the earlier one's, do not overlap.
TEST(ChecksRun, SlotsSideBySideAreTaken) {
  const std::vector<std::string> rows = {
      "cf_bank0 " + CF_BANK0 + " --insert-address 0x900000\ndflash " + DFLASH +
          " --insert-address 0x900014\n",
      "dflash " + DFLASH + " --insert-address 0x900014\ncf_bank0 " + CF_BANK0 +
          " --insert-address 0x900000\n",
  };
  for (const std::string& checks : rows) {
    SCOPED_TRACE(checks);
    std::mt19937 random(7);
    TempDir dir;
    dir.Write("data.s19", TwoArrays(random));
    dir.Write("checks.txt", checks);
    const sProcessResult run = RunTool(
        Split("--checks-file checks.txt -s data.s19 --patched-srecord-file p.s19"), dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_TRUE(dir.Exists("p.s19"));
  }
}

#if !defined(_WIN32)  // runs gcc, clang, g++ and clang++ of the host

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file into memory in binary mode, so that nothing in it is converted.
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int RunShell(const std::string& command, const std::string& log) {
  // The log receives standard output and errors together and is overwritten by each command, so it
  // must be read before the next one runs.
  const int status = std::system((command + " >'" + log + "' 2>&1").c_str());
  // A status exists only after a normal exit. A command that could not be started or was ended by
  // a signal gives -1, which no caller takes for success.
  return status == -1 || !WIFEXITED(status) ? -1 : WEXITSTATUS(status);
}

// The mixed C file of a checks file compiles with every warning an error as C99 and C++17,
// links with the C file of a single run named by --c-symbol, and holds the words of the
// report under each check's name.
TEST(ChecksRun, MixedCFileCompilesAndLinksWithANamedSingleRun) {
  std::mt19937 random(99);
  TempDir dir;
  dir.Write("data.s19", TwoArrays(random));
  // boot is left out on purpose: its array comes from the C file of the single run, so that two
  // generated files meet in one program.
  dir.Write("checks.txt",
            "cf_bank0 " + CF_BANK0 + "\ncf_bank1 " + CF_BANK1 + "\ndflash " + DFLASH + "\n");
  const sProcessResult run =
      RunTool(Split("--checks-file checks.txt -s data.s19 --c-file sig.c"), dir.path());
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  const sProcessResult single = RunTool(
      Join(Split(BOOT), Split("-s data.s19 --c-file boot.c --c-symbol boot_MISR")), dir.path());
  // Without --c-symbol the array of this file would be called exp_MISR. The symbol lets main.c
  // declare it under a name of its own.
  ASSERT_EQ(single.exitStatus, 0) << single.out;
  // The stream is a temporary, closed at the end of this statement, so main.c is complete before a
  // compiler reads it. It includes sig.c, which puts those arrays into main.o; sig.c must
  // therefore not be linked a second time.
  std::ofstream(dir.File("main.c"))
      << "#include <stdint.h>\n#include <stdio.h>\n"
         "#include \"sig.c\"\n"  // declares both record types; boot.c's sMISR is then known
         "extern sMISR boot_MISR[];\n"
         "static void Print(const char* name, const uint32_t* w, unsigned n) {\n"
         "  unsigned i;\n"
         "  printf(\"Check %s\\n{\", name);\n"
         "  for (i = 0; i < n; ++i) printf(\"%s0x%08lx\", i == 0 ? \"\" : \", \", "
         "(unsigned long)w[i]);\n"
         "  printf(\"}\\n\");\n"
         "}\n"
         "#define WIDE(a) { uint32_t w[5]; w[0] = a[0].word0; w[1] = a[0].word1; w[2] = "
         "a[0].word2; w[3] = a[0].word3; w[4] = a[0].word4; Print(#a, w, 5); }\n"
         "int main(void) {\n"
         "  uint32_t d[2];\n"
         "  WIDE(cf_bank0) WIDE(cf_bank1)\n"
         "  d[0] = dflash[0].word0; d[1] = dflash[0].word1; Print(\"dflash\", d, 2);\n"
         "  WIDE(boot_MISR)\n"
         "  printf(\"%u %u\\n\", (unsigned)sizeof(sMISR), (unsigned)sizeof(sMISR_DFO));\n"
         "  return 0;\n"
         "}\n";
  // The words of the reports, in the form the program prints them.
  std::string expected;
  // Takes two lines from each report, the one with the name and the one with the words, and skips
  // what lies between them. The 4 is the length of the search text, and the + 1 keeps each line
  // end.
  for (std::size_t at = run.out.find("Check "); at != std::string::npos;
       at = run.out.find("Check ", at + 1)) {
    const std::size_t words = run.out.find("= {\n", at) + 4;
    expected += run.out.substr(at, run.out.find('\n', at) - at + 1) +
                run.out.substr(words, run.out.find('\n', words) - words + 1);
  }
  // The report of a single run has no line with a name, so the heading is written here as the
  // program prints it, from the name of the array.
  const std::size_t words = single.out.find("= {\n") + 4;
  expected +=
      "Check boot_MISR\n" + single.out.substr(words, single.out.find('\n', words) - words + 1);
  // The sizes of the two record types: five and two words of 4 bytes. Padding or a wrong member
  // type would change them.
  expected += "20 8\n";
  struct sCompiler {
    const char* driver;
    const char* language;  // -std and -x
  };
  // The language is given explicitly because the files end in .c, while the last two rows must
  // compile them as C++.
  const sCompiler compilers[] = {
      {"gcc", "-std=c99 -x c"},
      {"clang", "-std=c99 -x c"},
      {"g++", "-std=c++17 -x c++"},
      {"clang++", "-std=c++17 -x c++"},
  };
  for (const sCompiler& compiler : compilers) {
    SCOPED_TRACE(compiler.driver);
    const std::string log = dir.File("log");
    const std::string compile = std::string(compiler.driver) + " " + compiler.language +
                                " -Wall -Wextra -Wpedantic -Werror ";
    // Each unit is compiled on its own, so boot.c has to bring its own declarations and cannot
    // lean on those of sig.c.
    for (const char* unit : {"main", "boot"}) {
      ASSERT_EQ(RunShell(compile + "-c -o '" + dir.File(std::string(unit) + ".o") + "' '" +
                             dir.File(std::string(unit) + ".c") + "'",
                         log),
                0)
          << ReadFile(log);
      // Catches output that does not fail the compilation even with warnings as errors.
      EXPECT_EQ(ReadFile(log), "");
    }
    // The file compiles by itself too.
    ASSERT_EQ(RunShell(compile + "-fsyntax-only '" + dir.File("sig.c") + "'", log), 0)
        << ReadFile(log);
    // The link leaves out the language option, which would make the driver read the object files
    // as source text.
    ASSERT_EQ(RunShell(std::string(compiler.driver) + " -o '" + dir.File("print") + "' '" +
                           dir.File("main.o") + "' '" + dir.File("boot.o") + "'",
                       log),
              0)
        << ReadFile(log);
    ASSERT_EQ(RunShell("'" + dir.File("print") + "'", log), 0);
    // The program's output must equal the words of the reports under the same names, so this
    // covers the values, the names and the sizes at once.
    EXPECT_EQ(ReadFile(log), expected);
  }
}

#endif  // !defined(_WIN32)

}  // namespace

namespace {

// An input of another format gives one patched S-record file too: every byte of the input and
// each check's words at its slot.
TEST(ChecksRun, SlotsOfSeveralChecksOverABinaryInput) {
  std::mt19937 random(11);
  TempDir dir;
  // 16 KB, which is exactly the first low block that boot reads. The check low selects two blocks,
  // up to 0x8000, so its second half has no input data.
  std::string binary(0x4000, '\0');
  for (char& byte : binary) byte = static_cast<char>(random());
  dir.Write("data.bin", binary);
  // The slot of boot ends before 0x900014, so the one at 0x900020 is clear of it, and both lie far
  // outside the input.
  dir.Write("checks.txt", "boot " + BOOT +
                              " --insert-address 0x900000\nlow -t cf -m 0x570 -i 1 "
                              "-bi 0 -ba 0 -ea hs -as 0 -lo 3 --insert-address 0x900020\n");
  const sProcessResult run =
      RunTool(Split("--checks-file checks.txt -s data.bin --input-format binary --binary-address 0 "
                    "--patched-srecord-file p.s19"),
              dir.path());
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  const std::string patched = dir.Read("p.s19");
  // The patched file is in S-record form although the input was not, so it is loaded the same way
  // as in the tests above.
  const std::vector<std::uint8_t> data = patch_check::LoadWindow(patched, 0);
  for (std::size_t k = 0; k < patch_check::WINDOW_SIZE; ++k) {
    // The cast is needed because char may be signed: a byte of 0xFF would read as -1 and not equal
    // 255. The window must not be longer than the 0x4000 bytes of the input, or the index would
    // leave the string.
    ASSERT_EQ(data[k], static_cast<std::uint8_t>(binary[k])) << k;
  }
  const std::vector<std::uint8_t> slots = patch_check::LoadWindow(patched, 0x900000);
  std::size_t at = run.out.find("= {\n{");
  // The offsets stand in the order of the checks file, which is also the order of the reports that
  // at steps through.
  for (const std::uint32_t slot : {0x00u, 0x20u}) {
    // Without this stop, a search that found nothing would make at + 4 wrap around to 3 and
    // compare some unrelated part of the report.
    ASSERT_NE(at, std::string::npos);
    char first[16];
    std::snprintf(first, sizeof first, "{0x%02x%02x%02x%02x", slots[slot], slots[slot + 1],
                  slots[slot + 2], slots[slot + 3]);
    // Compares the first word only: the brace, 0x and eight digits are 11 characters. That is
    // enough to tell whether the right check's words are in the slot.
    EXPECT_EQ(run.out.substr(at + 4, 11), first);
    at = run.out.find("= {\n{", at + 1);
  }
}

}  // namespace
