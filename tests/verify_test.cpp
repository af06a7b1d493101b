// --expect and --explain: files of words read as the tool writes them and as people type them,
// the verdict after the report with its status, the changes that explain a device's words, and
// every refusal with the files of the run left as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "app/expected_words.h"
#include "support/process.h"

namespace {

// Closes the refusals of wrong options or wrong content, whose expected text starts with a blank
// line. Refusals about the file itself (not opened, too large, UTF-16, an output on top of an
// input) are expected without it.
constexpr const char* HINT = "Run TOLVANE without argument or with -h to see the usage.\n";

// Only the standard output goes through LfText. The error output stays as the tool gave it, which
// is enough because the tests compare it with the empty string alone. Files read back from the
// directory need their own LfText call before they are compared with out.
sProcessResult RunTool(const std::vector<std::string>& args, const std::string& workDir) {
  sProcessResult result = RunTolvane(args, workDir);
  result.out = LfText(result.out);
  return result;
}

// The first list comes by value, so shared lists such as CF_RUN stay unchanged. The order carries
// meaning: the options of b land behind those of a, and tests rely on a later option overriding an
// earlier one.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// An S3 record of the bytes at address.
std::string SRecord(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
  // The count byte covers what follows it: four address bytes, the data and the checksum byte. For
  // the 16 bytes of a line from Content it is 16 + 5 = 21, written as 15. It has two hex digits,
  // so a record can take at most 250 data bytes.
  const std::uint32_t count = static_cast<std::uint32_t>(bytes.size()) + 5;
  // The checksum runs over the count and the four address bytes before the data. At 0x8040 with 16
  // data bytes it starts as 0x15 + 0x80 + 0x40 = 0xD5.
  std::uint32_t sum =
      count + (address >> 24) + (address >> 16 & 0xFF) + (address >> 8 & 0xFF) + (address & 0xFF);
  std::string line = "S3" + Hex(count, 2) + Hex(address, 8);
  for (const std::uint8_t byte : bytes) {
    line += Hex(byte, 2);
    sum += byte;
  }
  // The sum may have grown past eight bits; the mask keeps the low byte of its complement. The
  // header record S0030000FC used further down shows the rule: 03 + 00 + 00 = 03, and its
  // complement is FC.
  return line + Hex(~sum & 0xFF, 2) + "\n";
}

// Random lines at each of the addresses: with base 0 and MCR 0x260 (512 KB; low blocks of
// 16 KB from 0, mid blocks of 128 KB from 0x10000, one high block from 0x50000), data in low
// blocks 0 and 2, both mid blocks and twice in the high block, which reaches to the end.
std::string Content(const std::vector<std::uint32_t>& addresses) {
  std::string text;
  for (const std::uint32_t address : addresses) {
    std::mt19937 random(address);  // the same lines at an address whatever else the file holds
    // Four lines of 16 bytes fill 64 bytes from the address on, so the data at 0x100 ends at
    // 0x13F. The addresses given must lie at least 64 bytes apart, or the records overlap.
    for (std::uint32_t line = 0; line < 4; ++line) {
      std::vector<std::uint8_t> bytes(16);
      // The low byte of each raw number is taken instead of using a distribution: the standard
      // fixes the sequence of mt19937 for a seed, but not the results of its distributions, so the
      // content is the same with every library.
      for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
      text += SRecord(address + 16 * line, bytes);
    }
  }
  return text;
}

// The positions in this list matter too: the test of every kind of change removes entries by index
// to make a block empty, index 1 for low block 2, index 3 for mid block 1, and index 4 to the end
// for high block 0. Adding or reordering addresses means adjusting those indexes.
const std::vector<std::uint32_t> BLOCK_DATA = {0x100, 0x8040, 0x10200, 0x30000, 0x50000, 0x70000};
// The masks select the blocks that hold data: 0x5 is low blocks 0 and 2, 0x3 both mid blocks, 0x1
// the high block. The list leaves out -ea and -s, which each test appends, so it is not a complete
// run by itself.
const std::vector<std::string> CF_RUN = Split("-t cf -m 0x260 -ba 0 -lo 0x5 -mi 0x3 -hi 0x1 -as 1");

// The words of the report's initializer, as --explain takes them: "0x...,0x...".
std::string WordsOf(const std::vector<std::string>& args, const TempDir& dir) {
  const sProcessResult result = RunTool(args, dir.path());
  // EXPECT rather than ASSERT, since the fatal macros of GoogleTest return without a value and so
  // cannot be used in a function that returns a string.
  EXPECT_EQ(result.exitStatus, 0) << result.out;
  // The searched text is seven characters long, so at + 7 is the first character of the first
  // word, and the words reach up to the next closing brace. Only the first array of the report is
  // read, hence args must describe a run of a single check.
  const std::size_t at = result.out.find("[]= {\n{");
  EXPECT_NE(at, std::string::npos) << result.out;
  std::string words = result.out.substr(at + 7, result.out.find('}', at + 7) - at - 7);
  // The blanks after the commas have to go: --explain takes an argument with blanks for the path
  // of a file, as a row of its refusals shows. \"0x1, 0x2\" becomes \"0x1,0x2\".
  std::string list;
  for (const char c : words) {
    if (c != ' ') list += c;
  }
  return list;
}

// What --explain prints after the report.
std::string Verdict(const std::string& out) {
  // The first closing of an initializer ends the report, which holds for a run of one check, the
  // only kind --explain accepts. When there is none, the whole output is returned, so that a
  // failing comparison shows what the tool printed instead.
  const std::size_t end = out.find("};\n");
  return end == std::string::npos ? out : out.substr(end + 3);
}

TEST(ExpectedWords, HexWordsAreStrict) {
  struct sRow {
    const char* text;
    bool ok;
    std::uint32_t word;
  };
  // One to eight digits with at most one prefix, in either case. The refused rows include forms
  // that a library conversion may let through: strtoul, for example, skips the leading blank of \"
  // 1\" and stops quietly before the g of \"12g\". The word of a refused row is a filler and is
  // not compared.
  const sRow rows[] = {
      {"0", true, 0},
      {"1f2e3d4c", true, 0x1f2e3d4c},
      {"0x1F2E3D4C", true, 0x1f2e3d4c},
      {"0Xff", true, 0xff},
      {"ffffffff", true, 0xffffffff},
      {"0x", false, 0},
      {"", false, 0},
      {"123456789", false, 0},
      {"0x123456789", false, 0},
      {"0x-1", false, 0},
      {"12g", false, 0},
      {"x12", false, 0},
      {"0x0x1", false, 0},
      {" 1", false, 0},
  };
  for (const sRow& row : rows) {
    // No row expects 0xDEAD, so a parser that reports success without storing a word fails the
    // comparison below.
    std::uint32_t word = 0xDEAD;
    EXPECT_EQ(ParseHexWord(row.text, &word), row.ok) << row.text;
    if (row.ok) {
      EXPECT_EQ(word, row.word) << row.text;
    }
  }
  // The list form of --explain is as strict as a single word: no blank, no empty item, no comma at
  // either end. That strictness is what lets an argument such as words.txt fail here and be taken
  // for a path.
  std::vector<std::uint32_t> words;
  EXPECT_TRUE(ParseWordList("0x1,2,0X3,ffffffff,0", &words));
  EXPECT_EQ(words, (std::vector<std::uint32_t>{1, 2, 3, 0xffffffff, 0}));
  for (const char* text : {"1,,2", "1,2,", ",1", "1 ,2", "1;2", "words.txt"}) {
    EXPECT_FALSE(ParseWordList(text, &words)) << text;
  }
}

TEST(ExpectedWords, TextsOfWords) {
  std::vector<sNamedWords> checks;
  std::size_t line = 0;
  std::string token;
  // With false, all words of the text belong to one check, wherever the lines break. Commas,
  // blanks, tabs and CR LF separate them, and a # drops the rest of its line, so two lines with
  // words give the five words 1 to 5.
  ASSERT_TRUE(ParseWordsText("# from the station\r\n0x1, 2\t3,4\r\n\n 5 # last\n", false, &checks,
                             &line, &token));
  // A fatal assertion, because the next line indexes the vector; a wrong size must end the test
  // before an access out of range.
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].words, (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
  // With true, the first word of a line names a check and the rest are its words. The comment
  // hides \"c 5\" on the line of b, and c stands alone, which gives a check without words rather
  // than an error. Three checks in the vector also show that the one of the earlier call was
  // replaced, not added to.
  ASSERT_TRUE(ParseWordsText("a 1,2\n\n# b\nb 0x3 4 # c 5\nc\n", true, &checks, &line, &token));
  ASSERT_EQ(checks.size(), 3u);
  EXPECT_EQ(checks[0].name, "a");
  EXPECT_EQ(checks[1].words, (std::vector<std::uint32_t>{3, 4}));
  EXPECT_EQ(checks[2].name, "c");
  EXPECT_TRUE(checks[2].words.empty());
  // On a refusal, line counts from 1 and token is the offending word as typed; the message of the
  // tool, such as \"bad.txt:2: ...\", is built of the same two facts.
  EXPECT_FALSE(ParseWordsText("1 2\n3 0x1g\n", false, &checks, &line, &token));
  EXPECT_EQ(line, 2u);
  EXPECT_EQ(token, "0x1g");
  EXPECT_FALSE(ParseWordsText("a 1\nb 2 z\n", true, &checks, &line, &token));
  EXPECT_EQ(line, 2u);
  EXPECT_EQ(token, "z");
}

TEST(ExpectedWords, KindsOfFiles) {
  // The kind comes from the content alone, as no file name is passed. The hard case is a leading
  // #, which opens both a comment in a text of words and a preprocessor line in C, so the cases
  // below hold both, also with brackets, braces and slashes inside a comment, where they must not
  // decide.
  EXPECT_EQ(KindOfWordsFile(" \n{\"tool\": 1}"), WORDS_JSON);
  EXPECT_EQ(KindOfWordsFile("/* x */ sMISR a[]= {{1}};"), WORDS_C_FILE);
  EXPECT_EQ(KindOfWordsFile("#ifndef X\nsMISR a[]= {{1}};"), WORDS_C_FILE);
  EXPECT_EQ(KindOfWordsFile("1 2 3 4 5 # {x}"), WORDS_TEXT);
  EXPECT_EQ(KindOfWordsFile("# from /dev/ttyUSB0 [station 3]\n1 2 3 4 5"), WORDS_TEXT);
  EXPECT_EQ(KindOfWordsFile("# a\n/* b */"), WORDS_C_FILE);
}

TEST(ExpectedWords, JsonRecords) {
  std::vector<sNamedWords> checks;
  bool checksRecord = false;
  // Only the misr at the top level counts: the one nested in x is passed over, as are the values
  // there that could not be words. Of the two at the top, [8, 9] gives way to the later list,
  // whose 4294967295 is the largest value a word can hold.
  ASSERT_TRUE(ParseJsonRecordWords(
      "{\"tool\": \"tolvane\", \"x\": [{\"misr\": \"no\"}, -1.5e3, true, null, 0.9, 1.09E+19],\n"
      " \"misr\": [8, 9], \"misr\": [0, 4294967295, 7]}\n",
      &checks, &checksRecord));
  EXPECT_FALSE(checksRecord);
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].words, (std::vector<std::uint32_t>{0, 4294967295u, 7}));  // the last misr
  ASSERT_TRUE(ParseJsonRecordWords(
      "{\"checks\": [{\"name\": \"b\\u0061nk0\", \"misr\": [1, 2]}, {\"misr\": [], \"name\": "
      "\"c\"}], \"tool\": \"tolvane\"}",
      &checks, &checksRecord));
  EXPECT_TRUE(checksRecord);
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0].name, "bank0");
  EXPECT_EQ(checks[0].words, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(checks[1].name, "c");
  // \u escapes in UTF-8, each length at its bounds.
  ASSERT_TRUE(
      ParseJsonRecordWords("{\"tool\": \"tolvane\", \"checks\": [{\"name\": "
                           "\"\\u007f\\u0080\\u07ff\\u0800\\uFFFF\", \"misr\": []}]}",
                           &checks, &checksRecord));
  ASSERT_EQ(checks.size(), 1u);
  // U+007F is the last code of one byte, U+0080 and U+07FF bound two bytes (C2 80, DF BF), and
  // U+0800 and U+FFFF bound three (E0 A0 80, EF BF BF). The hex digits of the escapes come in both
  // cases.
  EXPECT_EQ(checks[0].name, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF");
  // The first four texts have the wrong or no tool, or not exactly one of misr and checks. Then
  // come words that are no plain integers of 32 bits, 4294967296 being 2^32, and text that is not
  // JSON. Bad escapes and unfinished numbers are refused even in x, a member whose value is
  // otherwise ignored.
  for (const char* text : {
           "{\"tool\": \"other\", \"misr\": [1]}",
           "{\"misr\": [1]}",
           "{\"tool\": \"tolvane\"}",
           "{\"tool\": \"tolvane\", \"misr\": [1], \"checks\": []}",
           "{\"tool\": \"tolvane\", \"misr\": [4294967296]}",
           "{\"tool\": \"tolvane\", \"misr\": [1.0]}",
           "{\"tool\": \"tolvane\", \"misr\": [-1]}",
           "{\"tool\": \"tolvane\", \"misr\": [01]}",
           "{\"tool\": \"tolvane\", \"misr\": [1,]}",
           "{\"tool\": \"tolvane\", \"misr\": [1]} x",
           "{\"tool\": \"tolvane\", \"misr\": [1]",
           "{\"tool\": \"tolvane\", \"checks\": [{\"misr\": [1]}]}",
           "{\"tool\": \"tolvane\", \"misr\": [1], \"x\": \"a\\qb\"}",
           "{\"tool\": \"tolvane\", \"misr\": [1], \"x\": [-, 2]}",
           "{\"tool\": \"tolvane\", \"misr\": [1], \"x\": [1., 2]}",
           "{\"tool\": \"tolvane\", \"misr\": [1], \"x\": [1e, 2]}",
           "{: 1, \"tool\": \"tolvane\", \"misr\": [1]}",
           "{\"tool\": \"tolvane\", \"checks\": [{\"name\": , \"misr\": [1]}]}",
       }) {
    EXPECT_FALSE(ParseJsonRecordWords(text, &checks, &checksRecord)) << text;
  }
  // Nesting far deeper than any record is refused, not followed down the stack.
  const std::string deep =
      "{\"tool\": \"tolvane\", \"misr\": [1], \"x\": " + std::string(100000, '[') +
      std::string(100000, ']') + "}";
  // The brackets balance and the other members make a good record, so the depth is the one thing
  // that can get this text refused.
  EXPECT_FALSE(ParseJsonRecordWords(deep, &checks, &checksRecord));
}

TEST(ExpectedWords, CFiles) {
  std::vector<sNamedWords> checks;
  // The decoys are brackets in comments, in a preprocessor line and in a string, and the braces of
  // the typedef. None of them may start an array or end one; only the two definitions with an
  // initializer count, in the order of the file.
  ASSERT_TRUE(
      ParseCFileWords("/* a[]= {{0x1}}; */\n#ifndef X\n#define Y [\n#endif\n// b[]\n"
                      "typedef struct { uint32_t w; } sMISR;\nconst char* s = \"[\";\n"
                      "sMISR a[]= {\n{0x00000001, 0X2}\n};\nsMISR_DFO b[] = { { 0xffffffff } } ;\n",
                      &checks));
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0].name, "a");
  EXPECT_EQ(checks[0].words, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(checks[1].name, "b");
  EXPECT_EQ(checks[1].words, (std::vector<std::uint32_t>{0xffffffff}));
  // As the tool writes them now: each array declared extern with the placement macros, then
  // defined with them.
  ASSERT_TRUE(ParseCFileWords(
      "#ifdef __cplusplus\nextern \"C\" {\n#endif\n"
      "extern TOLVANE_MISR_QUALIFIERS sMISR a[1] TOLVANE_MISR_ATTRIBUTES;\n"
      "extern TOLVANE_MISR_QUALIFIERS sMISR_DFO b[1];\n#ifdef __cplusplus\n}\n#endif\n"
      "TOLVANE_MISR_QUALIFIERS sMISR a[] TOLVANE_MISR_ATTRIBUTES= {\n{0x3, 0x4}\n};\n"
      "TOLVANE_MISR_QUALIFIERS sMISR_DFO b[] TOLVANE_MISR_ATTRIBUTES= {\n{0x5}\n};\n",
      &checks));
  // Two and not four: an extern declaration gives no check of its own, although it names the array
  // and has brackets.
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0].name, "a");
  EXPECT_EQ(checks[0].words, (std::vector<std::uint32_t>{3, 4}));
  EXPECT_EQ(checks[1].name, "b");
  EXPECT_EQ(checks[1].words, (std::vector<std::uint32_t>{5}));
  // An empty comment; a preprocessor line goes on after a backslash at the end of a line, LF
  // or CR LF, and no further.
  ASSERT_TRUE(ParseCFileWords(
      "/**/\n#define Y \\\n[\n#define Z \\\r\n[\r\n#define W \\\n\nsMISR a[]= {\n{0x1}\n};\n",
      &checks));
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].words, (std::vector<std::uint32_t>{1}));
  // Each text departs from the written form in one respect: no definition at all, a second name
  // where one placement macro may stand, a missing semicolon or comma, a second group of words,
  // words without 0x or with nine digits, a size in the brackets of a definition. The last two
  // hold a good array and are refused for the comment or string left open behind it.
  for (const char* text : {
           "/* no array */ int x;",
           "extern sMISR a[1] X;",
           "extern sMISR a[1] X Y;\nsMISR a[]= {\n{0x1}\n};",
           "extern sMISR a[1] X\nsMISR a[]= {\n{0x1}\n};",
           "sMISR a[] X Y= {\n{0x1}\n};",
           "sMISR a[] 0x1= {\n{0x1}\n};",
           "sMISR a[]= {\n{0x1, 0x2}, {0x3}\n};",
           "sMISR a[]= {\n{1, 2}\n};",
           "sMISR a[]= {\n{0x1, 0x123456789}\n};",
           "sMISR a[]= {\n{0x1 0x2}\n};",
           "sMISR a[]= {\n{0x1, 0x2}\n}",
           "sMISR a[5]= {\n{0x1, 0x2}\n};",
           "sMISR a[]= {\n{0x1}\n}; /* open",
           "sMISR a[]= {\n{0x1}\n}; \"open",
       }) {
    EXPECT_FALSE(ParseCFileWords(text, &checks)) << text;
  }
}

// The words that the tool writes are read back as they were written, in all three forms, for
// a single run and for a checks file; the verdict follows the report, and -o holds the report
// alone.
TEST(Expect, FilesOfTheToolAndTextsMatch) {
  TempDir dir;
  dir.Write("f.sx", Content(BLOCK_DATA));
  dir.Write("checks.txt",
            "a -t cf -m 0x260 -ba 0 -lo 0x5 -ea hs -as 1\n"
            "b -t dfo -m 0x660 -ba 0 -lo 0x3 -ea 327 -as 1\n");
  const std::vector<std::string> single = Join(CF_RUN, Split("-ea hs -s f.sx"));
  const std::vector<std::string> checks = Split("--checks-file checks.txt -s f.sx");
  // The words of each check come from a run of its own, so the loop below also proves that a
  // checks file computes for a and b what two separate runs do.
  const std::string a = WordsOf(Split("-t cf -m 0x260 -ba 0 -lo 0x5 -ea hs -as 1 -s f.sx"), dir);
  const std::string b = WordsOf(Split("-t dfo -m 0x660 -ba 0 -lo 0x3 -ea 327 -as 1 -s f.sx"), dir);
  for (const auto& run : {single, checks}) {
    const bool named = run == checks;
    // This run without --expect gives the reference report and the C and JSON files that are read
    // back later. The runs in the inner loop write neither, so w.c and w.json keep the content
    // from here.
    const sProcessResult written =
        RunTool(Join(run, Split("--c-file w.c --json-file w.json -o out.txt")), dir.path());
    ASSERT_EQ(written.exitStatus, 0) << written.out;
    const std::string report = written.out;
    dir.Write("w.txt",
              named ? "a " + a + "\n# the D Flash\nb " + b + "\n" : WordsOf(single, dir) + "\n");
    // As Notepad saves them, with a UTF-8 mark; a comment may hold anything.
    dir.Write("marked.json", "\xEF\xBB\xBF" + dir.Read("w.json"));
    dir.Write("marked.txt",
              "\xEF\xBB\xBF# read from /dev/ttyUSB0 [station 3]\n" + dir.Read("w.txt"));
    // The largest file taken: 1 MB.
    const std::string words = dir.Read("w.txt");
    // The blanks fill the file to exactly 1048576 bytes. The refusals below take one byte more, so
    // the two tests hold the limit from both sides.
    dir.Write("full.txt", words + std::string((1 << 20) - words.size(), ' '));
    for (const char* file : {"w.c", "w.json", "w.txt", "marked.json", "marked.txt", "full.txt"}) {
      SCOPED_TRACE(std::string(file) + (named ? " of a checks file" : ""));
      const sProcessResult result =
          RunTool(Join(run, {"--expect", file, "-o", "out.txt"}), dir.path());
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_EQ(result.out, report + "Signatures match " + file + ".\n");
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(LfText(dir.Read("out.txt")), report);
    }
    // The checks file is left out since --explain refuses it. The marked text serves here as well,
    // which shows that the file of observed words may have the mark and a comment too.
    if (!named) {
      const sProcessResult result =
          RunTool(Join(run, Split("--explain marked.txt -o out.txt")), dir.path());
      EXPECT_EQ(result.out, report + "The observed words match.\n");
      EXPECT_EQ(result.exitStatus, 0);
    }
  }
}

// A word that differs: every differing word on a line of its own, status 2, and no new output
// is written: each earlier file stays as it was. -o still holds the report.
TEST(Expect, DifferingWordsEndWithStatus2AndWriteNoNewOutput) {
  TempDir dir;
  dir.Write("f.sx", Content(BLOCK_DATA));
  // The address 0x7f000 lies in the high block, while a selects low blocks alone, so the words
  // computed for a without this option still apply. The option is there for the run with a patched
  // S-record file.
  dir.Write("checks.txt",
            "a -t cf -m 0x260 -ba 0 -lo 0x5 -ea hs -as 1 --insert-address 0x7f000\n"
            "b -t dfo -m 0x660 -ba 0 -lo 0x3 -ea 327 -as 1\n");
  const std::string a = WordsOf(Split("-t cf -m 0x260 -ba 0 -lo 0x5 -ea hs -as 1 -s f.sx"), dir);
  const std::string b = WordsOf(Split("-t dfo -m 0x660 -ba 0 -lo 0x3 -ea 327 -as 1 -s f.sx"), dir);
  // The same checks without --expect give the report to compare with. The patched file gets the
  // name p0.s19, which the run under test does not use.
  const std::string report =
      RunTool(Split("--checks-file checks.txt -s f.sx -o out.txt --patched-srecord-file p0.s19"),
              dir.path())
          .out;
  // Word 4 of a and word 0 of b changed, the latter typed short and in capitals: the message
  // shows each word as the report does.
  const std::string wrongA = a.substr(0, a.size() - 1) + (a.back() == '0' ? "1" : "0");
  // The replacement for word 0 of b must differ whatever was computed: it is 1, or 10 if the word
  // happens to be 1. Typed as 0X1 or 0XA, it must appear in the message as 0x00000001 or
  // 0x0000000a.
  const bool one = b.substr(0, b.find(',')) == "0x00000001";
  const std::string wrongB = (one ? "0XA" : "0X1") + b.substr(b.find(','));
  dir.Write("w.txt", "a " + wrongA + "\nb " + wrongB + "\n");
  const std::string earlier = "earlier content\n";
  for (const char* file : {"r.json", "r.c", "m.txt", "p.s19"}) dir.Write(file, earlier);
  const sProcessResult result =
      RunTool(Split("--checks-file checks.txt -s f.sx --expect w.txt -o out.txt --json-file "
                    "r.json --c-file r.c --map-file m.txt --patched-srecord-file p.s19"),
              dir.path());
  char expected[400];
  // Words count from 0, so the last of the five words of a, after its last comma, is word 4. The
  // temporary strings behind the c_str() calls live until the call ends, which is long enough
  // here; pointers kept for later would dangle.
  std::snprintf(expected, sizeof expected,
                "Signatures differ from w.txt:\n"
                "  check a word 4: %s, expected %s\n"
                "  check b word 0: %s, expected %s\n",
                a.substr(a.rfind(',') + 1).c_str(), wrongA.substr(wrongA.rfind(',') + 1).c_str(),
                b.substr(0, b.find(',')).c_str(), one ? "0x0000000a" : "0x00000001");
  EXPECT_EQ(result.out, report + expected);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.err, "");
  for (const char* file : {"r.json", "r.c", "m.txt", "p.s19"}) EXPECT_EQ(dir.Read(file), earlier);
  EXPECT_EQ(LfText(dir.Read("out.txt")), report);
  // The expect file is input only and has to survive the run as well.
  EXPECT_EQ(dir.Read("w.txt"), "a " + wrongA + "\nb " + wrongB + "\n");
}

// One run that must be refused. The name labels a failure, args come after \"-o out.txt\", and out
// is the whole standard output, so a message with anything before or after it fails.
struct sRefusal {
  std::string name;
  std::vector<std::string> args;
  std::string out;
};

// Every refusal ends with status 1 before anything is written: no report, no -o file.
void RunRefusals(const std::vector<sRefusal>& rows, const TempDir& dir) {
  for (const sRefusal& row : rows) {
    SCOPED_TRACE(row.name);
    // The output option comes first so that a row can override it with a -o of its own, as the row
    // that writes onto the expect file does.
    const sProcessResult result = RunTool(Join(Split("-o out.txt"), row.args), dir.path());
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "");
    // The rows share one directory. A row that wrongly wrote out.txt would make the rows after it
    // fail as well, so the first failure is the one to look at.
    EXPECT_FALSE(dir.Exists("out.txt"));
  }
}

TEST(Expect, Refusals) {
  TempDir dir;
  dir.Write("f.sx", Content(BLOCK_DATA));
  dir.Write("checks.txt", "a -t cf -m 0x260 -ba 0 -lo 0x5 -ea hs -as 1\n");
  dir.Write("other.json", "{\"tool\": \"other\", \"misr\": [1, 2, 3, 4, 5]}\n");
  dir.Write("checks.json",
            "{\"tool\": \"tolvane\", \"checks\": [{\"name\": \"a\", \"misr\": [1, 2, 3, 4, 5]}]}");
  dir.Write("single.json", "{\"tool\": \"tolvane\", \"misr\": [1, 2, 3, 4, 5]}");
  dir.Write("bad.c", "sMISR exp_MISR[]= {\n{0x1, 0x2, 0x3, 0x4, 5}\n};\n");
  dir.Write("two.c", "sMISR a[]= {\n{0x1, 0x2, 0x3, 0x4, 0x5}\n};\nsMISR b[]= {\n{0x1}\n};\n");
  dir.Write("bad.txt", "1 2 3\n4 0x123456789\n");
  dir.Write("four.txt", "1 2 3 4\n");
  dir.Write("b.txt", "b 1 2 3 4 5\n");
  dir.Write("named.json",
            "{\"tool\": \"tolvane\", \"checks\": [{\"name\": \"a\\u0007\\n\", \"misr\": [1]}]}");
  // One byte more than the largest file accepted.
  dir.Write("large.txt", std::string((1 << 20) + 1, ' '));
  // The length is given because the string holds zero bytes, at which a constructor from a plain
  // literal would stop. The literal is split so that the digits 1 and 2 are not read as part of
  // the \\xFE and \\0 escapes before them.
  dir.Write("utf16.txt", std::string("\xFF\xFE"
                                     "1\0 \0"
                                     "2\0",
                                     8));
  // The start of an ELF file: a word of 36 bytes without a blank.
  dir.Write("binary.elf", std::string("\x7F"
                                      "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0\0"
                                      "\x10\0\0\0\0\0\0@\0\0\0",
                                      36));
  const std::vector<std::string> run = Join(CF_RUN, Split("-ea hs -s f.sx"));
  const std::vector<std::string> checks = Split("--checks-file checks.txt -s f.sx");
  // The messages are compared to the letter. For the binary file, 32 of the 36 bytes appear, those
  // that cannot be printed as \\x and two digits; three of the four dots mark the cut and the last
  // ends the sentence. The control characters in a check's name are shown the same way. The last
  // row spells the path as ./four.txt: another spelling must still be known as the same file.
  RunRefusals(
      {
          {"no such file", Join(run, Split("--expect none.txt")),
           "Cannot open the expect file for reading: none.txt.\n"},
          {"larger than 1 MB", Join(run, Split("--expect large.txt")),
           "The expect file is larger than 1 MB: large.txt.\n"},
          {"a JSON record of another tool", Join(run, Split("--expect other.json")),
           std::string("\nother.json: Not a JSON record of tolvane.\n") + HINT},
          {"a record of a checks file for a single run", Join(run, Split("--expect checks.json")),
           std::string("\nchecks.json: A JSON record of a checks file, for a run of one check.\n") +
               HINT},
          {"a record of a single run for a checks file",
           Join(checks, Split("--expect single.json")),
           std::string("\nsingle.json: A JSON record of one check, for a run of a checks file.\n") +
               HINT},
          {"a C file with a word that is not hex", Join(run, Split("--expect bad.c")),
           std::string("\nbad.c: Not a C file of tolvane.\n") + HINT},
          {"a C file of two arrays for one check", Join(run, Split("--expect two.c")),
           std::string("\ntwo.c: The words of 2 checks, for a run of 1.\n") + HINT},
          {"a text with a word of nine digits", Join(run, Split("--expect bad.txt")),
           std::string("\nbad.txt:2: Not a hex word of one to eight digits: 0x123456789.\n") +
               HINT},
          {"a UTF-16 file", Join(run, Split("--expect utf16.txt")),
           "The expect file is UTF-16 encoded; save it as UTF-8 or ASCII: utf16.txt.\n"},
          {"a binary file: its first bytes shown", Join(run, Split("--expect binary.elf")),
           std::string(
               "\nbinary.elf:1: Not a hex word of one to eight digits: "
               "\\x7FELF\\x02\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x03\\x00>"
               "\\x00\\x01\\x00\\x00\\x00\\x00\\x10\\x00\\x00\\x00\\x00\\x00\\x00....\n") +
               HINT},
          {"four words for five", Join(run, Split("--expect four.txt")),
           std::string("\nfour.txt: Check exp_MISR: 4 words, the report has 5.\n") + HINT},
          {"another check's name", Join(checks, Split("--expect b.txt")),
           std::string("\nb.txt: Check b where the run has check a.\n") + HINT},
          {"another check's name, shown as a word", Join(checks, Split("--expect named.json")),
           std::string("\nnamed.json: Check a\\x07\\x0A where the run has check a.\n") + HINT},
          {"-o on the expect file", Join(run, Split("--expect four.txt -o x -o four.txt")),
           "Cannot write output to the expect file: four.txt.\n"},
          {"a JSON record on the expect file",
           Join(run, Split("--expect four.txt --json-file ./four.txt")),
           "Cannot write JSON record to the expect file: ./four.txt.\n"},
      },
      dir);
#if !defined(_WIN32)
  // A file that fails on reading exists on POSIX only.
  RunRefusals({{"a read error", Join(run, Split("--expect /proc/self/mem")),
                "Cannot read the expect file: /proc/self/mem.\n"}},
              dir);
#endif
}

TEST(Explain, Refusals) {
  TempDir dir;
  dir.Write("f.sx", Content(BLOCK_DATA));
  dir.Write("checks.txt", "a -t cf -m 0x260 -ba 0 -lo 0x5 -ea hs -as 1\n");
  dir.Write("four.txt", "1 2 3 4\n");
  dir.Write("bad.txt", "1 2 3 4\n5,x\n");
  dir.Write("utf16.txt", std::string("\xFF\xFE"
                                     "1\0",
                                     4));
  const std::vector<std::string> run = Join(CF_RUN, Split("-ea hs -s f.sx"));
  const std::vector<std::string> dfo = Split("-t dfo -m 0x660 -ba 0 -lo 0x3 -ea 327 -as 1 -s f.sx");
  // An argument of two or five good words, the sizes of the reports here, is taken as a list and
  // refused for its count. Three words, a word of nine digits or blanks make it a path, so the
  // error expected is that of a file that does not open. Words read from a file get the count
  // check too, with the file named.
  RunRefusals(
      {
          {"with a checks file", Split("--checks-file checks.txt -s f.sx --explain 1,2"),
           std::string("\nOption --explain cannot be given with --checks-file: it explains the "
                       "words of one check.\n") +
               HINT},
          {"with --expect", Join(run, Split("--explain 1,2,3,4,5 --expect four.txt")),
           std::string("\nOptions --expect and --explain cannot be given together.\n") + HINT},
          {"five words for Optimized D Flash", Join(dfo, Split("--explain 1,2,3,4,5")),
           std::string("\nInvalid input of observed words: 5 words, the report has 2.\n") + HINT},
          {"two words for C Flash", Join(run, Split("--explain 0x1,0x2")),
           std::string("\nInvalid input of observed words: 2 words, the report has 5.\n") + HINT},
          {"three words are a path", Join(run, Split("--explain 1,2,3")),
           "Cannot open the file of observed words for reading: 1,2,3.\n"},
          {"a word of nine digits makes a path", Join(run, Split("--explain 1,2,3,4,123456789")),
           "Cannot open the file of observed words for reading: 1,2,3,4,123456789.\n"},
          {"blanks make a path", Join(run, {"--explain", "1, 2, 3, 4, 5"}),
           "Cannot open the file of observed words for reading: 1, 2, 3, 4, 5.\n"},
          {"a file of four words", Join(run, Split("--explain four.txt")),
           std::string("\nfour.txt: The file holds 4 words, the report has 5.\n") + HINT},
          {"a UTF-16 file", Join(run, Split("--explain utf16.txt")),
           "The file of observed words is UTF-16 encoded; save it as UTF-8 or ASCII: utf16.txt.\n"},
          {"a file with a word that is not hex", Join(run, Split("--explain bad.txt")),
           std::string("\nbad.txt:2: Not a hex word of one to eight digits: x.\n") + HINT},
          {"a C file on the file of words",
           Join(run, Split("--explain four.txt --c-file four.txt")),
           "Cannot write C file to the file of observed words: four.txt.\n"},
      },
      dir);
#if !defined(_WIN32)
  // This file opens, but reading from its start fails because address 0 is not mapped. It
  // therefore reaches the read error rather than the message for a file that cannot be opened.
  RunRefusals({{"a read error", Join(run, Split("--explain /proc/self/mem")),
                "Cannot read the file of observed words: /proc/self/mem.\n"}},
              dir);
#endif
}

// One row of ExpectExplained. The change is split at blanks and appended to the given options; the
// explanation is the complete text expected after \"Explained by: \".
struct sHypothesis {
  const char* change;       // the options of the changed run, or its content
  const char* explanation;  // the line that must name it
};

// Each kind of change, made by computing the words of the changed run, is named among the
// explanations of those words.
void ExpectExplained(const std::vector<std::string>& given, const std::vector<sHypothesis>& rows,
                     const TempDir& dir) {
  for (const sHypothesis& row : rows) {
    SCOPED_TRACE(row.change);
    std::vector<std::string> changed = Join(given, Split(row.change));
    // The observed words come from a real run with the change, not from constants, so the rows
    // stay valid when the content changes.
    const std::string words = WordsOf(changed, dir);
    const sProcessResult result = RunTool(Join(given, {"--explain", words}), dir.path());
    // An explanation does not make the run a success: the words still differ from the report,
    // hence status 2.
    EXPECT_EQ(result.exitStatus, 2);
    // Other explanations may stand beside the expected one, so the line is searched for and not
    // compared with the whole verdict. The newline at the end matters: without it \"-as 0\" would
    // also be found in \"-as 0 -ea hm\".
    EXPECT_NE(Verdict(result.out).find(std::string("Explained by: ") + row.explanation + "\n"),
              std::string::npos)
        << result.out;
  }
}

// The rows for masks change one bit each, adding or dropping one block: from 0x5, flipping 0x2
// gives 0x7, flipping 0x1 gives 0x4 and flipping 0x8 gives 0xd. Sequence, code and interleave also
// appear combined, since the tool counts a mix of them as one explanation.
TEST(Explain, EveryKindOfChangeIsNamed) {
  TempDir dir;
  dir.Write("f.sx", Content(BLOCK_DATA));
  std::vector<std::uint32_t> withoutLow2 = BLOCK_DATA, withoutMid1 = BLOCK_DATA,
                             withoutHigh0 = BLOCK_DATA;
  withoutLow2.erase(withoutLow2.begin() + 1);
  withoutMid1.erase(withoutMid1.begin() + 3);
  // Both remaining entries go, 0x50000 and 0x70000, as they lie in the same high block; removing
  // one would leave the block partly filled and not erased.
  withoutHigh0.erase(withoutHigh0.begin() + 4, withoutHigh0.end());
  dir.Write("low2.sx", Content(withoutLow2));
  dir.Write("mid1.sx", Content(withoutMid1));
  dir.Write("high0.sx", Content(withoutHigh0));
  // A header record alone: a valid file without any data, which stands for an erased array.
  dir.Write("erased.sx", "S0030000FC\n");
  // The later -s wins: the device holds that content.
  ExpectExplained(Join(CF_RUN, Split("-ea hs -s f.sx")),
                  {
                      {"-as 0", "-as 0"},
                      {"-ea hm", "-ea hm"},
                      {"-i 1 -bi 0", "-i 1 -bi 0"},
                      {"-i 1 -bi 1", "-i 1 -bi 1"},
                      {"-as 0 -ea hm", "-as 0 -ea hm"},
                      {"-as 0 -i 1 -bi 1", "-as 0 -i 1 -bi 1"},
                      {"-ea hm -i 1 -bi 0", "-ea hm -i 1 -bi 0"},
                      {"-as 0 -ea hm -i 1 -bi 1", "-as 0 -ea hm -i 1 -bi 1"},
                      {"-lo 0x7", "-lo 0x7"},
                      {"-lo 0x4", "-lo 0x4"},
                      {"-mi 0x1", "-mi 0x1"},
                      {"-hi 0x0", "-hi 0x0"},
                      {"-s low2.sx", "low block 2 erased"},
                      {"-s mid1.sx", "mid block 1 erased"},
                      {"-s high0.sx", "high block 0 erased"},
                      {"-s erased.sx", "the array erased"},
                  },
                  dir);
  // An interleaved run: the other bank, and no interleave; the proprietary sequence.
  ExpectExplained(Join(CF_RUN, Split("-ea hm -i 1 -bi 1 -as 0 -s f.sx")),
                  {
                      {"-bi 0", "-bi 0"},
                      {"-i 0", "-i 0"},
                      {"-as 1 -i 0", "-as 1 -i 0"},
                      {"-ea hs -bi 0", "-ea hs -bi 0"},
                      {"-hi 0x0", "-hi 0x0"},
                      {"-s erased.sx", "the array erased"},
                  },
                  dir);
  // No low block left, with mid and high masks alike: still a selection.
  ExpectExplained(Join(CF_RUN, Split("-ea hs -lo 0x1 -mi 0x1 -s f.sx")), {{"-lo 0x0", "-lo 0x0"}},
                  dir);
  // D Flash: both sequences and codes, its mid and high blocks.
  ExpectExplained(Split("-t df -m 0x260 -ba 0 -lo 0x5 -mi 0x3 -hi 0x1 -ea hs -as 1 -s f.sx"),
                  {
                      {"-as 0", "-as 0"},
                      {"-as 0 -ea hm", "-as 0 -ea hm"},
                      {"-mi 0x1", "-mi 0x1"},
                      {"-s mid1.sx", "mid block 1 erased"},
                      {"-s high0.sx", "high block 0 erased"},
                  },
                  dir);
  // Optimized D Flash: one sequence, one code, no bank mapping; its blocks.
  ExpectExplained(Split("-t dfo -m 0x660 -ba 0 -lo 0x5 -ea 327 -as 1 -s f.sx"),
                  {
                      {"-lo 0xd", "-lo 0xd"},
                      {"-lo 0x1", "-lo 0x1"},
                      {"-s low2.sx", "low block 2 erased"},
                  },
                  dir);
}

// The whole verdict, in the order of the kinds of change; runs that compute the same words as
// the given one or an earlier one are tried once: 327 is hs for C Flash and D Flash, the bank
// does not change how a D Flash is loaded.
TEST(Explain, VerdictLinesInTheirOrder) {
  TempDir dir;
  dir.Write("f.sx", Content(BLOCK_DATA));
  dir.Write("low0.sx", Content({0x100}));
  dir.Write("erased.sx", "S0030000FC\n");
  struct sRow {
    std::vector<std::string> given;
    std::vector<std::string> device;  // the run whose words the device gives
    std::string verdict;
  };
  // In the first row the device ran with 327, yet the line says hs, the name under which those
  // words are tried. In the second the device used bank 1, but bank 0 is tried first and gives the
  // same words, so bank 1 gets no line.
  const std::vector<sRow> rows = {
      {Join(CF_RUN, Split("-ea hm -s f.sx")), Join(CF_RUN, Split("-ea 327 -s f.sx")),
       "Explained by: -ea hs\n"},
      {Split("-t df -m 0x260 -ba 0 -lo 0x5 -ea hs -as 0 -s f.sx"),
       Split("-t df -m 0x260 -ba 0 -lo 0x5 -ea hs -as 0 -i 1 -bi 1 -s f.sx"),
       "Explained by: -i 1 -bi 0\n"},
      // Data in low block 0 only, which alone is selected: its erasure is that of the array.
      // Interleave with bank 1 reads the data of 0x40000 on, of which there is none; erased
      // lines have the same check bits under every code.
      {Split("-t cf -m 0x260 -ba 0 -lo 0x1 -ea hs -as 1 -s low0.sx"),
       Split("-t cf -m 0x260 -ba 0 -lo 0x1 -ea hs -as 1 -s erased.sx"),
       "Explained by: -i 1 -bi 1\n"
       "Explained by: -ea hm -i 1 -bi 1\n"
       "Explained by: low block 0 erased\n"
       "Explained by: the array erased\n"},
      {Join(CF_RUN, Split("-ea hs -s f.sx")), Join(CF_RUN, Split("-ea hs -s f.sx")),
       "The observed words match.\n"},
  };
  for (const sRow& row : rows) {
    const sProcessResult result =
        RunTool(Join(row.given, {"--explain", WordsOf(row.device, dir)}), dir.path());
    // The complete verdict is compared here, so an extra line, a repeated one or another order
    // fails, which the search in ExpectExplained would not notice.
    EXPECT_EQ(Verdict(result.out), row.verdict);
    EXPECT_EQ(result.exitStatus, row.verdict == "The observed words match.\n" ? 0 : 2);
    EXPECT_EQ(result.err, "");
  }
  // Words that no single change explains, from a file of words.
  dir.Write("observed.txt", "# read from the device\n1 2 3 4 5\n");
  const sProcessResult result =
      RunTool(Join(CF_RUN, Split("-ea hs -s f.sx --explain observed.txt -o out.txt")), dir.path());
  EXPECT_EQ(Verdict(result.out), "No single change explains the observed words.\n");
  EXPECT_EQ(result.exitStatus, 2);
  // -o holds the report alone.
  EXPECT_EQ(LfText(dir.Read("out.txt")) + "No single change explains the observed words.\n",
            result.out);
}

// The JSON record holds the words compared with and the verdict; --explain writes its files at
// status 2 too, replacing earlier ones.
TEST(Verdict, JsonRecordHoldsTheWordsAndTheResult) {
  TempDir dir;
  dir.Write("f.sx", Content(BLOCK_DATA));
  dir.Write("checks.txt",
            "a -t cf -m 0x260 -ba 0 -lo 0x5 -ea hs -as 1\n"
            "b -t dfo -m 0x660 -ba 0 -lo 0x3 -ea 327 -as 1\n");
  const std::string a = WordsOf(Split("-t cf -m 0x260 -ba 0 -lo 0x5 -ea hs -as 1 -s f.sx"), dir);
  const std::string b = WordsOf(Split("-t dfo -m 0x660 -ba 0 -lo 0x3 -ea 327 -as 1 -s f.sx"), dir);
  dir.Write("w.txt", "a " + a + "\nb " + b + "\n");
  ASSERT_EQ(RunTool(Split("--checks-file checks.txt -s f.sx --expect w.txt --json-file r.json"),
                    dir.path())
                .exitStatus,
            0);
  const nlohmann::json expect = nlohmann::json::parse(dir.Read("r.json")).at("expect");
  EXPECT_EQ(expect.at("path"), "w.txt");
  EXPECT_EQ(expect.at("result"), "match");
  ASSERT_EQ(expect.at("checks").size(), 2u);
  // The checks in the record stand in the order of the checks file, b being the second.
  EXPECT_EQ(expect.at("checks")[1].at("name"), "b");
  std::vector<std::uint32_t> words;
  ASSERT_TRUE(ParseWordList(b, &words));
  // The record holds the words as JSON numbers and b is hex text, so b is parsed first and the
  // values are compared.
  EXPECT_EQ(expect.at("checks")[1].at("misr").get<std::vector<std::uint32_t>>(), words);

  // This content is not JSON, so the parse after the next run succeeds only if the file was
  // replaced. With --expect, the same status 2 would have left it alone.
  dir.Write("r.json", "earlier\n");
  const std::vector<std::string> run = Join(CF_RUN, Split("-ea hs -s f.sx --json-file r.json"));
  const std::string hm = WordsOf(Join(CF_RUN, Split("-ea hm -s f.sx")), dir);
  ASSERT_EQ(RunTool(Join(run, {"--explain", hm}), dir.path()).exitStatus, 2);
  nlohmann::json record = nlohmann::json::parse(dir.Read("r.json"));
  ASSERT_TRUE(ParseWordList(hm, &words));
  EXPECT_EQ(record.at("explain").at("observed").get<std::vector<std::uint32_t>>(), words);
  EXPECT_EQ(record.at("explain").at("result"), "differ");
  // The explanation stands without the \"Explained by: \" of the printed line, and the array holds
  // nothing else.
  EXPECT_EQ(record.at("explain").at("explanations"), nlohmann::json::array({"-ea hm"}));
  EXPECT_EQ(record.count("expect"), 0u);
  ASSERT_EQ(RunTool(Join(run, {"--explain", WordsOf(Join(CF_RUN, Split("-ea hs -s f.sx")), dir)}),
                    dir.path())
                .exitStatus,
            0);
  record = nlohmann::json::parse(dir.Read("r.json"));
  EXPECT_EQ(record.at("explain").at("result"), "match");
  // The member must exist even when there is nothing to explain, because at() throws on a missing
  // key; a match gives an empty array.
  EXPECT_TRUE(record.at("explain").at("explanations").empty());
}

}  // namespace
