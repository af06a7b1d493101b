// The input file is read once: a file that changes while it is read (truncated, written again
// in place) or whose reading fails is refused with every output as it was, the patched copy is
// made from the bytes that were loaded without the input being opened or seeked again, a file
// that starts with blank lines loads like the same file without them, and memory that cannot be
// had ends the run with a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "lib/input/chunk_pipeline.h"
#include "support/patch_check.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t CHUNK = PIPELINE_CHUNK_SIZE;
constexpr const char* SETTINGS = "-t cf -m 0x260 -ba 0 -lo 1 -ea hs -as 1";

// About size bytes of S3 records from 0x2000 on, an S7 record last: zeros at the slot of the
// rows, the 20 bytes from 0x4000 on, random bytes elsewhere.
std::string Records(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string file = patch_check::Rec("S0", 0, {0x48, 0x44, 0x52}) + "\n";
  std::vector<std::uint8_t> data(32);
  for (std::uint32_t address = 0x2000; file.size() < size; address += 32) {
    for (std::uint32_t k = 0; k < 32; ++k) {
      data[k] = address + k - 0x4000 < 20 ? 0 : static_cast<std::uint8_t>(random() % 0xFF);
    }
    file += patch_check::Rec("S3", address, data) + "\n";
  }
  return file + patch_check::Rec("S7", 0, {}) + "\n";
}

std::vector<std::string> Args(const std::string& extra) {
  return Split(std::string(SETTINGS) + " -s F.sx" + extra);
}

// The outputs of the rows: none (a plain run), the patched copy with its slot among the records
// (patched in place) or past them (a record added, which moves what follows), the JSON record.
const char* const OUTPUTS[] = {
    "",
    " --insert-address 0x4000 --patched-srecord-file P.sx",
    " --insert-address 0x100000 --patched-srecord-file P.sx --json-file R.json",
};

}  // namespace

#if !defined(_WIN32)
namespace {

// The names in dir.
std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(PathFromText(dir.path()))) {
    names.push_back(TextFromPath(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// A file cut short or written again while it is read gives no report and no output; a read
// that fails gives its message. Before, the words of the prefix, or a patched copy whose words
// were not those of its data, came with status 0.
TEST(OneReading, AFileThatChangesOrFailsWhileReadIsRefused) {
  if (ReadFaultShim().empty()) GTEST_SKIP() << "no read fault shim in this build";
  const std::string file = Records(5 * CHUNK, 3);  // read in 6 chunks, the 7th read ends it
  struct sRow {
    const char* fault;
    const char* message;
  };
  const sRow rows[] = {
      {"truncate 1", "The s-record file changed while it was read: F.sx.\n"},
      {"truncate 5", "The s-record file changed while it was read: F.sx.\n"},
      {"rewrite 2", "The s-record file changed while it was read: F.sx.\n"},
      {"rewrite 7", "The s-record file changed while it was read: F.sx.\n"},
      {"retime 3", "The s-record file changed while it was read: F.sx.\n"},
      {"fail 1", "Cannot read the s-record file: F.sx.\n"},
      {"fail 4", "Cannot read the s-record file: F.sx.\n"},
  };
  for (const sRow& row : rows) {
    for (const char* outputs : OUTPUTS) {
      SCOPED_TRACE(std::string(row.fault) + outputs);
      TempDir dir;
      dir.Write("F.sx", file);
      dir.Write("P.sx", "earlier copy\n");
      // Long ago, so that a write in the same tick of the clock still shows.
      fs::last_write_time(PathFromText(dir.File("F.sx")),
                          fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
      const sProcessResult run = RunTolvaneWithin(
          dir, Args(outputs), ReadFaultEnvironment(std::string(row.fault) + " F.sx"), 0);
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_EQ(run.out, row.message);
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(dir.Read("P.sx") == "earlier copy\n");
      EXPECT_EQ(Names(dir), (std::vector<std::string>{"F.sx", "P.sx"}));
    }
  }
}

// --insert-symbol reads the ELF file's symbol table before the file is loaded: a file written
// again in between, with its slot moved by one byte (the value of tolvane_slot, 0x40030, is the
// one byte 0x30 of the file, which the rewrite turns into 0x31), is refused, not patched at the
// slot of the first reading.
TEST(OneReading, AnElfFileWrittenAgainAfterItsSymbolsWereReadIsRefused) {
  if (ReadFaultShim().empty()) GTEST_SKIP() << "no read fault shim in this build";
  std::ifstream in(std::string(TOLVANE_TEST_DATA) + "/elf/slot_x86_64.elf", std::ios::binary);
  std::string elf{std::istreambuf_iterator<char>(in), {}};
  ASSERT_EQ(elf.substr(0x258, 4), std::string("\x10\x00\x04\x00", 4));
  elf[0x258] = 0x30;
  ASSERT_EQ(std::count(elf.begin(), elf.end(), '0') + std::count(elf.begin(), elf.end(), '1'), 1);
  const std::vector<std::string> args =
      Args(" --insert-symbol tolvane_slot --patched-srecord-file P.sx --json-file R.json");
  for (const char* fault : {"", "rewrite 1 "}) {
    SCOPED_TRACE(fault);
    TempDir dir;
    dir.Write("F.sx", elf);
    const sProcessResult run =
        RunTolvaneWithin(dir, args,
                         *fault == '\0' ? std::vector<std::string>{}
                                        : ReadFaultEnvironment(std::string(fault) + "F.sx"),
                         0);
    if (*fault == '\0') {
      EXPECT_EQ(run.exitStatus, 0) << run.out;
      EXPECT_NE(dir.Read("R.json").find("\"insert_address\": 262192,"), std::string::npos);
      continue;
    }
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "The s-record file changed while it was read: F.sx.\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"F.sx"}));
  }
}

// The patched copy is made from the bytes that were loaded: with every seek on the input
// failing, each run gives what it gives without the shim, the copy written through a
// temporary file (records patched in place, or a record added that moves the rest). Into a
// pipe, where no temporary file can be had, the copy is the same.
TEST(OneReading, ThePatchedCopyNeverSeeksOrReadsTheInputAgain) {
  if (ReadFaultShim().empty()) GTEST_SKIP() << "no read fault shim in this build";
  TempDir dir;
  dir.Write("F.sx", Records(3 * CHUNK, 5));
  for (const char* outputs : {OUTPUTS[1], OUTPUTS[2]}) {
    SCOPED_TRACE(outputs);
    fs::remove(PathFromText(dir.File("P.sx")));
    const sProcessResult free = RunTolvaneWithin(dir, Args(outputs), {}, 0);
    ASSERT_EQ(free.exitStatus, 0) << free.out;
    const std::string copy = dir.Read("P.sx");
    fs::remove(PathFromText(dir.File("P.sx")));
    const sProcessResult run =
        RunTolvaneWithin(dir, Args(outputs), ReadFaultEnvironment("seekfail 0 F.sx"), 0);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, free.out);
    EXPECT_TRUE(dir.Read("P.sx") == copy);
  }
  const std::string added = dir.Read("P.sx");  // a record added past the others
  const sProcessResult piped =
      RunTolvane(Args(" --insert-address 0x100000 --patched-srecord-file /dev/stdout"), dir.path());
  EXPECT_EQ(piped.exitStatus, 0);
  EXPECT_NE(piped.out.find(added), std::string::npos);
}
#endif

// Several slots of a checks file, the copy made from the text that the loading kept: the same as
// storing one slot after the other, each in a run of its own. The file's last record holds the
// second slot and has no line end.
TEST(OneReading, SeveralSlotsArePatchedInTheTextThatWasLoaded) {
  TempDir dir;
  std::string file = Records(2 * CHUNK, 9);
  file += patch_check::Rec("S3", 0x20000, std::vector<std::uint8_t>(32, 0));
  dir.Write("F.sx", file);
  dir.Write("checks.txt", std::string("a ") + SETTINGS + " --insert-address 0x4000\nb " + SETTINGS +
                              " --insert-address 0x20008\n");
  const sProcessResult both =
      RunTolvane(Split("--checks-file checks.txt -s F.sx --patched-srecord-file P.sx"), dir.path());
  ASSERT_EQ(both.exitStatus, 0) << both.out;
  const std::string copy = dir.Read("P.sx");
  const sProcessResult first =
      RunTolvane(Args(" --insert-address 0x4000 --patched-srecord-file A.sx"), dir.path());
  ASSERT_EQ(first.exitStatus, 0) << first.out;
  const sProcessResult second =
      RunTolvane(Split(std::string(SETTINGS) +
                       " -s A.sx --insert-address 0x20008 --patched-srecord-file B.sx"),
                 dir.path());
  ASSERT_EQ(second.exitStatus, 0) << second.out;
  EXPECT_TRUE(copy == dir.Read("B.sx"));
  EXPECT_NE(copy, file);
}

// Blank lines before the first record, over several chunks: the words, the patched copy and
// the messages are those of the file without them (the copy keeps them, the line numbers count
// them). Looked at once each, however many there are.
TEST(OneReading, BlankLinesBeforeTheFirstRecord) {
  TempDir dir;
  const std::string records = Records(CHUNK / 2, 7);
  dir.Write("F.sx", records);
  const sProcessResult bare = RunTolvane(Args(OUTPUTS[1]), dir.path());
  ASSERT_EQ(bare.exitStatus, 0) << bare.out;
  const std::string bareCopy = dir.Read("P.sx");
  for (const std::string& blanks :
       {std::string(CHUNK - 1, '\n') + " ", std::string(2 * CHUNK + 3, '\n'),
        std::string("\xEF\xBB\xBF") + std::string(CHUNK, ' ') + "\r\n\t\v\f\n"}) {
    SCOPED_TRACE(blanks.size());
    dir.Write("F.sx", blanks + records);
    const sProcessResult run = RunTolvane(Args(OUTPUTS[1]), dir.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, bare.out);
    EXPECT_TRUE(dir.Read("P.sx") == blanks + bareCopy);
  }
  // Intel HEX after blanks: its lines counted from the file's first, and a record that a blank
  // begins, across the end of a chunk, refused.
  const std::string hex = ":0400000001020304F2\n:00000001FF\n";
  dir.Write("H.hex", hex);
  const sProcessResult bareHex = RunTolvane(Split(std::string(SETTINGS) + " -s H.hex"), dir.path());
  ASSERT_EQ(bareHex.exitStatus, 0) << bareHex.out;
  struct sHexRow {
    std::string text;
    std::string out;
  };
  const sHexRow hexRows[] = {
      {std::string(2 * CHUNK, '\n') + hex, bareHex.out},
      {std::string(CHUNK - 3, '\n') + "\r\n" + std::string(5, ' ') + "\n" + hex, bareHex.out},
      {std::string(CHUNK, ' ') + hex,
       "Cannot read line 1 of the Intel HEX file, it does not start with ':': H.hex.\n"},
      {std::string(CHUNK - 1, '\n') + " " + hex,
       "Cannot read line " + std::to_string(CHUNK) +
           " of the Intel HEX file, it does not start with ':': H.hex.\n"},
      {std::string(2 * CHUNK - 1, '\n') + "\t\n:0400000001020304F3\n",
       "Cannot read line " + std::to_string(2 * CHUNK + 1) +
           " of the Intel HEX file, its checksum is wrong: H.hex.\n"},
  };
  for (const sHexRow& row : hexRows) {
    SCOPED_TRACE(row.out.substr(0, 40));
    dir.Write("H.hex", row.text);
    const sProcessResult run = RunTolvane(Split(std::string(SETTINGS) + " -s H.hex"), dir.path());
    EXPECT_EQ(run.exitStatus, row.out == bareHex.out ? 0 : 1);
    EXPECT_EQ(run.out, row.out == bareHex.out ? row.out : PlatformText(row.out));
    EXPECT_EQ(run.err, "");
  }
}

#if !defined(_WIN32)
// A run whose input needs more memory than it can have prints why and ends with status 1, every
// output as it was and no temporary file left: the data of a binary file of 512 MB (sparse, so
// that it costs no disk) for its patched copy, in 256 MB of address space. Before, the C++
// runtime's abort (status 134) left a temporary file.
TEST(OneReading, MemoryThatCannotBeHadEndsTheRunWithAMessage) {
  if (SANITIZED_BUILD) GTEST_SKIP() << "a sanitizer's shadow memory needs more address space";
  TempDir dir;
  {
    std::FILE* file = std::fopen(dir.File("B.bin").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  fs::resize_file(PathFromText(dir.File("B.bin")), std::uintmax_t{512} << 20);
  dir.Write("P.sx", "earlier copy\n");
  dir.Write("R.json", "earlier record\n");
  const sProcessResult run = RunTolvaneWithin(
      dir,
      Split(std::string(SETTINGS) +
            " -s B.bin --input-format binary --binary-address 0x10000000 --insert-address 0xF000000"
            " --patched-srecord-file P.sx --json-file R.json"),
      {}, std::uint64_t{256} << 20);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "Not enough memory to read the s-record file: B.bin.\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.Read("P.sx"), "earlier copy\n");
  EXPECT_EQ(dir.Read("R.json"), "earlier record\n");
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"B.bin", "P.sx", "R.json"}));
}
#endif
