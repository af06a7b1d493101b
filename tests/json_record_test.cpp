// The JSON record of --json-file, read with a real JSON parser: fixed keys, settings, the S-record
// file's facts, every block of the layout, the load totals and the words of the report.
#include "lib/output/json_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lib/hash/sha256.h"
#include "support/process.h"

namespace {

using nlohmann::json;

// An S3 record; the checksum is never read.
std::string S3(std::uint32_t address, const std::vector<std::uint8_t>& data) {
  // The count byte covers the four address bytes, the data and the checksum, hence size + 5: 16
  // data bytes give 21, written as 15 in hex. Two digits hold at most 255, so one record can carry
  // at most 250 data bytes.
  std::string record = "S3" + Hex(static_cast<std::uint32_t>(data.size() + 5), 2) + Hex(address, 8);
  for (std::uint8_t byte : data) record += Hex(byte, 2);
  return record + "00\n";
}

// Gives the expected digest in the text form that the record uses: 64 hex digits, with the 65th
// element of the buffer for the terminating zero that the conversion to std::string needs.
std::string Sha256Hex(const std::string& content) {
  sSha256 hash;
  Sha256Start(&hash);
  Sha256Add(&hash, content.data(), content.size());
  char hex[65];
  Sha256Finish(&hash, hex);
  return hex;
}

// The words of the report's initializer line, in standard output as printed.
std::vector<std::uint32_t> ReportWords(const std::string& out) {
  // The text searched is raw standard output, so the line break inside this head has to go through
  // PlatformText before the search.
  const std::string head = PlatformText("sMISR exp_MISR[]= {\n{");
  std::vector<std::uint32_t> words;
  std::size_t at = out.find(head);
  // Output without the initializer gives an empty list instead of an exception. Callers therefore
  // check the number of words or that there are some, since two empty lists would compare equal.
  if (at == std::string::npos) return words;
  // The head holds no closing brace, so the first one found from its start ends the word list. The
  // substring is just what lies between the inner braces.
  std::istringstream line(out.substr(at + head.size(), out.find('}', at) - at - head.size()));
  for (std::string word; std::getline(line, word, ',');) {
    // With base 16, stoul skips leading blanks and accepts a 0x prefix, so the pieces between
    // commas need no trimming. A piece without a hex digit throws and fails the test.
    words.push_back(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
  }
  return words;
}

// What one run leaves behind: the process result and the parsed record. The record stays a JSON
// null if the tool wrote no file, so check the exit status before reading keys from it, as at()
// throws on null.
struct sRun {
  sProcessResult result;
  json record;
};

// Runs the tool in a directory holding in.sx and returns its JSON record, parsed.
sRun RunWithJson(const std::vector<std::string>& args, const std::string& content) {
  TempDir dir;
  dir.Write("in.sx", content);
  std::vector<std::string> all = args;
  // Relative names are used because the record repeats paths as they were given: the tests expect
  // exactly "in.sx" and "record.json", which a temporary directory's full path would spoil.
  for (const char* word : {"-s", "in.sx", "--json-file", "record.json"}) all.push_back(word);
  sRun run{RunTolvane(all, dir.path()), json()};
  if (dir.Exists("record.json")) run.record = json::parse(dir.Read("record.json"));
  return run;
}

// One run and all that its record must say. The arguments leave out the input and the JSON file,
// which RunWithJson adds. The settings and totals are compared as whole objects, so a key added to
// the record must be added to each case too.
struct sJsonCase {
  std::string name;
  std::string args;
  std::string content;
  json settings;
  std::uint64_t arraySize;
  std::uint64_t extent;  // the proprietary sequence feeds no offset at or beyond it
  json totals;
  std::map<std::string, std::uint64_t> programmed;  // "space index" -> programmed bytes; others 0
  std::vector<std::string> layout;                  // "space index start end", when checked
};

// Builds names such as "mid 1". The same form is the key of sJsonCase::programmed and the start of
// each layout entry, so the three must change together.
std::string BlockName(const json& block) {
  return block.at("space").get<std::string>() + " " + std::to_string(block.at("index").get<int>());
}

// Reads the mask after clipping ("low_select"), not the one from the command line
// ("low_select_given"). With -lo 0xff on an array of four low blocks the two are 0xf and 0xff.
std::uint64_t MaskOf(const json& settings, const std::string& space) {
  return settings.at(space + "_select").get<std::uint64_t>();
}

// Rows with the sequential address order give MB * 1024 as their extent. The value is not
// consulted there, because the test tests for the sequential order first.
const std::uint64_t MB = 0x100000;

// Block offsets count from the effective base. In the first case the record at 0x70000 lies
// 0x30000 = 196608 past the base 0x40000, which is the start of mid 1. Mask 2 selects that block.
// Of its four bytes three count as programmed, as 0xFF is the erased value. The eight bytes at
// 0x30000 lie below the base and count only as outside the array, so data_bytes is 16 + 4 + 8 =
// 28.
std::vector<sJsonCase> Cases() {
  // Zero bytes count as programmed data, just as other values than 0xFF do: a block holding this
  // line is expected to report 16 bytes.
  const std::vector<std::uint8_t> zeros(16, 0x00);
  // The interleaved case spreads 64 such bytes: 32 belong to the other bank and appear in no
  // block, while mid 0 and high 0 get 16 each. Its high mask 0x1001 loses bit 12 and becomes 1.
  const std::vector<std::uint8_t> fives(16, 0x5A);
  // In the Optimized D Flash case, 0x80C000 is offset 49152, the start of low 3, and 0x810000 is
  // the first address past the 0x10000 byte array, so its two bytes are outside. In the case with
  // base 0x180000 the effective base is 0x280000, which puts the 16 bytes at 0x180000 outside. The
  // last case holds only an S0 header, which is not a data record, and the run must still succeed.
  return {
      {"C Flash at 0x40000, a mid block, data outside the array",
       "-t cf -m 0x260 -ba 0x40000 -lo 1 -mi 2 -ea hs -as 1",
       S3(0x40000, zeros) + S3(0x70000, {0x11, 0xFF, 0x22, 0x33}) +
           S3(0x30000, std::vector<std::uint8_t>(8, 0x44)),
       {{"flash_type", "cf"},
        {"mcr_value", 0x260},
        {"base_address", 0x40000},
        {"effective_base", 0x40000},
        {"interleaved", false},
        {"bank_index", 0},
        {"ecc_algorithm", "hs"},
        {"ecc_algorithm_used", "hs"},
        {"address_sequence", "sequential"},
        {"low_select_given", 1},
        {"low_select", 1},
        {"mid_select_given", 2},
        {"mid_select", 2},
        {"high_select_given", 0},
        {"high_select", 0},
        {"insert_address", nullptr},
        {"insert_symbol", nullptr},
        {"out_file", nullptr},
        {"json_file", "record.json"},
        {"map_file", nullptr},
        {"c_file", nullptr},
        {"h_file", nullptr},
        {"patched_srecord_file", nullptr},
        {"require_data", false}},
       0x80000,
       MB * 1024,
       {{"data_records", 3}, {"data_bytes", 28}, {"outside_array", 8}, {"other_bank", 0}},
       {{"low 0", 16}, {"mid 1", 3}},
       {"low 0 0 16384", "low 1 16384 32768", "low 2 32768 49152", "low 3 49152 65536",
        "mid 0 65536 196608", "mid 1 196608 327680", "high 0 327680 524288"}},
      {"interleaved C Flash, bank 1, the other bank's lines, a clipped high mask",
       "-t cf -m 0x570 -ba 0 -i true -bi 1 -lo 1 -mi 1 -hi 0x1001 -ea hm -as 0 "
       "--require-data 1 -o out.txt",
       S3(0x0, fives) + S3(0x40000, fives) + S3(0x80000, std::vector<std::uint8_t>(32, 0x5A)),
       {{"flash_type", "cf"},
        {"mcr_value", 0x570},
        {"base_address", 0},
        {"effective_base", 0},
        {"interleaved", true},
        {"bank_index", 1},
        {"ecc_algorithm", "hm"},
        {"ecc_algorithm_used", "hm"},
        {"address_sequence", "proprietary"},
        {"low_select_given", 1},
        {"low_select", 1},
        {"mid_select_given", 1},
        {"mid_select", 1},
        {"high_select_given", 0x1001},
        {"high_select", 1},
        {"insert_address", nullptr},
        {"insert_symbol", nullptr},
        {"out_file", "out.txt"},
        {"json_file", "record.json"},
        {"map_file", nullptr},
        {"c_file", nullptr},
        {"h_file", nullptr},
        {"patched_srecord_file", nullptr},
        {"require_data", true}},
       2 * MB,
       2 * MB,
       {{"data_records", 3}, {"data_bytes", 64}, {"outside_array", 0}, {"other_bank", 32}},
       {{"mid 0", 16}, {"high 0", 16}},
       {}},
      {"Optimized D Flash: two words, a byte past the array",
       "-t dfo -m 0x660 -ba 0x800000 -lo 0xff -ea 327 -as 1",
       S3(0x80C000, {1, 2, 3, 4}) + S3(0x810000, {5, 6}),
       {{"flash_type", "dfo"},
        {"mcr_value", 0x660},
        {"base_address", 0x800000},
        {"effective_base", 0x800000},
        {"interleaved", false},
        {"bank_index", 0},
        {"ecc_algorithm", "327"},
        {"ecc_algorithm_used", "327"},
        {"address_sequence", "sequential"},
        {"low_select_given", 0xff},
        {"low_select", 0xf},
        {"mid_select_given", 0},
        {"mid_select", 0},
        {"high_select_given", 0},
        {"high_select", 0},
        {"insert_address", nullptr},
        {"insert_symbol", nullptr},
        {"out_file", nullptr},
        {"json_file", "record.json"},
        {"map_file", nullptr},
        {"c_file", nullptr},
        {"h_file", nullptr},
        {"patched_srecord_file", nullptr},
        {"require_data", false}},
       0x10000,
       MB * 1024,
       {{"data_records", 2}, {"data_bytes", 6}, {"outside_array", 2}, {"other_bank", 0}},
       {{"low 3", 4}},
       {"low 0 0 16384", "low 1 16384 32768", "low 2 32768 49152", "low 3 49152 65536"}},
      {"base 0x180000: the array at 0x280000 and the high window",
       "-t df -m 0x370 -ba 0x180000 -hi 1 -ea hs -as 0",
       S3(0x180000, fives) + S3(0x280000, zeros) + S3(0x480000, fives),
       {{"flash_type", "df"},
        {"mcr_value", 0x370},
        {"base_address", 0x180000},
        {"effective_base", 0x280000},
        {"interleaved", false},
        {"bank_index", 0},
        {"ecc_algorithm", "hs"},
        {"ecc_algorithm_used", "hs"},
        {"address_sequence", "proprietary"},
        {"low_select_given", 0},
        {"low_select", 0},
        {"mid_select_given", 0},
        {"mid_select", 0},
        {"high_select_given", 1},
        {"high_select", 1},
        {"insert_address", nullptr},
        {"insert_symbol", nullptr},
        {"out_file", nullptr},
        {"json_file", "record.json"},
        {"map_file", nullptr},
        {"c_file", nullptr},
        {"h_file", nullptr},
        {"patched_srecord_file", nullptr},
        {"require_data", false}},
       MB,
       2 * MB,
       {{"data_records", 3}, {"data_bytes", 48}, {"outside_array", 16}, {"other_bank", 0}},
       {{"low 0", 16}, {"high 0", 16}},
       {}},
      {"1 MB at 0x40000, proprietary: the selected high blocks are not fed",
       "-t cf -m 0x370 -ba 0x40000 -lo 1 -hi 0xff -ea hs -as 0",
       "S00600004844521B\n",
       {{"flash_type", "cf"},
        {"mcr_value", 0x370},
        {"base_address", 0x40000},
        {"effective_base", 0x40000},
        {"interleaved", false},
        {"bank_index", 0},
        {"ecc_algorithm", "hs"},
        {"ecc_algorithm_used", "hs"},
        {"address_sequence", "proprietary"},
        {"low_select_given", 1},
        {"low_select", 1},
        {"mid_select_given", 0},
        {"mid_select", 0},
        {"high_select_given", 0xff},
        {"high_select", 0xf},
        {"insert_address", nullptr},
        {"insert_symbol", nullptr},
        {"out_file", nullptr},
        {"json_file", "record.json"},
        {"map_file", nullptr},
        {"c_file", nullptr},
        {"h_file", nullptr},
        {"patched_srecord_file", nullptr},
        {"require_data", false}},
       MB,
       0x80000,
       {{"data_records", 0}, {"data_bytes", 0}, {"outside_array", 0}, {"other_bank", 0}},
       {},
       {}},
  };
}

// Each case is one run of the tool, checked from the outside in: exit status, top-level keys, then
// the blocks one by one. What a block should say is worked out again here from the settings and
// the extent, so a case need not spell out the selected and fed flags.
TEST(JsonRecord, RecordsTheRun) {
  for (const sJsonCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const sRun run = RunWithJson(Split(c.args), c.content);
    // Must be fatal: a failed run may leave no record, and the at() calls below would then throw
    // instead of showing the tool's output.
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.out;
    EXPECT_EQ(run.result.err, "");
    const json& r = run.record;
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(r.at("tool"), "tolvane");
    EXPECT_EQ(r.at("version"), "0.2.6");
    // JSON objects compare by content, not by key order, so this fails on a missing, extra or
    // changed setting alike.
    EXPECT_EQ(r.at("settings"), c.settings);
    // path_bytes is the path's bytes in hex: "in.sx" is 69 6e 2e 73 78. The size and digest are
    // those of the text written to the file, header records and line ends included.
    EXPECT_EQ(r.at("srecord_file"), json({{"path", "in.sx"},
                                          {"path_bytes", "696e2e7378"},
                                          {"size", c.content.size()},
                                          {"sha256", Sha256Hex(c.content)},
                                          {"format", "srec"},
                                          {"sections", json::array()}}));
    EXPECT_EQ(r.at("array_size"), c.arraySize);
    EXPECT_EQ(r.at("totals"), c.totals);
    EXPECT_EQ(r.at("misr").get<std::vector<std::uint32_t>>(), ReportWords(run.result.out));
    // Fixes the number of words by flash type. Together with the comparison above it also rules
    // out that both lists are empty.
    EXPECT_EQ(r.at("misr").size(), c.settings.at("flash_type") == "dfo" ? 2u : 5u);
    // The checks in this test name eight top-level keys, so a size of eight means that there is no
    // other key.
    EXPECT_EQ(r.size(), 8u);

    // Every block of the layout, in address order, the spaces one after another.
    const json& blocks = r.at("blocks");
    ASSERT_TRUE(blocks.is_array());
    ASSERT_FALSE(blocks.empty());
    std::vector<std::string> layout;
    // Starting at zero also makes the first block begin at offset 0, since each start is compared
    // with the end before it.
    std::uint64_t previousEnd = 0;
    std::uint64_t programmed = 0;
    for (const json& block : blocks) {
      SCOPED_TRACE(BlockName(block));
      // Space, index, start, end, selected, fed and the two byte counts: a ninth key would go
      // unnoticed without this check.
      EXPECT_EQ(block.size(), 8u);
      const std::uint64_t start = block.at("start");
      const std::uint64_t end = block.at("end");
      EXPECT_EQ(start, previousEnd);
      EXPECT_LT(start, end);
      previousEnd = end;
      layout.push_back(BlockName(block) + " " + std::to_string(start) + " " + std::to_string(end));
      // The shift binds tighter than the AND, so this takes bit "index" of the mask. With
      // mid_select 2, mid 0 gives 0 and mid 1 gives 1.
      const bool selected =
          (MaskOf(c.settings, block.at("space")) >> block.at("index").get<int>() & 1) != 0;
      EXPECT_EQ(block.at("selected"), selected);
      const bool sequential = c.settings.at("address_sequence") == "sequential";
      // A selected block may still not be fed: in the proprietary order its start must also lie
      // below the extent. The last case relies on this, with high blocks selected by 0xf and an
      // extent of 0x80000.
      const bool fed = selected && (sequential || start < c.extent);
      EXPECT_EQ(block.at("fed"), fed);
      // No block of these cases reaches past the extent: a fed block's lines are all read.
      const auto want = c.programmed.find(BlockName(block));
      // A block that the case does not list must hold no programmed bytes.
      const std::uint64_t inBlock = want == c.programmed.end() ? 0 : want->second;
      // A block's programmed bytes appear under exactly one of the two counts, depending on
      // whether it is fed. With base 0x180000, low 0 holds 16 bytes but the low mask is 0, so they
      // are expected as unread and programmed_bytes is 0.
      EXPECT_EQ(block.at("programmed_bytes"), fed ? inBlock : 0);
      EXPECT_EQ(block.at("unread_programmed_bytes"), fed ? 0 : inBlock);
      programmed += block.at("programmed_bytes").get<std::uint64_t>() +
                    block.at("unread_programmed_bytes").get<std::uint64_t>();
    }
    // Not an equality: the blocks need not fill the array, as the layout without blocks in a later
    // test shows.
    EXPECT_LE(previousEnd, c.arraySize);
    // The loop looks up only blocks that the record lists. Comparing the sums catches an expected
    // block that is missing from the layout, whose entry would otherwise never be used.
    std::uint64_t expectedProgrammed = 0;
    for (const auto& entry : c.programmed) expectedProgrammed += entry.second;
    EXPECT_EQ(programmed, expectedProgrammed);
    // An empty list means that the case does not check the exact layout, not that no blocks are
    // expected.
    if (!c.layout.empty()) {
      EXPECT_EQ(layout, c.layout);
    }
  }
}

// The three flash types with data in every selected block: the record's words are the
// report's, also when the words are not zero.
TEST(JsonRecord, WordsAreTheReportsWords) {
  for (const char* args : {"-t cf -m 0x260 -ba 0x40000 -lo 0x1 -ea hs -as 1",
                           "-t df -m 0x260 -ba 0x40000 -lo 0x1 -ea hm -as 0",
                           "-t dfo -m 0x260 -ba 0x40000 -lo 0x1 -ea 327 -as 1"}) {
    SCOPED_TRACE(args);
    std::string content;
    // 64 lines, 256 bytes apart, spread over 64 * 256 = 16384 bytes from the base. The cast keeps
    // the low eight bits, as line * 7 + k reaches 456.
    for (std::uint32_t line = 0; line < 64; ++line) {
      std::vector<std::uint8_t> data(16);
      for (std::uint32_t k = 0; k < 16; ++k) data[k] = static_cast<std::uint8_t>(line * 7 + k);
      content += S3(0x40000 + 256 * line, data);
    }
    const sRun run = RunWithJson(Split(args), content);
    ASSERT_EQ(run.result.exitStatus, 0);
    const std::vector<std::uint32_t> words = ReportWords(run.result.out);
    // Fatal because the next check reads the first word.
    ASSERT_FALSE(words.empty());
    // Without this, a record and a report that both hold only zeros would pass and prove little.
    EXPECT_NE(words[0], 0u);
    EXPECT_EQ(run.record.at("misr").get<std::vector<std::uint32_t>>(), words);
  }
}

// The code that the words hold, beside the one given: Optimized D Flash always has the 32+7
// code, C Flash and D Flash compute the Hsiao check bits for 327 (the same words as hs).
TEST(JsonRecord, SettingsGiveTheEccCodeUsed) {
  // One way of giving the code and the two names expected in the settings: the one asked for and
  // the one the words were computed with.
  struct sRow {
    std::string args;
    const char* given;
    const char* used;
    const char* sameWordsAs;  // -ea of a run with the same words, or null
  };
  // The option also takes a number or capital letters: 2 is recorded as 327 and HS as hs, so the
  // record holds one fixed spelling. Each row must end with the -ea option, because the comparison
  // run below cuts the arguments off there.
  const sRow rows[] = {
      {"-t cf -m 0x260 -ba 0x40000 -lo 1 -as 1 -ea hm", "hm", "hm", nullptr},
      {"-t cf -m 0x260 -ba 0x40000 -lo 1 -as 1 -ea hs", "hs", "hs", nullptr},
      {"-t cf -m 0x260 -ba 0x40000 -lo 1 -as 1 -ea 327", "327", "hs", "hs"},
      {"-t df -m 0x260 -ba 0x40000 -lo 1 -as 0 -ea 2", "327", "hs", "1"},
      {"-t dfo -m 0x260 -ba 0x40000 -lo 1 -as 1 -ea hm", "hm", "327", "327"},
      {"-t dfo -m 0x260 -ba 0x40000 -lo 1 -as 1 -ea HS", "hs", "327", "327"},
      {"-t dfo -m 0x260 -ba 0x40000 -lo 1 -as 1 -ea 327", "327", "327", nullptr},
  };
  std::string content;
  // 16 lines without gaps fill 256 bytes from the base. The values differ from line to line and
  // reach at most 165 + 45 = 210, so none is 0xFF.
  for (std::uint32_t line = 0; line < 16; ++line) {
    std::vector<std::uint8_t> data(16);
    for (std::uint32_t k = 0; k < 16; ++k) data[k] = static_cast<std::uint8_t>(line * 11 + k * 3);
    content += S3(0x40000 + 16 * line, data);
  }
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.args);
    const sRun run = RunWithJson(Split(row.args), content);
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.out;
    EXPECT_EQ(run.record.at("settings").at("ecc_algorithm"), row.given);
    EXPECT_EQ(run.record.at("settings").at("ecc_algorithm_used"), row.used);
    if (row.sameWordsAs != nullptr) {
      // Replaces the last option: for the D Flash row, "-ea 2" becomes "-ea 1" and everything
      // before it stays. Options placed after -ea would be lost here.
      std::string args = row.args.substr(0, row.args.rfind("-ea ")) + "-ea " + row.sameWordsAs;
      // The name in ecc_algorithm_used is only a label. Equal words from a second run on the same
      // data show that the code named was really the one used.
      EXPECT_EQ(RunWithJson(Split(args), content).record.at("misr"), run.record.at("misr"));
    }
  }
}

// Every output path as given and the insert address, so that a script can tell where each
// file and the words went.
TEST(JsonRecord, SettingsNameEveryOutputAndTheInsertAddress) {
#if defined(_WIN32)
  // No Windows file name holds a double quote; a backslash, which JSON escapes too, is usual.
  const std::string mapName = "sub\\m.txt";
#else
  // A name with double quotes has to be escaped in the record, so reading it back unchanged tests
  // the escaping within a whole record, not just in WriteJsonString.
  const std::string mapName = "\"m\".txt";
#endif
  TempDir dir;
  dir.Write("in.sx", S3(0x40000, std::vector<std::uint8_t>(16, 0x00)));
  // The directory must exist before the run, as "sub/../r.json" passes through it and the Windows
  // map file is written into it.
  std::filesystem::create_directory(PathFromText(dir.File("sub")));
  // Sets every output option in one run. The insert address is 0x400A past the base, in low 1
  // (offsets 16384 to 32768), while -lo 1 selects only low 0, so the words are not put into data
  // that they cover.
  const sProcessResult result =
      RunTolvane(Split("-t cf -m 0x260 -ba 0x40000 -lo 1 -ea hs -as 1 -s in.sx -o out.txt "
                       "--json-file sub/../r.json --map-file " +
                       mapName +
                       " --c-file c.c --h-file c.h "
                       "--insert-address 0X4400a --patched-srecord-file p.s19"),
                 dir.path());
  ASSERT_EQ(result.exitStatus, 0) << result.out;
  // Kept as a value, not a reference: the parsed document is a temporary that is gone after this
  // statement.
  const json settings = json::parse(dir.Read("r.json")).at("settings");
  // The address is recorded as a number, so the capital X and the small a of the argument leave no
  // trace.
  EXPECT_EQ(settings.at("insert_address"), 0x4400A);
  EXPECT_EQ(settings.at("insert_symbol"), nullptr);
  EXPECT_EQ(settings.at("out_file"), "out.txt");
  // The path is recorded as typed, without resolving "sub/..", although the file itself was just
  // read as r.json.
  EXPECT_EQ(settings.at("json_file"), "sub/../r.json");
  EXPECT_EQ(settings.at("map_file"), mapName);
  EXPECT_EQ(settings.at("c_file"), "c.c");
  EXPECT_EQ(settings.at("h_file"), "c.h");
  EXPECT_EQ(settings.at("patched_srecord_file"), "p.s19");
}

// A layout without blocks (64 KB, no low and no mid space) gives an empty list.
TEST(JsonRecord, ALayoutWithoutBlocks) {
  // The input file is empty and -lo 1 selects a block that this layout lacks. Neither may make the
  // run fail.
  const sRun run = RunWithJson(Split("-t cf -m 0x601 -ba 0 -lo 1 -ea hm -as 1"), "");
  ASSERT_EQ(run.result.exitStatus, 0);
  // The key must be present with an empty array. A null or a missing key would break scripts that
  // loop over the blocks.
  EXPECT_EQ(run.record.at("blocks"), json::array());
  EXPECT_EQ(run.record.at("array_size"), 0x10000);
}

// Returns the JSON text of one string, quotes included, so that it can be parsed as a document of
// its own. The text is passed as a C string and would end at a zero byte, so the tests use none.
std::string JsonStringOf(const std::string& text) {
  std::string json;
  WriteJsonString(json, text.c_str());
  return json;
}

// Texts as a JSON parser reads them back: well-formed UTF-8 unchanged, each byte outside a
// well-formed sequence as U+FFFD.
TEST(JsonRecord, StringsAreValidJsonForEveryText) {
  // The UTF-8 form of U+FFFD, three bytes for each rejected input byte.
  const std::string replacement = "\xEF\xBF\xBD";
  struct sRow {
    std::string text;
    std::string parsed;
  };
  // Replacement goes byte by byte, not once per broken sequence: E2 82 without its third byte
  // gives two marks, and the surrogate ED A0 80 gives three. After a rejected byte, reading goes
  // on with the next one, so the x in E2 82 x is kept.
  const std::vector<sRow> rows = {
      {"plain.sx", "plain.sx"},
      {"a \"quoted\" \\ path", "a \"quoted\" \\ path"},
      {"tab\tnew\nline\r\x01\x1f\x7f", "tab\tnew\nline\r\x01\x1f\x7f"},
      {"\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
       "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
      {"\xFF", replacement},
      {"\x80x", replacement + "x"},
      {"\xC0\x80", replacement + replacement},                                      // overlong NUL
      {"\xC1\xBF", replacement + replacement},                                      // overlong
      {"\xE0\x9F\xBF", replacement + replacement + replacement},                    // overlong
      {"\xED\xA0\x80", replacement + replacement + replacement},                    // a surrogate
      {"\xF0\x8F\xBF\xBF", replacement + replacement + replacement + replacement},  // overlong
      {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},  // too high
      {"\xF5\x80", replacement + replacement},
      {"\xE2\x82", replacement + replacement},  // cut short at the end
      {"\xE2\x82x", replacement + replacement + "x"},
      {"\xE2\x82\x7F", replacement + replacement + "\x7F"},  // no continuation byte
      {"\xEF\xBF\xBD", replacement},                         // U+FFFD itself
      {"\xC2\x80 \xE0\xA0\x80 \xF0\x90\x80\x80",
       "\xC2\x80 \xE0\xA0\x80 \xF0\x90\x80\x80"},  // the first of two, three, four bytes
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},            // the last code point below the surrogates
      {"\xEE\x80\x80", "\xEE\x80\x80"},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.text);
    // Parsing is a check in itself: the parser rejects raw control characters and ill-formed UTF-8
    // in a string.
    EXPECT_EQ(json::parse(JsonStringOf(row.text)).get<std::string>(), row.parsed);
  }
  // Random byte texts always parse; those that are well-formed UTF-8 come back unchanged.
  std::mt19937 random(7);
  // The fixed seed and the plain remainders, instead of a library distribution, give the same
  // texts on every platform, so a failure can be repeated.
  for (int i = 0; i < 2000; ++i) {
    // Lengths run from 0 to 11, so the empty string is covered too.
    std::string text(random() % 12, '\0');
    // Yields 1 to 255. A zero byte would cut the text short in JsonStringOf and make the
    // comparison fail.
    for (char& c : text) c = static_cast<char>(1 + random() % 255);
    const std::string written = JsonStringOf(text);
    json parsed;
    ASSERT_NO_THROW(parsed = json::parse(written)) << written;
    bool wellFormed = true;
    try {
      // Uses the library as an independent judge: by default dump() throws on a string that is not
      // valid UTF-8. The comparison is there to use the result, since the output has at least its
      // two quotes.
      wellFormed = json(text).dump() != "";
    } catch (const json::exception&) {
      wellFormed = false;
    }
    // For ill-formed texts only the parse is checked here; where the replacement marks go is
    // covered by the rows above.
    if (wellFormed) {
      EXPECT_EQ(parsed.get<std::string>(), text);
    }
  }
}

#if !defined(_WIN32)
// File names with bytes that are not UTF-8 can only be made where names are byte strings.
TEST(JsonRecord, AnySRecordPathGivesValidJson) {
  // The name on disk, the readable form expected after parsing, and the raw bytes in hex.
  struct sRow {
    std::string name;
    std::string path;
    std::string pathBytes;
  };
  // The last row shows why both forms exist: FF and FE each become U+FFFD in the path, so
  // different names can look the same there, while path_bytes still holds fffe.
  const sRow rows[] = {
      {"in \"quoted\" \\.sx", "in \"quoted\" \\.sx", "696e202271756f74656422205c2e7378"},
      {"line\nend.sx", "line\nend.sx", "6c696e650a656e642e7378"},
      {"caf\xC3\xA9.sx", "caf\xC3\xA9.sx", "636166c3a92e7378"},
      {"bad\xFF\xFE.sx", "bad\xEF\xBF\xBD\xEF\xBF\xBD.sx", "626164fffe2e7378"},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    dir.Write(row.name, "S00600004844521B\n");
    std::vector<std::string> args =
        Split("-t cf -m 0x301 -ba 0 -lo 3 -ea hm -as 0 --json-file r.json");
    // Added as an argument of its own and not through Split, because a name may hold blanks or a
    // line break and must reach the tool in one piece.
    args.push_back("-s");
    args.push_back(row.name);
    const sProcessResult result = RunTolvane(args, dir.path());
    ASSERT_EQ(result.exitStatus, 0);
    const json record = json::parse(dir.Read("r.json"));
    EXPECT_EQ(record.at("srecord_file").at("path"), row.path);
    EXPECT_EQ(record.at("srecord_file").at("path_bytes"), row.pathBytes);
  }
}
#endif

}  // namespace
