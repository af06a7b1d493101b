// The C API of <tolvane/tolvane.h>: the words and the messages of a check's options over an input
// file, each against the command line's run of a checks file that holds that one check; the
// message buffer; a check read once for many inputs and for an image of its array; two threads
// at once; the header as C and as C++.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#endif
#include "tolvane/tolvane.h"

namespace {

const std::string EXAMPLES = std::string(TOLVANE_TEST_DATA) + "/../../examples/";
const std::string DATA = std::string(TOLVANE_TEST_DATA) + "/";

const std::string FIRMWARE = "-t cf -m 0x260 -ba 0x40000 -lo 0x1 -ea hs -as 1";
const std::string DFLASH = "-t dfo -m 0x660 -ba 0x800000 -lo 0xf -ea 327 -as 1";

constexpr const char* HINT = "Run TOLVANE without argument or with -h to see the usage.\n";

// An Intel HEX record: its byte count, address, type and data, with the checksum.
std::string IhexRecord(unsigned type, unsigned address, const std::vector<unsigned>& data) {
  char text[16];
  unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
  std::snprintf(text, sizeof text, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address,
                type);
  std::string record = text;
  for (const unsigned byte : data) {
    std::snprintf(text, sizeof text, "%02X", byte);
    record += text;
    sum += byte;
  }
  std::snprintf(text, sizeof text, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return record + text + "\n";
}

// Data at 0x40000 and on (a C Flash array at the base 0x40000), in Intel HEX.
std::string IhexInput() {
  return IhexRecord(4, 0, {0x00, 0x04}) +
         IhexRecord(0, 0x0010, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x0F, 0x1E}) +
         IhexRecord(0, 0x4000, {0xA5, 0x5A, 0x00, 0xFF, 0x01}) + IhexRecord(1, 0, {});
}

struct sApiRun {
  int status;
  std::vector<std::uint32_t> words;
  std::string message;
};

sApiRun Signatures(const std::string& options, const std::string& path) {
  std::uint32_t words[5] = {1, 1, 1, 1, 1};
  std::size_t count = 99;
  char message[512];
  std::memset(message, 'x', sizeof message);
  sApiRun run{};
  run.status =
      tolvane_signatures(options.c_str(), path.c_str(), words, &count, message, sizeof message);
  run.message = message;
  if (run.status == 0) run.words.assign(words, words + count);
  // The words that the check does not give, and all of them after a failure, are 0.
  if (run.status != 0) {
    EXPECT_EQ(count, 0u);
  }
  for (std::size_t k = run.status == 0 ? count : 0; k < 5; ++k) EXPECT_EQ(words[k], 0u) << k;
  return run;
}

// The command line's run of a checks file whose one line is the check "api" with options.
sProcessResult CommandLine(const TempDir& dir, const std::string& options,
                           const std::string& path) {
  dir.Write("checks.txt", "api " + options + "\n");
  sProcessResult result = RunTolvane({"--checks-file", "checks.txt", "-s", path}, dir.path());
  result.out = LfText(result.out);
  return result;
}

// The words of a report's initializer row: "{0x........, 0x........}".
std::vector<std::uint32_t> ReportWords(const std::string& report) {
  const std::string head = "sMISR exp_MISR[]= {\n{";
  const auto at = report.find(head);
  std::vector<std::uint32_t> words;
  if (at == std::string::npos) return words;
  const char* c = report.c_str() + at + head.size();
  while (*c == '0') {
    char* end = nullptr;
    words.push_back(static_cast<std::uint32_t>(std::strtoul(c, &end, 16)));
    c = end;
    if (std::strncmp(c, ", ", 2) != 0) break;
    c += 2;
  }
  return words;
}

std::string WordsText(const std::vector<std::uint32_t>& words) {
  std::string text;
  for (const std::uint32_t word : words) text += Hex(word, 8) + " ";
  return text;
}

// The message of a failed command-line run of a checks file as the API gives it: the text
// between the blank line and the hint line (or the line alone), without the "checks.txt:1: "
// that the command line puts before the messages of a line, nor its line end.
std::string CommandLineMessage(const std::string& out) {
  std::string text = out;
  if (text.size() >= std::strlen(HINT) &&
      text.compare(text.size() - std::strlen(HINT), std::string::npos, HINT) == 0) {
    text.erase(text.size() - std::strlen(HINT));
  }
  if (!text.empty() && text.front() == '\n') text.erase(0, 1);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const std::string prefix = "checks.txt:1: ";
  if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
  return text;
}

// The words of options over each kind of input file, as the command line gives them.
TEST(Api, WordsAsTheCommandLineGivesThem) {
  TempDir dir;
  dir.Write("in.hex", IhexInput());
  struct sRow {
    std::string options;
    std::string path;
    std::size_t count;
  };
  const std::vector<sRow> rows = {
      {FIRMWARE, EXAMPLES + "firmware.s19", 5},
      {"-t cf -m 0x260 -ba 0x40000 -lo 0x1 -ea hm -as 1", EXAMPLES + "firmware.s19", 5},
      {"-t cf -m 0x260 -ba 0x40000 -lo 0x3 -ea hs -as 0", EXAMPLES + "firmware.s19", 5},
      {DFLASH, EXAMPLES + "dflash.s19", 2},
      {"-t 2 -m 0x660 -ba 0x800000 -lo 0x3 -ea 327 -as 1", EXAMPLES + "dflash.s19", 2},
      {"-t df -m 0x660 -ba 0x800000 -lo 0xf -ea hs -as 1", EXAMPLES + "dflash.s19", 5},
      {"-t cf -m 0x570 -i 1 -bi 1 -ba 0 -ea hs -as 0 -lo ff -mi 3 -hi fff", DATA + "srecord/a.srec",
       5},
      {"-m 0x0660 -t 1 -ba 0x00800000 -lo 0x3 -ea HM -as 0", EXAMPLES + "dflash.s19", 5},
      {FIRMWARE, DATA + "elf/ppc_vle.elf", 5},
      {FIRMWARE + " -hi 0x1", dir.File("in.hex"), 5},
      {"  -t\tcf -m 0x260 -ba 0x40000 -lo 0x1 -ea hs -as 1  ", EXAMPLES + "firmware.s19", 5},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.options + " over " + row.path);
    const sProcessResult expected = CommandLine(dir, row.options, row.path);
    ASSERT_EQ(expected.exitStatus, 0) << expected.out;
    const std::vector<std::uint32_t> words = ReportWords(expected.out);
    ASSERT_EQ(words.size(), row.count) << expected.out;
    const sApiRun run = Signatures(row.options, row.path);
    EXPECT_EQ(run.status, 0) << run.message;
    EXPECT_EQ(WordsText(run.words), WordsText(words));
    EXPECT_EQ(run.message, "");
  }
}

// Each refusal gives the message that the command line prints for it.
TEST(Api, MessagesAsTheCommandLinePrintsThem) {
  TempDir dir;
  dir.Write("bad.hex", ":020000040004F6\n:0400100012345678FF\n");
  dir.Write("utf16.s19", std::string("\xff\xfeS\0"
                                     "0\0",
                                     6));
  struct sRow {
    std::string options;
    std::string path;
    std::string message;  // the start of the message, that the comparison cannot do without
  };
  const std::vector<sRow> rows = {
      {"-t cf -m 0x760 -ba 0x40000 -lo 0x1 -ea hs -as 1", EXAMPLES + "firmware.s19",
       "Invalid input of MCRValue at SIZE bits."},
      {"-t 2 -m 0x660 -ba 0x800000 -lo 0x3 -ea 327 -as 0", EXAMPLES + "dflash.s19", "Not"},
      {FIRMWARE + " -x 1", EXAMPLES + "firmware.s19", "Unexpected argument: -x."},
      {FIRMWARE + " -t df", EXAMPLES + "firmware.s19", "Duplicate option: -t"},
      {FIRMWARE + " -mi", EXAMPLES + "firmware.s19", "Missing value of option -mi."},
      {FIRMWARE + " -o out.txt", EXAMPLES + "firmware.s19", "Option -o is for the whole run"},
      {FIRMWARE + " -s other.s19", EXAMPLES + "firmware.s19", "Option -s is for the whole run"},
      {"-t xf -m 0x260 -ba 0x40000 -lo 0x1 -ea hs -as 1", EXAMPLES + "firmware.s19", "Invalid"},
      {"-t cf -m 0x260 -ba 0x40000 -lo 1g -ea hs -as 1", EXAMPLES + "firmware.s19", "Invalid"},
      {"-m 0x000F1A3C -t 1 -ba 0x08000000 -lo 0xFFF", EXAMPLES + "firmware.s19",
       "Invalid input of MCR value: not 16 bit unsigned integer."},
      {FIRMWARE + " --insert-address 0x40100", EXAMPLES + "firmware.s19", "Missing patched"},
      {FIRMWARE + " --insert-symbol tolvane_slot", EXAMPLES + "firmware.s19", "Missing patched"},
      {"-t cf -m 0x260 -ba 0x40000 -lo 0x0 -ea hs -as 1", EXAMPLES + "firmware.s19",
       "Invalid input of block select flags"},
      {FIRMWARE, dir.File("missing.s19"), "Cannot open the s-record file for reading: "},
      {FIRMWARE, dir.path(), "Cannot open the s-record file for reading: "},
      {FIRMWARE, dir.File("bad.hex"), "Cannot read line 2 of the Intel HEX file"},
      {FIRMWARE, dir.File("utf16.s19"), "The s-record file is UTF-16 encoded"},
      {FIRMWARE, DATA + "elf/bss_only.elf", "The ELF file holds no data to load: "},
      {FIRMWARE, DATA + "elf/x86_64.o", "Cannot read the ELF file, the file is a relocatable"},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE("[" + row.options + "] over " + row.path);
    const sProcessResult expected = CommandLine(dir, row.options, row.path);
    const sApiRun run = Signatures(row.options, row.path);
    EXPECT_EQ(expected.exitStatus, 1);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.message, CommandLineMessage(expected.out)) << expected.out;
    EXPECT_EQ(run.message.compare(0, row.message.size(), row.message), 0) << run.message;
    EXPECT_NE(run.message, "");
  }
  // No option at all is refused as a command line without them is (a checks file refuses a
  // line of a name alone before).
  const sProcessResult bare = RunTolvane({"-s", EXAMPLES + "firmware.s19"}, dir.path());
  EXPECT_EQ(bare.exitStatus, 1);
  for (const char* options : {"", " \t "}) {
    const sApiRun run = Signatures(options, EXAMPLES + "firmware.s19");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.message, CommandLineMessage(LfText(bare.out)));
    EXPECT_EQ(run.message, "Missing Flash type argument.");
  }
  std::uint32_t words[5];
  std::size_t count = 0;
  char message[64];
  EXPECT_EQ(tolvane_signatures(nullptr, (EXAMPLES + "firmware.s19").c_str(), words, &count, message,
                               sizeof message),
            1);
  EXPECT_STREQ(message, "Missing Flash type argument.");
  // No input file, as a command line without -s.
  const sProcessResult noFile = RunTolvane(Split(FIRMWARE), dir.path());
  EXPECT_EQ(noFile.exitStatus, 1);
  EXPECT_EQ(tolvane_signatures(FIRMWARE.c_str(), nullptr, words, &count, message, sizeof message),
            1);
  EXPECT_EQ(std::string(message), CommandLineMessage(LfText(noFile.out)));
  EXPECT_STREQ(message, "Missing SRecord file argument.");
}

// The message is cut to the buffer and always ends with a NUL; nothing is written past it, nor
// into a buffer of no size.
TEST(Api, MessageCutToItsBuffer) {
  const std::string options = "-t cf -m 0x760 -ba 0x40000 -lo 0x1 -ea hs -as 1";
  const std::string path = EXAMPLES + "firmware.s19";
  const std::string full = "Invalid input of MCRValue at SIZE bits.";
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{8},
                                 full.size(), full.size() + 1, full.size() + 2}) {
    SCOPED_TRACE(size);
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    std::uint32_t words[5];
    std::size_t count = 7;
    EXPECT_EQ(tolvane_signatures(options.c_str(), path.c_str(), words, &count, buffer + 1, size),
              1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(buffer[0], '#');
    if (size == 0) {
      EXPECT_EQ(buffer[1], '#');
      continue;
    }
    const std::size_t kept = std::min(size - 1, full.size());
    EXPECT_EQ(std::string(buffer + 1), full.substr(0, kept));
    for (std::size_t k = kept + 2; k < sizeof buffer; ++k) ASSERT_EQ(buffer[k], '#') << k;
  }
  // No buffer at all.
  std::uint32_t words[5];
  std::size_t count = 0;
  EXPECT_EQ(tolvane_signatures(options.c_str(), path.c_str(), words, &count, nullptr, 0), 1);
  EXPECT_EQ(tolvane_signatures(FIRMWARE.c_str(), path.c_str(), words, &count, nullptr, 0), 0);
  EXPECT_EQ(count, 5u);
}

// A check read once describes its array and gives for each file the words of tolvane_signatures,
// and for the image of its array the words of a file that loads that image.
TEST(Api, CheckReadOnce) {
  struct sRow {
    std::string options;
    std::string path;
    tolvane_check_info info;
  };
  const std::vector<sRow> rows = {
      {FIRMWARE, EXAMPLES + "firmware.s19", {TOLVANE_C_FLASH, 0x80000, 0x40000, 5, 1}},
      {DFLASH, EXAMPLES + "dflash.s19", {TOLVANE_OPTIMIZED_D_FLASH, 0x10000, 0x800000, 2, 1}},
      {"-t df -m 0x660 -ba 0x800000 -lo 0xf -ea hs -as 0",
       EXAMPLES + "dflash.s19",
       {TOLVANE_D_FLASH, 0x10000, 0x800000, 5, 0}},
      {"-t cf -m 0x260 -ba 0x180000 -lo 0x1 -ea hs -as 1",
       EXAMPLES + "firmware.s19",
       {TOLVANE_C_FLASH, 0x80000, 0x280000, 5, 1}},
  };
  TempDir dir;
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.options);
    tolvane_check* check = nullptr;
    char message[256] = "unset";
    ASSERT_EQ(tolvane_check_create(row.options.c_str(), &check, message, sizeof message), 0)
        << message;
    EXPECT_STREQ(message, "");
    tolvane_check_info info{};
    tolvane_check_describe(check, &info);
    EXPECT_EQ(info.flash_type, row.info.flash_type);
    EXPECT_EQ(info.array_size, row.info.array_size);
    EXPECT_EQ(info.array_address, row.info.array_address);
    EXPECT_EQ(info.word_count, row.info.word_count);
    EXPECT_EQ(info.sequential, row.info.sequential);

    std::uint32_t words[5];
    std::size_t count = 0;
    ASSERT_EQ(tolvane_check_file(check, row.path.c_str(), words, &count, message, sizeof message),
              0)
        << message;
    const sApiRun once = Signatures(row.options, row.path);
    EXPECT_EQ(WordsText(std::vector<std::uint32_t>(words, words + count)), WordsText(once.words));

    // The image of an array whose bytes count up from its start, and an S-record file of the
    // same bytes at the array's addresses.
    std::vector<std::uint8_t> image(info.array_size);
    std::string srecords;
    for (std::uint32_t offset = 0; offset < info.array_size; offset += 16) {
      char record[64];
      const std::uint32_t address = info.array_address + offset;
      unsigned sum = 5 + 16 + (address >> 24) + ((address >> 16) & 0xFF) + ((address >> 8) & 0xFF) +
                     (address & 0xFF);
      std::snprintf(record, sizeof record, "S315%08X", static_cast<unsigned>(address));
      srecords += record;
      for (std::uint32_t k = 0; k < 16; ++k) {
        const std::uint8_t byte = static_cast<std::uint8_t>((offset + k) * 7 / 3 + offset / 4096);
        image[offset + k] = byte;
        sum += byte;
        std::snprintf(record, sizeof record, "%02X", byte);
        srecords += record;
      }
      std::snprintf(record, sizeof record, "%02X\n", ~sum & 0xFF);
      srecords += record;
    }
    dir.Write("image.s19", srecords);
    ASSERT_EQ(tolvane_check_image(check, image.data(), image.size(), words, &count, message,
                                  sizeof message),
              0)
        << message;
    const sApiRun file = Signatures(row.options, dir.File("image.s19"));
    ASSERT_EQ(file.status, 0) << file.message;
    EXPECT_EQ(WordsText(std::vector<std::uint32_t>(words, words + count)), WordsText(file.words));
    EXPECT_NE(WordsText(file.words), WordsText(once.words));

    // Bytes past the array are left out; flash past a shorter image is erased, as it is past
    // an S-record file of its first line alone.
    std::vector<std::uint8_t> longer = image;
    longer.insert(longer.end(), 32, 0x5A);
    ASSERT_EQ(tolvane_check_image(check, longer.data(), longer.size(), words, &count, message,
                                  sizeof message),
              0)
        << message;
    EXPECT_EQ(WordsText(std::vector<std::uint32_t>(words, words + count)), WordsText(file.words));
    dir.Write("line.s19", srecords.substr(0, srecords.find('\n') + 1));
    const sApiRun line = Signatures(row.options, dir.File("line.s19"));
    ASSERT_EQ(line.status, 0) << line.message;
    EXPECT_NE(WordsText(line.words), WordsText(file.words));
    ASSERT_EQ(tolvane_check_image(check, image.data(), 16, words, &count, message, sizeof message),
              0)
        << message;
    EXPECT_EQ(WordsText(std::vector<std::uint32_t>(words, words + count)), WordsText(line.words));
    // One byte, and none.
    char record[32];
    const std::uint32_t base = info.array_address;
    std::snprintf(record, sizeof record, "S306%08X%02X%02X\n", static_cast<unsigned>(base),
                  image[0],
                  ~(6 + (base >> 24) + ((base >> 16) & 0xFF) + ((base >> 8) & 0xFF) +
                    (base & 0xFF) + image[0]) &
                      0xFF);
    dir.Write("byte.s19", record);
    const sApiRun byte = Signatures(row.options, dir.File("byte.s19"));
    ASSERT_EQ(byte.status, 0) << byte.message;
    EXPECT_NE(WordsText(byte.words), WordsText(line.words));
    ASSERT_EQ(tolvane_check_image(check, image.data(), 1, words, &count, message, sizeof message),
              0)
        << message;
    EXPECT_EQ(WordsText(std::vector<std::uint32_t>(words, words + count)), WordsText(byte.words));
    dir.Write("none.s19", "");
    const sApiRun none = Signatures(row.options, dir.File("none.s19"));
    ASSERT_EQ(tolvane_check_image(check, nullptr, 0, words, &count, message, sizeof message), 0)
        << message;
    EXPECT_EQ(WordsText(std::vector<std::uint32_t>(words, words + count)), WordsText(none.words));
    tolvane_check_free(check);
  }

  tolvane_check* check = reinterpret_cast<tolvane_check*>(&dir);
  char message[256];
  EXPECT_EQ(tolvane_check_create("-t cf -m 0x760 -ba 0x40000 -lo 0x1 -ea hs -as 1", &check, message,
                                 sizeof message),
            1);
  EXPECT_EQ(check, nullptr);
  EXPECT_STREQ(message, "Invalid input of MCRValue at SIZE bits.");
  tolvane_check_free(nullptr);
}

// Two threads at once, each over its own check and file and over a check that both share, give
// the words of one call alone.
TEST(Api, TwoThreadsAtOnce) {
  const std::string firmware = EXAMPLES + "firmware.s19";
  const std::string dflash = EXAMPLES + "dflash.s19";
  const std::string wide = WordsText(Signatures(FIRMWARE, firmware).words);
  const std::string narrow = WordsText(Signatures(DFLASH, dflash).words);
  ASSERT_NE(wide, narrow);
  tolvane_check* shared = nullptr;
  ASSERT_EQ(tolvane_check_create(FIRMWARE.c_str(), &shared, nullptr, 0), 0);
  int failures[2] = {0, 0};
  auto work = [&](int thread, const std::string& options, const std::string& path,
                  const std::string& expected) {
    for (int round = 0; round < 50; ++round) {
      if (WordsText(Signatures(options, path).words) != expected) ++failures[thread];
      std::uint32_t words[5];
      std::size_t count = 0;
      if (tolvane_check_file(shared, firmware.c_str(), words, &count, nullptr, 0) != 0 ||
          WordsText(std::vector<std::uint32_t>(words, words + count)) != wide) {
        ++failures[thread];
      }
    }
  };
  std::thread first(work, 0, FIRMWARE, firmware, wide);
  std::thread second(work, 1, DFLASH, dflash, narrow);
  first.join();
  second.join();
  tolvane_check_free(shared);
  EXPECT_EQ(failures[0], 0);
  EXPECT_EQ(failures[1], 0);
}

#if !defined(_WIN32)  // runs gcc, clang, g++ and clang++ of the host

// The public header alone, as C99 and C++17, by both compilers, with every warning an error; the
// C program calls each function, so that a declaration that C cannot call fails it.
TEST(Api, HeaderIsCleanCAndCxx) {
  TempDir dir;
  dir.Write("use.c",
            "#include <tolvane/tolvane.h>\n"
            "int use(void);\n"
            "int use(void) {\n"
            "  uint32_t words[TOLVANE_MAX_WORDS];\n"
            "  size_t count = 0;\n"
            "  char message[64];\n"
            "  tolvane_check* check = 0;\n"
            "  tolvane_check_info info;\n"
            "  int status = tolvane_signatures(\"-t cf\", \"a.s19\", words, &count, message,\n"
            "                                  sizeof message);\n"
            "  status += tolvane_check_create(\"-t cf\", &check, message, sizeof message);\n"
            "  tolvane_check_describe(check, &info);\n"
            "  status += tolvane_check_file(check, \"a.s19\", words, &count, 0, 0);\n"
            "  status += tolvane_check_image(check, 0, 0, words, &count, 0, 0);\n"
            "  tolvane_check_free(check);\n"
            "  return status + info.flash_type + TOLVANE_C_FLASH + TOLVANE_D_FLASH +\n"
            "         TOLVANE_OPTIMIZED_D_FLASH;\n"
            "}\n");
  const std::string include = std::string(TOLVANE_TEST_DATA) + "/../../include";
  for (const char* compiler : {"gcc -std=c99 -x c", "clang -std=c99 -x c", "g++ -std=c++17 -x c++",
                               "clang++ -std=c++17 -x c++"}) {
    SCOPED_TRACE(compiler);
    const std::string command = std::string(compiler) +
                                " -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I'" + include +
                                "' '" + dir.File("use.c") + "' >'" + dir.File("log") + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << dir.Read("log");
  }
}

#endif

#if defined(TOLVANE_SHARED_LIBRARY)

// The output of a shell command, and its exit status.
std::string Shell(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    output.append(buffer, got);
  }
  const int closed = pclose(pipe);
  *status = WIFEXITED(closed) ? WEXITSTATUS(closed) : -1;
  return output;
}

// The shared library exports the functions of the header and no other symbol.
TEST(Api, SharedLibraryExportsTheCApiOnly) {
  int status = -1;
  const std::string symbols = Shell(std::string("nm -D --defined-only '") + TOLVANE_SHARED_LIBRARY +
                                        "' | awk '{ print $3 }' | sort",
                                    &status);
  ASSERT_EQ(status, 0) << symbols;
  EXPECT_EQ(symbols,
            "tolvane_check_create\ntolvane_check_describe\ntolvane_check_file\n"
            "tolvane_check_free\ntolvane_check_image\ntolvane_signatures\n");
}

// Python's ctypes loads the shared library and gets the words and messages of the command line.
TEST(Api, SharedLibraryThroughCtypes) {
  // A sanitized library needs its runtime loaded before the program that loads it; Python's is
  // not.
  if (SANITIZED_BUILD) GTEST_SKIP() << "the library is built with a sanitizer";
  TempDir dir;
  const std::string script = std::string(TOLVANE_TEST_DATA) + "/../support/ctypes_signatures.py";
  struct sRow {
    std::string options;
    std::string path;
  };
  const std::vector<sRow> rows = {
      {FIRMWARE, EXAMPLES + "firmware.s19"},
      {DFLASH, EXAMPLES + "dflash.s19"},
      {"-t cf -m 0x760 -ba 0x40000 -lo 0x1 -ea hs -as 1", EXAMPLES + "firmware.s19"},
      {FIRMWARE, dir.File("missing.s19")},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.options + " over " + row.path);
    const sProcessResult expected = CommandLine(dir, row.options, row.path);
    int status = -1;
    const std::string printed = Shell("python3 '" + script + "' '" + TOLVANE_SHARED_LIBRARY +
                                          "' '" + row.path + "' '" + row.options + "'",
                                      &status);
    EXPECT_EQ(status, expected.exitStatus) << printed;
    if (expected.exitStatus == 0) {
      const std::string head = "sMISR exp_MISR[]= {\n";
      const auto at = expected.out.find(head) + head.size();
      EXPECT_EQ(printed, expected.out.substr(at, expected.out.find('\n', at) + 1 - at));
    } else {
      EXPECT_EQ(printed, CommandLineMessage(expected.out) + "\n");
    }
  }
}

// Memory that cannot be had is a message, in a Python process that may map no more memory: never
// an exception through the C boundary nor the end of the process.
TEST(Api, MemoryThatCannotBeHadIsAMessage) {
  if (SANITIZED_BUILD) GTEST_SKIP() << "the library is built with a sanitizer";
  const std::string script = std::string(TOLVANE_TEST_DATA) + "/../support/ctypes_signatures.py";
  // A 2 MB image, of an interleaved C Flash.
  const std::string options = "-t cf -m 0x570 -i 1 -bi 0 -ba 0 -ea hs -as 0 -lo ff -mi 3 -hi fff";
  const std::string path = DATA + "srecord/a.srec";
  ASSERT_EQ(Signatures(options, path).status, 0);
  int status = -1;
  const std::string printed = Shell("python3 '" + script + "' '" + TOLVANE_SHARED_LIBRARY + "' '" +
                                        path + "' '" + options + "' no-more-memory",
                                    &status);
  EXPECT_EQ(status, 1) << printed;
  // The image is the first block that the call asks for.
  EXPECT_EQ(printed, "Cannot allocate memory for the flash image (2097152 bytes).\n");
}

#endif

}  // namespace
