// Byte-order marks at the start of an input file or a checks file: a UTF-8 mark is skipped in
// every text format, with the format recognised or given, so the file loads as it would
// without it; UTF-16 and UTF-32 are refused with a message that names the encoding. The hash
// and the patched copy cover the file's own bytes, mark included.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lib/hash/sha256.h"
#include "lib/input/chunk_pipeline.h"
#include "lib/input/elf_reader.h"
#include "lib/input/text_mark.h"
#include "support/patch_check.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using patch_check::Bytes;
using patch_check::Rec;

const std::string HINT = "Run TOLVANE without argument or with -h to see the usage.\n";
const std::string UTF8 = "\xEF\xBB\xBF";
const std::string SETTINGS = "-t cf -m 0x260 -ba 0x40000 -lo f -ea hs -as 1";

sProcessResult RunTool(const std::string& args, const std::string& workDir) {
  sProcessResult result = RunTolvane(Split(args), workDir);
  result.out = LfText(result.out);
  return result;
}

// The report with the line that names the input file left out.
std::string WithoutFileLine(const sProcessResult& result) {
  EXPECT_EQ(result.exitStatus, 0) << result.out;
  std::string kept;
  for (std::size_t at = 0; at < result.out.size();) {
    std::size_t end = result.out.find('\n', at);
    end = end == std::string::npos ? result.out.size() : end + 1;
    const std::string line = result.out.substr(at, end - at);
    if (line.rfind("  SRecord file: ", 0) != 0) kept += line;
    at = end;
  }
  return kept;
}

std::string Sha256Of(const std::string& bytes) {
  sSha256 hash;
  Sha256Start(&hash);
  Sha256Add(&hash, bytes.data(), bytes.size());
  char hex[65];
  Sha256Finish(&hash, hex);
  return hex;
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

// The JSON record of a run on the input file.
nlohmann::json RecordOf(const TempDir& dir, const std::string& input) {
  const sProcessResult result =
      RunTool(SETTINGS + " -s " + input + " --json-file r.json", dir.path());
  EXPECT_EQ(result.exitStatus, 0) << result.out;
  return nlohmann::json::parse(dir.Read("r.json"));
}

// An ASCII text as a file in the encoding that the mark names, the mark first.
std::string Encoded(const std::string& mark, const std::string& text) {
  std::string file;
  for (char c : text) {
    if (mark == "UTF-16LE") file += std::string{c, '\0'};
    if (mark == "UTF-16BE") file += std::string{'\0', c};
    if (mark == "UTF-32LE") file += std::string{c, '\0', '\0', '\0'};
    if (mark == "UTF-32BE") file += std::string{'\0', '\0', '\0', c};
  }
  if (mark == "") return text;
  if (mark == "UTF-8") return UTF8 + text;
  if (mark == "UTF-16LE") return "\xFF\xFE" + file;
  if (mark == "UTF-16BE") return "\xFE\xFF" + file;
  if (mark == "UTF-32LE") return std::string("\xFF\xFE\0\0", 4) + file;
  return std::string("\0\0\xFE\xFF", 4) + file;
}

TEST(ByteOrderMarks, OnlyTheFirstBytesOfTheFileAreAMark) {
  struct sRow {
    std::string start;
    TextMark mark;
  };
  const sRow rows[] = {
      {"", MARK_NONE},
      {"S1", MARK_NONE},
      {UTF8, MARK_UTF8},
      {UTF8 + "S113", MARK_UTF8},
      {UTF8.substr(0, 2), MARK_NONE},
      {"\xEF\xBB\xBE", MARK_NONE},
      {"\xEF\xBC\xBF", MARK_NONE},
      {" " + UTF8, MARK_NONE},
      {"\xFF\xFE", MARK_UTF16},
      {"\xFE\xFF", MARK_UTF16},
      {std::string("\xFF\xFES\0", 4), MARK_UTF16},
      {std::string("\xFF\xFE\0", 3), MARK_UTF16},  // not yet four bytes: the file ends there
      {std::string("\xFF\xFE\0S", 4), MARK_UTF16},
      {std::string("\xFF\xFE\0\0", 4), MARK_UTF32},
      {std::string("\0\0\xFE\xFF", 4), MARK_UTF32},
      {std::string("\0\0\xFE", 3), MARK_NONE},
      {std::string("\0\0\xFF\xFE", 4), MARK_NONE},
      {std::string("\0\xFE\xFF", 3), MARK_NONE},
      {"\xFE", MARK_NONE},
      {"\xFF", MARK_NONE},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.start));
    EXPECT_EQ(TextMarkAt(row.start.data(), row.start.size()), row.mark);
  }
  EXPECT_STREQ(RefusedEncoding(MARK_UTF16), "UTF-16");
  EXPECT_STREQ(RefusedEncoding(MARK_UTF32), "UTF-32");
  EXPECT_EQ(RefusedEncoding(MARK_UTF8), nullptr);
  EXPECT_EQ(RefusedEncoding(MARK_NONE), nullptr);
}

// The first record of each file holds what the check reads: a file that lost it would give the
// words of an erased array.
const Bytes DATA = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                    0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x0F};
const std::string SRECORDS = Rec("S3", 0x40000, DATA) + "\r\n" + Rec("S7", 0, {}) + "\r\n";
const std::string IHEX = IhexRecord(4, 0, {0x00, 0x04}) + "\n" + IhexRecord(0, 0, DATA) + "\n" +
                         IhexRecord(1, 0, {}) + "\n";
const std::string CHECKS = "# the low blocks\nlow " + SETTINGS + "\n";
// An Intel HEX file without data in the array: one byte far outside it (a file without any data
// byte is refused).
const std::string IHEX_OUTSIDE =
    IhexRecord(4, 0, {0x10, 0x00}) + "\n" + IhexRecord(0, 0, {0x12}) + "\n";

struct sFormat {
  std::string content;  // of the marked file, before its encoding
  std::string file;     // the marked file
  std::string args;
};

const std::map<std::string, sFormat> FORMATS = {
    {"srec", {SRECORDS, "in.txt", SETTINGS + " -s in.txt --input-format srec"}},
    {"srec, recognised", {SRECORDS, "in.txt", SETTINGS + " -s in.txt"}},
    {"ihex", {IHEX, "in.txt", SETTINGS + " -s in.txt --input-format ihex"}},
    {"ihex, recognised", {IHEX, "in.txt", SETTINGS + " -s in.txt"}},
    {"checks file", {CHECKS, "checks.txt", "--checks-file checks.txt -s in.srec"}},
};

std::string InputRefusal(const std::string& kind, const std::string& encoding) {
  return "The " + kind + " is " + encoding + " encoded; save it as UTF-8 or ASCII: in.txt.\n";
}

std::string ChecksRefusal(const std::string& encoding) {
  return "\nchecks.txt:1: The checks file is " + encoding +
         " encoded; save it as UTF-8 or ASCII.\n" + HINT;
}

TEST(ByteOrderMarks, EveryTextFormatAndTheChecksFile) {
  struct sRow {
    std::string format;
    std::string mark;
    std::string refusal;  // the whole output; empty: the report of the file without the mark
  };
  const std::string SREC = "s-record file", HEX = "Intel HEX file";
  const std::vector<sRow> rows = {
      {"srec", "", ""},
      {"srec", "UTF-8", ""},
      {"srec", "UTF-16LE", InputRefusal(SREC, "UTF-16")},
      {"srec", "UTF-16BE", InputRefusal(SREC, "UTF-16")},
      {"srec", "UTF-32LE", InputRefusal(SREC, "UTF-32")},
      {"srec", "UTF-32BE", InputRefusal(SREC, "UTF-32")},
      {"srec, recognised", "", ""},
      {"srec, recognised", "UTF-8", ""},
      {"srec, recognised", "UTF-16LE", InputRefusal(SREC, "UTF-16")},
      {"srec, recognised", "UTF-16BE", InputRefusal(SREC, "UTF-16")},
      {"srec, recognised", "UTF-32LE", InputRefusal(SREC, "UTF-32")},
      {"srec, recognised", "UTF-32BE", InputRefusal(SREC, "UTF-32")},
      {"ihex", "", ""},
      {"ihex", "UTF-8", ""},
      {"ihex", "UTF-16LE", InputRefusal(HEX, "UTF-16")},
      {"ihex", "UTF-16BE", InputRefusal(HEX, "UTF-16")},
      {"ihex", "UTF-32LE", InputRefusal(HEX, "UTF-32")},
      {"ihex", "UTF-32BE", InputRefusal(HEX, "UTF-32")},
      {"ihex, recognised", "", ""},
      {"ihex, recognised", "UTF-8", ""},
      {"ihex, recognised", "UTF-16LE", InputRefusal(SREC, "UTF-16")},
      {"ihex, recognised", "UTF-16BE", InputRefusal(SREC, "UTF-16")},
      {"ihex, recognised", "UTF-32LE", InputRefusal(SREC, "UTF-32")},
      {"ihex, recognised", "UTF-32BE", InputRefusal(SREC, "UTF-32")},
      {"checks file", "", ""},
      {"checks file", "UTF-8", ""},
      {"checks file", "UTF-16LE", ChecksRefusal("UTF-16")},
      {"checks file", "UTF-16BE", ChecksRefusal("UTF-16")},
      {"checks file", "UTF-32LE", ChecksRefusal("UTF-32")},
      {"checks file", "UTF-32BE", ChecksRefusal("UTF-32")},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.format + ", mark " + row.mark);
    const sFormat& format = FORMATS.at(row.format);
    const std::string args = format.args + " -o out.txt --json-file r.json";
    TempDir dir;
    dir.Write("in.srec", SRECORDS);
    // The report of the file without the mark, and of an input without data in the array.
    dir.Write(format.file, format.content);
    const sProcessResult plain = RunTool(args, dir.path());
    ASSERT_EQ(plain.exitStatus, 0) << plain.out;
    dir.Write("in.txt", format.content == IHEX ? IHEX_OUTSIDE : "");
    dir.Write("in.srec", "");
    const sProcessResult erased = RunTool(args, dir.path());
    ASSERT_EQ(erased.exitStatus, 0) << erased.out;
    ASSERT_NE(plain.out, erased.out);

    const std::string file = Encoded(row.mark, format.content);
    fs::remove_all(PathFromText(dir.path()));
    fs::create_directory(PathFromText(dir.path()));
    dir.Write("in.srec", SRECORDS);
    dir.Write(format.file, file);
    const sProcessResult result = RunTool(args, dir.path());
    EXPECT_EQ(result.err, "");
    if (row.refusal.empty()) {
      EXPECT_EQ(result.out, plain.out);
      EXPECT_EQ(result.exitStatus, 0);
      // The hash is that of the input file's own bytes, its mark included.
      const std::string input = format.file == "in.txt" ? file : SRECORDS;
      const nlohmann::json record = nlohmann::json::parse(dir.Read("r.json"));
      EXPECT_EQ(record.at("srecord_file").at("sha256"), Sha256Of(input));
      EXPECT_EQ(record.at("srecord_file").at("size"), input.size());
    } else {
      EXPECT_EQ(result.out, row.refusal);
      EXPECT_EQ(result.exitStatus, 1);
      // Nothing written: not even the -o file, which is created before the input file is read
      // (and after the checks file), and removed again.
      const std::map<std::string, std::string> expected = {{"in.srec", SRECORDS},
                                                           {format.file, file}};
      EXPECT_EQ(dir.Contents(), expected);
    }
  }
}

// The patched copy of a marked S-record file is the mark and the copy of the file without it:
// the new records after the mark, the record right after it patched in place, and several slots
// of a checks file. Read again, the copy gives the same words.
TEST(ByteOrderMarks, PatchedCopyOfAMarkedFile) {
  struct sRow {
    std::string name;
    std::string file;  // without the mark
    std::string args;
  };
  const std::string patch = " --patched-srecord-file out.srec -s in.srec";
  const std::string data = Rec("S3", 0x40000, DATA) + "\n";
  const std::string end = Rec("S7", 0, {}) + "\n";
  const std::vector<sRow> rows = {
      {"below the first record", data + end, SETTINGS + " --insert-address 3FF00" + patch},
      {"in the first record", Rec("S3", 0x10000000, Bytes(32, 0)) + "\n" + data + end,
       SETTINGS + " --insert-address 10000004" + patch},
      {"two slots of a checks file", data + end, "--checks-file checks.txt" + patch},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    dir.Write("checks.txt", "a " + SETTINGS + " --insert-address 3FF00\nb " + SETTINGS +
                                " --insert-address 3FF80\n");
    dir.Write("in.srec", row.file);
    const sProcessResult plain = RunTool(row.args, dir.path());
    ASSERT_EQ(plain.exitStatus, 0) << plain.out;
    const std::string copy = dir.Read("out.srec");
    ASSERT_NE(copy, row.file);
    dir.Write("in.srec", UTF8 + row.file);
    const sProcessResult marked = RunTool(row.args, dir.path());
    EXPECT_EQ(marked.out, plain.out);
    EXPECT_EQ(marked.exitStatus, 0);
    EXPECT_EQ(dir.Read("out.srec"), UTF8 + copy);
    // Every check has these settings.
    const sProcessResult again = RunTool(SETTINGS + " -s out.srec", dir.path());
    EXPECT_EQ(again.exitStatus, 0);
    const std::string words = again.out.substr(again.out.find("{0x"));
    EXPECT_NE(plain.out.find(words), std::string::npos) << words;
  }
}

// The same bytes anywhere but at the very start are content: the S-record loader reads the
// token that holds them by its second character, which makes a token that starts with them no
// record, and the Intel HEX reader refuses them.
TEST(ByteOrderMarks, AMarkAfterTheStartIsContent) {
  TempDir dir;
  const std::string second = Rec("S3", 0x40010, DATA) + "\n";
  dir.Write("in.srec", SRECORDS + UTF8 + second);
  dir.Write("without.srec", SRECORDS);
  dir.Write("blank.srec", " " + UTF8 + SRECORDS);
  dir.Write("twice.srec", UTF8 + UTF8 + SRECORDS);
  dir.Write("empty.srec", "");
  const std::string without = WithoutFileLine(RunTool(SETTINGS + " -s without.srec", dir.path()));
  EXPECT_EQ(WithoutFileLine(RunTool(SETTINGS + " -s in.srec", dir.path())), without);
  const std::string empty = WithoutFileLine(RunTool(SETTINGS + " -s empty.srec", dir.path()));
  EXPECT_NE(without, empty);
  EXPECT_EQ(WithoutFileLine(RunTool(SETTINGS + " -s blank.srec", dir.path())), empty);
  EXPECT_EQ(WithoutFileLine(RunTool(SETTINGS + " -s twice.srec", dir.path())), empty);
  // After blanks the mark is no mark, and the file is no Intel HEX file.
  dir.Write("blank.hex", "\n" + UTF8 + IHEX);
  EXPECT_EQ(WithoutFileLine(RunTool(SETTINGS + " -s blank.hex", dir.path())), empty);
  const sProcessResult hex = RunTool(SETTINGS + " -s blank.hex --input-format ihex", dir.path());
  EXPECT_EQ(hex.out,
            "Cannot read line 2 of the Intel HEX file, it does not start with ':': "
            "blank.hex.\n");
  EXPECT_EQ(hex.exitStatus, 1);
}

// The loaders read the file in chunks: the first bytes of a later one are content too, and
// more than a chunk of blanks after the mark still leaves the format to what follows them.
TEST(ByteOrderMarks, OnlyTheFirstChunkStartsWithTheMark) {
  TempDir dir;
  const std::string padded = SRECORDS + std::string(PIPELINE_CHUNK_SIZE - SRECORDS.size(), '\n');
  // A UTF-16 mark where the second chunk starts, and the bytes of a UTF-8 mark before a record.
  dir.Write("utf16.srec", padded + "\xFF\xFE\n");
  dir.Write("utf8.srec", padded + UTF8 + Rec("S3", 0x40010, DATA) + "\n");
  dir.Write("in.srec", SRECORDS);
  const std::string words = WithoutFileLine(RunTool(SETTINGS + " -s in.srec", dir.path()));
  for (const std::string file : {"utf16.srec", "utf8.srec"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(WithoutFileLine(RunTool(SETTINGS + " -s " + file, dir.path())), words);
    EXPECT_EQ(
        WithoutFileLine(RunTool(SETTINGS + " -s " + file + " --input-format srec", dir.path())),
        words);
  }
  const std::string records = IHEX.substr(0, IHEX.find(":00000001FF"));  // no end record
  const std::string hexPadded = records + std::string(PIPELINE_CHUNK_SIZE - records.size(), '\n');
  dir.Write("late.hex", hexPadded + UTF8 + IhexRecord(1, 0, {}) + "\n");
  const std::string line = std::to_string(PIPELINE_CHUNK_SIZE - records.size() + 3);
  for (const std::string format : {"", " --input-format ihex"}) {
    const sProcessResult late = RunTool(SETTINGS + " -s late.hex" + format, dir.path());
    EXPECT_EQ(late.out, "Cannot read line " + line +
                            " of the Intel HEX file, it does not start with ':': late.hex.\n");
    EXPECT_EQ(late.exitStatus, 1);
  }
  dir.Write("in.hex", IHEX);
  dir.Write("blanks.hex", UTF8 + std::string(PIPELINE_CHUNK_SIZE + 5, '\n') + IHEX);
  EXPECT_EQ(WithoutFileLine(RunTool(SETTINGS + " -s blanks.hex", dir.path())),
            WithoutFileLine(RunTool(SETTINGS + " -s in.hex", dir.path())));
}

// In a binary or ELF file the bytes are data: a binary file that starts with the bytes of a mark
// is read with them, and a marked ELF file is no ELF file, refused as one when given and read as
// text when recognised.
TEST(ByteOrderMarks, BinaryAndElfFilesAreReadAsTheyAre) {
  TempDir dir;
  const std::string binary = SETTINGS + " --input-format binary --binary-address 40000 -s ";
  for (const std::string& start : {UTF8, std::string("\xFF\xFE"), std::string("\0\0\xFE\xFF", 4)}) {
    SCOPED_TRACE(testing::PrintToString(start));
    dir.Write("in.bin", start + std::string(DATA.begin(), DATA.end()));
    Bytes bytes(start.begin(), start.end());
    bytes.insert(bytes.end(), DATA.begin(), DATA.end());
    dir.Write("in.srec", Rec("S3", 0x40000, bytes) + "\n");
    const sProcessResult read = RunTool(binary + "in.bin", dir.path());
    EXPECT_EQ(WithoutFileLine(read),
              WithoutFileLine(RunTool(SETTINGS + " -s in.srec", dir.path())));
  }
  fs::copy_file(PathFromText(std::string(TOLVANE_TEST_DATA) + "/elf/arm.elf"),
                PathFromText(dir.File("arm.elf")));
  const std::string marked = UTF8 + dir.Read("arm.elf");
  dir.Write("in.elf", marked);
  const std::string phrase =
      ReadElfFile(reinterpret_cast<const std::uint8_t*>(marked.data()), marked.size()).error;
  ASSERT_FALSE(phrase.empty());
  const sProcessResult given = RunTool(SETTINGS + " -s in.elf --input-format elf", dir.path());
  EXPECT_EQ(given.out, "Cannot read the ELF file, " + phrase + ": in.elf.\n");
  EXPECT_EQ(given.exitStatus, 1);
  dir.Write("empty.srec", "");
  EXPECT_EQ(WithoutFileLine(RunTool(SETTINGS + " -s in.elf", dir.path())),
            WithoutFileLine(RunTool(SETTINGS + " -s empty.srec", dir.path())));
  const nlohmann::json record = RecordOf(dir, "in.elf");
  EXPECT_EQ(record.at("srecord_file").at("format"), "srec");
  EXPECT_EQ(record.at("srecord_file").at("sha256"), Sha256Of(marked));
#if !defined(_WIN32)
  // Without the mark, also read as a stream (a regular file is mapped here), it is ELF.
  const std::string in = "cd '" + dir.path() + "' && ";
  ASSERT_EQ(std::system((in + "mkfifo pipe && (timeout 20 cat arm.elf > pipe &)").c_str()), 0);
  EXPECT_EQ(RecordOf(dir, "pipe").at("srecord_file").at("format"), "elf");
#endif
}

}  // namespace
