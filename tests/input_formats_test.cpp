// Input files in other formats than S-record: Intel HEX, ELF and raw binary, given by
// --input-format or recognised from the content. Each is checked against the S-record file of
// the same bytes, run through the tool with the same settings: the same report, the same bytes
// in every block, and the same bytes counted outside the array and in the other bank.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <nlohmann/json.hpp>

#include "lib/input/elf_reader.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string HINT = "Run TOLVANE without argument or with -h to see the usage.\n";

// A run of the tool with its standard output in LF line ends, as the rows below spell it, on
// every platform (the exe on Windows writes CR LF).
sProcessResult RunTool(const std::vector<std::string>& args, const std::string& workDir) {
  sProcessResult result = RunTolvane(args, workDir);
  result.out = LfText(result.out);
  return result;
}

std::string Hinted(const std::string& message) {
  return "\n" + message + "\n" + HINT;
}

// An Intel HEX record with its checksum, without a line end.
std::string IhexRecord(unsigned type, std::uint32_t offset, const Bytes& data) {
  unsigned sum = static_cast<unsigned>(data.size()) + (offset >> 8) + (offset & 0xFF) + type;
  std::string record =
      ":" + Hex(static_cast<std::uint32_t>(data.size()), 2) + Hex(offset, 4) + Hex(type, 2);
  for (std::uint8_t byte : data) {
    record += Hex(byte, 2);
    sum += byte;
  }
  return record + Hex((0x100 - (sum & 0xFF)) & 0xFF, 2);
}

// An S3 record with its checksum, and a line end.
std::string S3(std::uint32_t address, const Bytes& data) {
  unsigned sum = static_cast<unsigned>(data.size()) + 5;
  std::string record = "S3" + Hex(sum, 2) + Hex(address, 8);
  for (int i = 0; i < 4; ++i) sum += (address >> (8 * i)) & 0xFF;
  for (std::uint8_t byte : data) {
    record += Hex(byte, 2);
    sum += byte;
  }
  return record + Hex(~sum & 0xFF, 2) + "\n";
}

Bytes Pattern(std::size_t count, unsigned seed) {
  Bytes bytes(count);
  for (std::size_t k = 0; k < count; ++k) bytes[k] = static_cast<std::uint8_t>(seed + 29 * k);
  return bytes;
}

// The report with the line that names the input file left out.
std::string WithoutFileLine(const std::string& report) {
  std::istringstream in(report);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  SRecord file: ", 0) != 0) kept += line + "\n";
  }
  return kept;
}

// The block rows and the counts of bytes outside the array and in the other bank of a block
// map: what the image received, whatever the format.
std::string ImageFacts(const std::string& map) {
  std::istringstream in(map);
  std::string kept;
  bool rows = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("space ", 0) == 0) rows = true;
    if (line.rfind("Data records:", 0) == 0 || line.rfind("Data bytes:", 0) == 0) continue;
    if (rows) kept += line + "\n";
  }
  return kept;
}

struct sRunOutcome {
  sProcessResult result;
  std::string map;
};

sRunOutcome RunWithMap(const TempDir& dir, std::vector<std::string> args) {
  fs::remove(PathFromText(dir.File("map.txt")));
  args.push_back("--map-file");
  args.push_back("map.txt");
  sRunOutcome outcome{RunTool(args, dir.path()), ""};
  if (dir.Exists("map.txt")) outcome.map = dir.Read("map.txt");
  return outcome;
}

// The input file, run with the settings and the extra arguments, gives what the S-record file
// gives with the same settings.
void ExpectSameAsSRecords(const TempDir& dir, const std::string& settings, const std::string& input,
                          const std::string& sRecords, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = Split(settings + " -s " + input);
  args.insert(args.end(), extra.begin(), extra.end());
  const sRunOutcome got = RunWithMap(dir, args);
  const sRunOutcome want = RunWithMap(dir, Split(settings + " -s " + sRecords));
  ASSERT_EQ(want.result.exitStatus, 0) << want.result.out;
  EXPECT_EQ(got.result.exitStatus, 0) << got.result.out;
  EXPECT_EQ(got.result.err, "");
  EXPECT_NE(got.result.out.find("  SRecord file: " + input + "\n"), std::string::npos);
  EXPECT_EQ(WithoutFileLine(got.result.out), WithoutFileLine(want.result.out));
  EXPECT_EQ(ImageFacts(got.map), ImageFacts(want.map));
}

// Settings that select every block of a 512 KB C Flash at 0x40000, and an interleaved 2 MB
// C Flash (bank 1) at 0, where the bank mapping moves and drops lines.
const std::string PLAIN = "-t cf -m 0x260 -ba 0x40000 -lo f -mi 3 -hi 1 -ea hs -as 1";
const std::string INTERLEAVED = "-t cf -m 0x570 -ba 0 -i 1 -bi 1 -lo ff -mi 3 -hi fff -ea hm -as 0";
const std::string HIGH_WINDOW = "-t df -m 0x460 -ba 0x180000 -lo f -mi 3 -hi fff -ea 327 -as 1";

struct sIhexCase {
  std::string name;
  std::string ihex;
  std::string sRecords;  // the same bytes at the same addresses
};

std::vector<sIhexCase> IhexCases() {
  const Bytes a = Pattern(32, 1), b = Pattern(16, 7), c = Pattern(40, 3), big = Pattern(255, 6);
  return {
      {"linear base, a record across a 64 KB boundary continues linearly",
       IhexRecord(4, 0, {0x00, 0x04}) + "\n" + IhexRecord(0, 0xFFF0, a) + "\n" +
           IhexRecord(0, 0x0100, b) + "\n" + IhexRecord(1, 0, {}) + "\n",
       S3(0x4FFF0, a) + S3(0x40100, b)},
      {"segment base, times 16",
       IhexRecord(2, 0, {0x40, 0x00}) + "\n" + IhexRecord(0, 0x0010, a) + "\n" +
           IhexRecord(2, 0, {0x41, 0x23}) + "\n" + IhexRecord(0, 0xFFE0, a) + "\n",
       S3(0x40010, a) + S3(0x41230 + 0xFFE0, a)},
      {"a linear base after a segment base, and back",
       IhexRecord(2, 0, {0x40, 0x00}) + "\n" + IhexRecord(4, 0, {0x00, 0x05}) + "\n" +
           IhexRecord(0, 0x0020, b) + "\n" + IhexRecord(2, 0, {0x50, 0x00}) + "\n" +
           IhexRecord(0, 0x0030, b) + "\n",
       S3(0x50020, b) + S3(0x50030, b)},
      {"lower-case digits, CR LF, blank lines, start records, no end record",
       "\r\n" + IhexRecord(4, 0, {0x00, 0x04}) + "\r\n\r\n  \t\r\n" +
           IhexRecord(3, 0, {0x12, 0x34, 0x56, 0x78}) + "\r\n" +
           IhexRecord(5, 0, {0x00, 0x04, 0x00, 0x01}) + "\r\n" +
           [&] {
             std::string record = IhexRecord(0, 0x2000, c);
             for (char& ch : record) ch = static_cast<char>(std::tolower(ch));
             return record;
           }(),
       S3(0x42000, c)},
      {"a record of 255 bytes, the most a byte count gives",
       IhexRecord(4, 0, {0x00, 0x04}) + "\n" + IhexRecord(0, 0x10, big) + "\n",
       // two S3 records: one cannot hold more than 250 bytes
       S3(0x40010, Bytes(big.begin(), big.begin() + 128)) +
           S3(0x40090, Bytes(big.begin() + 128, big.end()))},
      {"what follows the end record is not read",
       IhexRecord(4, 0, {0x00, 0x04}) + "\n" + IhexRecord(0, 0, a) + "\n" + IhexRecord(1, 0, {}) +
           "\n" + IhexRecord(0, 0x40, a) + "\nno record at all\n:zz\n",
       S3(0x40000, a)},
      {"a byte 0xFF never overwrites, a later byte does; empty data records; data outside",
       IhexRecord(4, 0, {0x00, 0x04}) + "\n" + IhexRecord(0, 0x100, {0x12, 0x34, 0x56}) + "\n" +
           IhexRecord(0, 0x100, {0xFF, 0x99}) + "\n" + IhexRecord(0, 0x300, {}) + "\n" +
           IhexRecord(4, 0, {0x00, 0x03}) + "\n" + IhexRecord(0, 0xFFF8, b) + "\n" +
           IhexRecord(4, 0, {0x10, 0x00}) + "\n" + IhexRecord(0, 0, b) + "\n",
       S3(0x40100, {0x12, 0x34, 0x56}) + S3(0x40100, {0xFF, 0x99}) + S3(0x3FFF8, b) +
           S3(0x10000000, b)},
  };
}

TEST(InputFormats, IntelHexGivesWhatItsSRecordsGive) {
  TempDir dir;
  for (const sIhexCase& c : IhexCases()) {
    SCOPED_TRACE(c.name);
    dir.Write("in.hex", c.ihex);
    dir.Write("in.srec", c.sRecords);
    for (const std::string& settings : {PLAIN, INTERLEAVED, HIGH_WINDOW}) {
      SCOPED_TRACE(settings);
      ExpectSameAsSRecords(dir, settings, "in.hex", "in.srec");
      ExpectSameAsSRecords(dir, settings, "in.hex", "in.srec", {"--input-format", "IHex"});
    }
  }
}

// The tool on a file that is refused: the message alone, status 1, and neither the -o file,
// which the run created before reading, nor any new output left behind.
struct sRefusal {
  std::string name;
  std::string content;
  std::string message;  // before ": in.hex.\n"
  std::vector<std::string> extra = {};
};

void ExpectRefusals(const std::vector<sRefusal>& rows, const std::string& file = "in.hex") {
  for (const sRefusal& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    dir.Write(file, row.content);
    std::vector<std::string> args =
        Split(PLAIN + " -s " + file + " -o out.txt --json-file r.json --map-file m.txt");
    args.insert(args.end(), row.extra.begin(), row.extra.end());
    const sProcessResult result = RunTool(args, dir.path());
    EXPECT_EQ(result.out, row.message + ": " + file + ".\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "");
    const std::map<std::string, std::string> expected = {{file, row.content}};
    EXPECT_EQ(dir.Contents(), expected);
  }
}

std::string Line(int number, const std::string& what) {
  return "Cannot read line " + std::to_string(number) + " of the Intel HEX file, " + what;
}

TEST(InputFormats, IntelHexRefusalsNameTheLineAndWhatIsWrong) {
  const std::string base = IhexRecord(4, 0, {0x00, 0x04}) + "\n";
  const std::string data = IhexRecord(0, 0x10, {0x11, 0x22});  // :020010001122BB
  auto changed = [](std::string record, std::size_t at, char c) {
    record[at] = c;
    return record;
  };
  ExpectRefusals({
      {"a wrong checksum", base + changed(data, 13, 'C') + "\n", Line(2, "its checksum is wrong")},
      {"a wrong checksum after blank lines and CR LF",
       "\r\n" + base + "\r\n \r\n" + changed(data, 13, 'C') + "\r\n",
       Line(5, "its checksum is wrong")},
      {"a byte count larger than the record", base + changed(data, 2, '3') + "\n",
       Line(2, "its byte count disagrees with its length")},
      {"a byte count smaller than the record", base + changed(data, 2, '1') + "\n",
       Line(2, "its byte count disagrees with its length")},
      {"an odd number of digits", base + data + "0\n",
       Line(2, "its byte count disagrees with its length")},
      {"a record shorter than its fields", ":0000\n",
       Line(1, "its byte count disagrees with its length")},
      {"a colon alone, last line without line end", base + ":",
       Line(2, "its byte count disagrees with its length")},
      {"a letter that is no hex digit", base + changed(data, 9, 'G') + "\n",
       Line(2, "it holds a character that is not a hex digit")},
      {"a blank inside the record", base + changed(data, 9, ' ') + "\n",
       Line(2, "it holds a character that is not a hex digit")},
      {"a blank after the record", base + data + " \n",
       Line(2, "it holds a character that is not a hex digit")},
      {"a carriage return alone as line end", base + data + "\r" + data + "\n",
       Line(2, "it holds a character that is not a hex digit")},
      // Records of 16 and 32 bytes, the ones that nearly every file holds.
      {"a blank after a record of 16 bytes", base + IhexRecord(0, 0x20, Pattern(16, 1)) + " \n",
       Line(2, "it holds a character that is not a hex digit")},
      {"a carriage return alone after a record of 32 bytes",
       base + IhexRecord(0, 0x20, Pattern(32, 1)) + "\r" + IhexRecord(0, 0x40, Pattern(32, 1)) +
           "\n",
       Line(2, "it holds a character that is not a hex digit")},
      {"a checksum character that is no hex digit, in a record of 32 bytes",
       base + IhexRecord(0, 0, Pattern(32, 2)) + "\n" +
           changed(IhexRecord(0, 0x20, Pattern(32, 3)), 74, 'X') + "\n",
       Line(3, "it holds a character that is not a hex digit")},
      {"a wrong data byte in a record of 32 bytes",
       base + IhexRecord(0, 0, Pattern(32, 2)) + "\n" +
           changed(IhexRecord(0, 0x20, Pattern(32, 0)), 9, 'F') + "\n",
       Line(3, "its checksum is wrong")},
      {"a record of 16 bytes across the end of its segment",
       IhexRecord(2, 0, {0x40, 0x00}) + "\n" + IhexRecord(0, 0xFFF8, Pattern(16, 1)) + "\n",
       Line(2, "its data cross the end of their 64 KB segment")},
      {"a line that does not start with a colon", base + "S1130000\n",
       Line(2, "it does not start with ':'")},
      {"record type 06", base + IhexRecord(6, 0, {}) + "\n", Line(2, "its record type is unknown")},
      {"record type FF", IhexRecord(0xFF, 0, {1}) + "\n", Line(1, "its record type is unknown")},
      {"an end record with data", base + IhexRecord(1, 0, {0}) + "\n",
       Line(2, "its byte count is wrong for its record type")},
      {"a segment base of one byte", IhexRecord(2, 0, {0x40}) + "\n",
       Line(1, "its byte count is wrong for its record type")},
      {"a linear base of three bytes", IhexRecord(4, 0, {0, 0, 4}) + "\n",
       Line(1, "its byte count is wrong for its record type")},
      {"a segment start of two bytes", base + IhexRecord(3, 0, {1, 2}) + "\n",
       Line(2, "its byte count is wrong for its record type")},
      {"a linear start of five bytes", base + IhexRecord(5, 0, {1, 2, 3, 4, 5}) + "\n",
       Line(2, "its byte count is wrong for its record type")},
      {"data across the end of their segment",
       IhexRecord(2, 0, {0x40, 0x00}) + "\n" + IhexRecord(0, 0xFFFF, {1, 2}) + "\n",
       Line(2, "its data cross the end of their 64 KB segment")},
      {"data past 0xFFFFFFFF",
       IhexRecord(4, 0, {0xFF, 0xFF}) + "\n" + IhexRecord(0, 0xFFFE, {1, 2}) + "\n" +
           IhexRecord(0, 0xFFFF, {1, 2}) + "\n",
       Line(3, "its data run past address 0xFFFFFFFF")},
      // The record starts five bytes before the end of the first 128 KB read of the file.
      {"a fault in a record across the end of the first read",
       base + std::string(131051, '\n') + changed(data, 13, 'C') + "\n",
       Line(131053, "its checksum is wrong")},
      {"given as Intel HEX, a file that is not",
       "S00600004844521B\n",
       Line(1, "it does not start with ':'"),
       {"--input-format", "ihex"}},
  });
}

TEST(InputFormats, IntelHexRecordsAcrossEveryChunkBoundary) {
  // 128 KB and more of records, so that chunk boundaries fall inside records and line ends.
  const Bytes a = Pattern(32, 5);
  std::string ihex = IhexRecord(4, 0, {0x00, 0x04}) + "\n";
  std::string sRecords;
  for (std::uint32_t k = 0; k < 0x10000; k += 32) {
    const Bytes data = Pattern(32, k / 32);
    ihex += IhexRecord(0, k, data) + (k % 64 == 0 ? "\r\n" : "\n");
    sRecords += S3(0x40000 + k, data);
  }
  TempDir dir;
  dir.Write("in.hex", ihex);
  dir.Write("in.srec", sRecords);
  ExpectSameAsSRecords(dir, PLAIN, "in.hex", "in.srec");
}

TEST(InputFormats, BinaryAtTheBinaryAddress) {
  TempDir dir;
  const Bytes content = Pattern(0x300, 9);
  dir.Write("in.bin", std::string(content.begin(), content.end()));
  // A binary file is never recognised: without --input-format it is an S-record file.
  dir.Write("none.srec", "");
  const std::vector<std::string> binary = {"--input-format", "BINARY", "--binary-address"};
  for (const std::string& settings : {PLAIN, INTERLEAVED, HIGH_WINDOW}) {
    SCOPED_TRACE(settings);
    for (const std::uint32_t address : {0x40000u, 0x3FF80u, 0x7FFF0u, 0x1FFFF8u, 0x180000u}) {
      SCOPED_TRACE(address);
      std::string sRecords;
      for (std::uint32_t k = 0; k < content.size(); k += 32) {
        sRecords += S3(address + k, Bytes(content.begin() + k, content.begin() + k + 32));
      }
      dir.Write("in.srec", sRecords);
      std::vector<std::string> extra = binary;
      extra.push_back("0x" + Hex(address, 6));
      ExpectSameAsSRecords(dir, settings, "in.bin", "in.srec", extra);
    }
    ExpectSameAsSRecords(dir, settings, "in.bin", "none.srec");
  }
}

TEST(InputFormats, BinaryUpToTheTopOfTheAddressSpace) {
  TempDir dir;
  dir.Write("in.bin", std::string(16, '\x12'));
  const std::string args = PLAIN + " -s in.bin --input-format binary --binary-address ";
  EXPECT_EQ(RunTool(Split(args + "FFFFFFF0"), dir.path()).exitStatus, 0);
  const sProcessResult past = RunTool(Split(args + "FFFFFFF1"), dir.path());
  EXPECT_EQ(past.out,
            "Cannot read the binary file, its bytes run past address 0xFFFFFFFF: in.bin.\n");
  EXPECT_EQ(past.exitStatus, 1);
}

// A file that gives no data byte at all is refused, but for an S-record file, which gives the
// words of the erased array; data outside the array are data of the file.
TEST(InputFormats, FilesWithNothingToLoad) {
  const std::string bssOnly = [] {
    TempDir fixture;
    fs::copy_file(PathFromText(std::string(TOLVANE_TEST_DATA) + "/elf/bss_only.elf"),
                  PathFromText(fixture.File("bss_only.elf")));
    return fixture.Read("bss_only.elf");
  }();
  const std::vector<std::string> binary = {"--input-format", "binary", "--binary-address", "0"};
  ExpectRefusals({{"an Intel HEX file with an end record alone", IhexRecord(1, 0, {}) + "\n",
                   "The Intel HEX file holds no data to load"},
                  {"address and start records and empty data records",
                   IhexRecord(4, 0, {0x00, 0x04}) + "\n" + IhexRecord(0, 0x10, {}) + "\n" +
                       IhexRecord(5, 0, {0, 4, 0, 0}) + "\n" + IhexRecord(1, 0, {}) + "\n",
                   "The Intel HEX file holds no data to load"},
                  {"an empty file given as Intel HEX",
                   "",
                   "The Intel HEX file holds no data to load",
                   {"--input-format", "ihex"}}});
  ExpectRefusals(
      {{"an ELF file whose one section is a .bss", bssOnly, "The ELF file holds no data to load"}},
      "in.elf");
  ExpectRefusals({{"an empty binary file", "", "The binary file holds no data to load", binary}},
                 "in.bin");

  TempDir dir;
  dir.Write("none.srec", "S00600004844521B\nS9030000FC\n");
  dir.Write("empty.srec", "");
  dir.Write("far.hex", IhexRecord(4, 0, {0x20, 0x00}) + "\n" + IhexRecord(0, 0, {0x12}) + "\n");
  dir.Write("far.bin", "\x12");
  dir.Write("far.srec", S3(0x20000000, {0x12}));
  // The S-record file without data records gives the words of the erased array, as the
  // others give them for data outside it.
  ExpectSameAsSRecords(dir, PLAIN, "none.srec", "empty.srec");
  ExpectSameAsSRecords(dir, PLAIN, "far.hex", "far.srec");
  ExpectSameAsSRecords(dir, PLAIN, "far.bin", "far.srec",
                       {"--input-format", "binary", "--binary-address", "20000000"});
}

TEST(InputFormats, OptionValues) {
  TempDir dir;
  dir.Write("in.bin", "\x5A");
  struct sRow {
    std::string args;
    std::string out;  // empty: a report
  };
  const std::string binary = " --input-format binary --binary-address ";
  const std::vector<sRow> rows = {
      {"--input-format hex", Hinted("Invalid input of Input format.")},
      {"--input-format ''", Hinted("Invalid input of Input format.")},
      {"--input-format s19", Hinted("Invalid input of Input format.")},
      {"--input-format binary", Hinted("Missing binary address argument.")},
      {binary + "0x", Hinted("Invalid input of binary address.")},
      {binary + "123456789", Hinted("Invalid input of binary address.")},
      {binary + "-1", Hinted("Invalid input of binary address.")},
      {binary + "40000h", Hinted("Invalid input of binary address.")},
      {binary + "0x0x10", Hinted("Invalid input of binary address.")},
      {"--binary-address 40000",
       Hinted("Invalid input of binary address: it is only for --input-format binary.")},
      {"--input-format elf --binary-address 40000",
       Hinted("Invalid input of binary address: it is only for --input-format binary.")},
      {binary + "0X12345678", ""},
      {binary + "0", ""},
      {" --input-format AUTO", ""},
      {" --input-format Srec", ""},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.args);
    std::vector<std::string> args = Split(PLAIN + " -s in.bin " + row.args);
    for (std::string& arg : args) {
      if (arg == "''") arg.clear();
    }
    const sProcessResult result = RunTool(args, dir.path());
    if (row.out.empty()) {
      EXPECT_EQ(result.exitStatus, 0) << result.out;
      EXPECT_EQ(result.out.rfind("\nCalculation done.\n", 0), 0u);
    } else {
      EXPECT_EQ(result.out, row.out);
      EXPECT_EQ(result.exitStatus, 1);
    }
    EXPECT_EQ(result.err, "");
  }
  // The options of the core are checked first.
  EXPECT_EQ(
      RunTool(Split("-t cf -m 0x260 -ba 0 -ea hs -as 1 -s in.bin --input-format x"), dir.path())
          .out,
      Hinted("Missing block select flags."));
}

TEST(InputFormats, RecognisedFromTheContent) {
  TempDir dir;
  const Bytes a = Pattern(32, 2);
  const std::string ihex = IhexRecord(4, 0, {0x00, 0x04}) + "\n" + IhexRecord(0, 0x40, a) + "\n";
  dir.Write("in.srec", S3(0x40040, a));
  dir.Write("empty.srec", "");
  dir.Write("blanks.hex", " \t\r\n\n" + ihex);
  ExpectSameAsSRecords(dir, PLAIN, "blanks.hex", "in.srec");
  // A colon that is not the first character other than blanks: S-record rules, which skip it.
  dir.Write("late.hex", "S00600004844521B\n" + ihex);
  ExpectSameAsSRecords(dir, PLAIN, "late.hex", "empty.srec");
  // Given as srec, an Intel HEX file is read by the S-record rules.
  ExpectSameAsSRecords(dir, PLAIN, "blanks.hex", "empty.srec", {"--input-format", "srec"});
  // Blanks only, and nothing: an S-record file without records.
  dir.Write("blanks.srec", std::string(200000, ' '));
  ExpectSameAsSRecords(dir, PLAIN, "blanks.srec", "empty.srec");
  // A file that starts with the ELF magic is an ELF file, and this one is refused.
  const std::string magic =
      "\x7F"
      "ELF\x01\x02\x01";
  dir.Write("short.elf", magic);
  const std::string phrase =
      ReadElfFile(reinterpret_cast<const std::uint8_t*>(magic.data()), magic.size()).error;
  ASSERT_FALSE(phrase.empty());
  const sProcessResult result = RunTool(Split(PLAIN + " -s short.elf"), dir.path());
  EXPECT_EQ(result.out, "Cannot read the ELF file, " + phrase + ": short.elf.\n");
  EXPECT_EQ(result.exitStatus, 1);
  // The magic after a blank is no ELF file.
  dir.Write("late.elf", " " + magic);
  ExpectSameAsSRecords(dir, PLAIN, "late.elf", "empty.srec");
}

#if !defined(_WIN32)  // runs objcopy, mkfifo and cat of the host through its shell
int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

const char* const ELF_FIXTURES[] = {"ppc_vle.elf", "arm.elf", "arm_tls.elf", "x86_64.elf"};

// Every ELF fixture gives what the S-record file that objcopy -O srec writes for it gives,
// recognised or given as elf.
TEST(InputFormats, ElfGivesWhatObjcopySRecordsGive) {
  if (Shell("command -v objcopy >/dev/null 2>&1") != 0) GTEST_SKIP() << "no objcopy";
  TempDir dir;
  for (const char* name : ELF_FIXTURES) {
    SCOPED_TRACE(name);
    fs::copy_file(PathFromText(std::string(TOLVANE_TEST_DATA) + "/elf/" + name),
                  PathFromText(dir.File("in.elf")), fs::copy_options::overwrite_existing);
    ASSERT_EQ(Shell("cd '" + dir.path() + "' && objcopy -O srec in.elf in.srec"), 0);
    for (const std::string& settings :
         {PLAIN, INTERLEAVED, HIGH_WINDOW, std::string("-t dfo -m 0x660 -ba 0 -lo f -ea 327 -as 1"),
          std::string("-t cf -m 0x370 -ba 0x100000 -lo ff -hi f -ea hs -as 0")}) {
      SCOPED_TRACE(settings);
      ExpectSameAsSRecords(dir, settings, "in.elf", "in.srec");
      ExpectSameAsSRecords(dir, settings, "in.elf", "in.srec", {"--input-format", "Elf"});
    }
  }
}

// Through a pipe, which can only be read as a stream, ELF and Intel HEX give the same as from a
// regular file (which an ELF file is mapped from). The pipe lies in the test's own folder.
TEST(InputFormats, ReadFromAPipe) {
  TempDir dir;
  fs::copy_file(PathFromText(std::string(TOLVANE_TEST_DATA) + "/elf/arm.elf"),
                PathFromText(dir.File("in.elf")));
  dir.Write("in.hex", IhexCases()[0].ihex);
  // An ELF file of several reads: bytes after its tables are no section's.
  dir.Write("big.elf", dir.Read("in.elf") + std::string(300000, '\x5A'));
  for (const std::string name : {"in.elf", "in.hex", "big.elf"}) {
    SCOPED_TRACE(name);
    const sProcessResult file = RunTolvane(Split(PLAIN + " -s " + name), dir.path());
    ASSERT_EQ(file.exitStatus, 0) << file.out;
    const std::string in = "cd '" + dir.path() + "' && ";
    ASSERT_EQ(Shell(in + "rm -f pipe && mkfifo pipe && (timeout 20 cat " + name + " > pipe &)"), 0);
    const sProcessResult pipe = RunTolvane(Split(PLAIN + " -s pipe"), dir.path());
    EXPECT_EQ(pipe.exitStatus, 0) << pipe.out;
    EXPECT_EQ(WithoutFileLine(pipe.out), WithoutFileLine(file.out));
  }
}
#endif

// The patched file of an Intel HEX, binary or ELF input: S-records of every byte of the file,
// ascending, with the signatures at the insert address. Read back, it gives the same report.
TEST(InputFormats, PatchedSRecordFileOfOtherFormats) {
  TempDir dir;
  const Bytes a = Pattern(40, 4);
  // Two records out of order, one 0xFF that does not overwrite, one outside the array.
  dir.Write("in.hex", IhexRecord(4, 0, {0x00, 0x04}) + "\n" + IhexRecord(0, 0x100, a) + "\n" +
                          IhexRecord(0, 0x0, {0x01, 0x02, 0xFF}) + "\n" +
                          IhexRecord(0, 0x1, {0xFF, 0x03}) + "\n" + IhexRecord(4, 0, {0x20, 0x00}) +
                          "\n" + IhexRecord(0, 0x10, {0xAB}) + "\n" + IhexRecord(1, 0, {}) + "\n");
  const std::string settings = "-t cf -m 0x260 -ba 0x40000 -lo 1 -ea hs -as 1";
  const std::string patch = " --insert-address 0x7FFF0 --patched-srecord-file out.srec";
  const sProcessResult result = RunTool(Split(settings + " -s in.hex" + patch), dir.path());
  ASSERT_EQ(result.exitStatus, 0) << result.out;
  // The words of the report, most significant byte first, at 0x7FFF0.
  const std::string words = result.out.substr(result.out.find("{0x"));
  Bytes slot;
  for (std::size_t at = words.find("0x"); at != std::string::npos; at = words.find("0x", at + 2)) {
    const std::uint32_t word =
        static_cast<std::uint32_t>(std::stoul(words.substr(at + 2, 8), nullptr, 16));
    for (int shift = 24; shift >= 0; shift -= 8)
      slot.push_back(static_cast<std::uint8_t>(word >> shift));
  }
  ASSERT_EQ(slot.size(), 20u);
  const std::string expected = "S0030000FC\n" + S3(0x40000, {0x01, 0x02, 0x03}) +
                               S3(0x40100, Bytes(a.begin(), a.begin() + 32)) +
                               S3(0x40120, Bytes(a.begin() + 32, a.end())) +
                               S3(0x7FFF0, Bytes(slot.begin(), slot.begin() + 16)) +
                               S3(0x80000, Bytes(slot.begin() + 16, slot.end())) +
                               S3(0x20000010, {0xAB}) + "S70500000000FA\n";
  // Written fresh, it has the platform's line ends, as every other output.
  EXPECT_EQ(dir.Read("out.srec"), PlatformText(expected));
  const sProcessResult again = RunTool(Split(settings + " -s out.srec"), dir.path());
  EXPECT_EQ(WithoutFileLine(again.out), WithoutFileLine(result.out));

  // The same refusals as for an S-record file: the slot may not lie in a selected block.
  const sProcessResult covered = RunTool(
      Split(settings + " -s in.hex --insert-address 0x40010 --patched-srecord-file x"), dir.path());
  EXPECT_EQ(covered.out,
            Hinted("Invalid input of insert address: the signatures would cover themselves."));
  EXPECT_FALSE(dir.Exists("x"));
  // ... nor over data of the file, wherever it lies: 0xAB at 0x20000010, outside the array.
  const sProcessResult over =
      RunTool(Split(settings + " -s in.hex --insert-address 0x2000000C --patched-srecord-file x"),
              dir.path());
  EXPECT_EQ(over.out, Hinted("Invalid input of insert address: the 20 bytes at 0x2000000c hold "
                             "program data, which the signatures would overwrite: -- -- -- -- ab "
                             "-- -- -- -- -- -- -- -- -- -- -- -- -- -- --."));
  EXPECT_EQ(over.exitStatus, 1);
  EXPECT_FALSE(dir.Exists("x"));
  // The patched file patched again is the same file, its line ends kept.
  const sProcessResult repatched =
      RunTool(Split(settings + " -s out.srec --insert-address 0x7FFF0 --patched-srecord-file x"),
              dir.path());
  EXPECT_EQ(repatched.exitStatus, 0) << repatched.out;
  EXPECT_EQ(dir.Read("x"), PlatformText(expected));
  // A checks file: only the check with a slot is judged there, the first one has none (its
  // code at 0 is no slot of it), and the copy holds the words of the second one.
  dir.Write("low.hex",
            IhexRecord(0, 0x0, {0x12, 0x34, 0x56, 0x78}) + "\n" + IhexRecord(1, 0, {}) + "\n");
  dir.Write("checks.txt",
            "first " + settings + "\nsecond " + settings + " --insert-address 0x7FFF0\n");
  const sProcessResult checks = RunTool(
      Split("--checks-file checks.txt -s low.hex --patched-srecord-file y.srec"), dir.path());
  ASSERT_EQ(checks.exitStatus, 0) << checks.out;
  const sProcessResult single =
      RunTool(Split(settings + " -s low.hex --insert-address 0x7FFF0 --patched-srecord-file z"),
              dir.path());
  ASSERT_EQ(single.exitStatus, 0) << single.out;
  EXPECT_EQ(dir.Read("y.srec"), dir.Read("z"));

  // Binary and ELF: the patched file gives the report of the input.
  const Bytes content = Pattern(0x1000, 3);
  dir.Write("in.bin", std::string(content.begin(), content.end()));
  fs::copy_file(PathFromText(std::string(TOLVANE_TEST_DATA) + "/elf/arm.elf"),
                PathFromText(dir.File("in.elf")));
  for (const std::string& input :
       {std::string("in.bin --input-format binary --binary-address 0x40008"),
        std::string("in.elf")}) {
    SCOPED_TRACE(input);
    const std::string wide = "-t cf -m 0x260 -ba 0x40000 -lo f -mi 1 -ea hm -as 0";
    const sProcessResult first = RunTool(Split(wide + " -s " + input + patch), dir.path());
    ASSERT_EQ(first.exitStatus, 0) << first.out;
    const sProcessResult second = RunTool(Split(wide + " -s out.srec"), dir.path());
    EXPECT_EQ(WithoutFileLine(second.out), WithoutFileLine(first.out));
    // It ends with the entry point of an ELF file (arm.elf starts at 8), else 0; its lines end
    // as those of every other output.
    const std::string patched = dir.Read("out.srec");
    EXPECT_EQ(LfText(patched.substr(patched.rfind('S'))),
              input == "in.elf" ? "S70500000008F2\n" : "S70500000000FA\n");
    EXPECT_EQ(PlatformText(LfText(patched)), patched);
    EXPECT_EQ(patched.rfind(PlatformText("S0030000FC\nS3"), 0), 0u);
  }
}

// The JSON record names the format and lists the sections of an ELF file; the block map names
// every format but S-record, whose map stays as it always was. The data records counted are
// the Intel HEX data records with data, the ELF sections loaded, and a binary file.
TEST(InputFormats, RecordsNameTheFormat) {
  TempDir dir;
  const std::string elfPath = std::string(TOLVANE_TEST_DATA) + "/elf/ppc_vle.elf";
  fs::copy_file(PathFromText(elfPath), PathFromText(dir.File("in.elf")));
  const std::string elf = dir.Read("in.elf");
  dir.Write("in.hex", IhexRecord(0, 0, {1, 2, 3}) + "\n" + IhexRecord(0, 8, {}) + "\n" +
                          IhexRecord(0, 0x10, Pattern(32, 1)) + "\n");
  dir.Write("in.bin", "\x01\x02");
  dir.Write("in.srec", "S00600004844521B\n");
  fs::copy_file(PathFromText(std::string(TOLVANE_TEST_DATA) + "/elf/arm.elf"),
                PathFromText(dir.File("arm.elf")));
  // A machine without a name: e_machine 0xBEEF (little-endian at byte 18).
  std::string odd = dir.Read("arm.elf");
  odd[18] = '\xEF';
  odd[19] = '\xBE';
  dir.Write("odd.elf", odd);
  const sElfContent content =
      ReadElfFile(reinterpret_cast<const std::uint8_t*>(elf.data()), elf.size());
  ASSERT_EQ(content.error, "");
  nlohmann::json sections = nlohmann::json::array();
  for (const sElfSection& section : content.sections) {
    sections.push_back({{"name", section.name},
                        {"address", section.address},
                        {"load_address", section.loadAddress},
                        {"size", section.size}});
  }
  ASSERT_GE(sections.size(), 3u);
  struct sRow {
    std::string input, format, mapLine;
    nlohmann::json sections;
    std::uint64_t records, bytes;
    nlohmann::json machine;  // machine, machine_name and byte_order; null: none of them
  };
  std::uint64_t sectionBytes = 0;
  for (const sElfSection& section : content.sections) sectionBytes += section.size;
  const nlohmann::json none = nlohmann::json::array();
  const nlohmann::json powerPc = {
      {"machine", 20}, {"machine_name", "PowerPC"}, {"byte_order", "big"}};
  const nlohmann::json arm = {{"machine", 40}, {"machine_name", "ARM"}, {"byte_order", "little"}};
  const nlohmann::json unnamed = {
      {"machine", 0xBEEF}, {"machine_name", nullptr}, {"byte_order", "little"}};
  const std::vector<sRow> rows = {
      {"in.elf", "elf", "Read as ELF\n", sections, content.sections.size(), sectionBytes, powerPc},
      {"arm.elf", "elf", "Read as ELF\n", nullptr, 5, 0x4A, arm},
      {"odd.elf", "elf", "Read as ELF\n", nullptr, 5, 0x4A, unnamed},
      {"in.hex", "ihex", "Read as Intel HEX\n", none, 2, 35, nullptr},
      {"in.bin --input-format binary --binary-address 40000", "binary", "Read as binary\n", none, 1,
       2, nullptr},
      {"in.srec", "srec", "", none, 0, 0, nullptr},
      {"in.srec --input-format srec", "srec", "", none, 0, 0, nullptr},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.input);
    const sProcessResult result = RunTool(
        Split(PLAIN + " -s " + row.input + " --json-file r.json --map-file m.txt"), dir.path());
    ASSERT_EQ(result.exitStatus, 0) << result.out;
    const nlohmann::json record = nlohmann::json::parse(dir.Read("r.json"));
    const nlohmann::json& source = record.at("srecord_file");
    EXPECT_EQ(source.at("format"), row.format);
    if (!row.sections.is_null()) {
      EXPECT_EQ(source.at("sections"), row.sections);
    }
    for (const char* key : {"machine", "machine_name", "byte_order"}) {
      if (row.machine.is_null()) {
        EXPECT_FALSE(source.contains(key)) << key;
      } else {
        EXPECT_EQ(source.value(key, nlohmann::json("absent")), row.machine.at(key)) << key;
      }
    }
    // The last keys of the object as the record lays them out, one a line.
    const std::string end =
        row.machine.is_null()
            ? "]\n  },\n"
            : "],\n    \"machine\": " + row.machine.at("machine").dump() +
                  ",\n    \"machine_name\": " + row.machine.at("machine_name").dump() +
                  ",\n    \"byte_order\": " + row.machine.at("byte_order").dump() + "\n  },\n";
    EXPECT_NE(LfText(dir.Read("r.json")).find(end), std::string::npos) << end;
    EXPECT_EQ(record.at("totals").at("data_records"), row.records);
    EXPECT_EQ(record.at("totals").at("data_bytes"), row.bytes);
    const std::string name = row.input.substr(0, row.input.find(' '));
    EXPECT_EQ(LfText(dir.Read("m.txt"))
                  .rfind("Block map of " + name + "\n" + row.mapLine + "Array of ", 0),
              0u);
  }
}

}  // namespace
