// Golden runs of the tolvane executable: arguments and files in; standard output, exit status
// and the files left behind out, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/patch_check.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

// Hinted and Unexpected end their messages with this line. Errors about opening, reading or
// writing a file come without it, so a row whose expected text lacks HINT also checks which kind
// of error the tool reported.
const std::string HINT = "Run TOLVANE without argument or with -h to see the usage.\n";

// The usage text, one literal piece per source line.
const std::string USAGE =
    "******************************************************************\n"
    " VELTA PALLEX MISR Generator \t V0.2.6\n"
    "******************************************************************\n\n"
    "Usage of VELTA MISR generator\n\n"
    "TOLVANE <params>\n\n"
    "with <params> are:\n\n"
    "  -h,  --help               Print this usage instructions.\n"
    "  -s,  --srecord-file       A file contains the data user wants to write to flash.\n"
    "  -t,  --flash-type         Flash type, one of the below values.\n"
    "                               0 or CF - C Flash\n"
    "                               1 or DF - D Flash\n"
    "                               2 or DFO - Optimized D Flash\n"
    "  -ba,  --base-addr         Base address of flash module compared to global address.\n"
    "  -m,  --mcr-value          16 most significant bits in MCR register in hexadecimal format.\n"
    "  -i,  --interleaved        Flag to indicate if there is any block space interleaved.\n"
    "                               0 or False - no interleave\n"
    "                               1 or True - have interleave\n"
    "  -bi, --bank-index         Index of the bank to calculate MISR value. "
    "This parammeter is required in case the Interleaved flag is present as TRUE.\n"
    "  -ea, --ecc-algorithm      The algorithm applied to calculate ECC.\n"
    "                               0 or HM - old Hamming code algorithm\n"
    "                               1 or HS - Hsiao algorithm\n"
    "                               2 or 327 - 32+7ECC algorithm\n"
    "  -as, --address-sequence   The address sequence to be used during array integrity checks.\n"
    "                               0 - proprietary sequence \n"
    "                               1 - sequential \n"
    "  -lo, --low-block-select   This is a Bit-mapped value. Select the blocks in the low address "
    "space of single bank to be used for MISR generation by setting 1 to the appropriate bit.\n"
    "  -mi, --mid-block-select   Same as -lo but for the mid address space.\n"
    "  -hi, --high-block-select  Same as -lo and -mi but for the high address space.\n"
    "  -o,  --out-file           Output file name. This contains the MISR value generated.\n\n"
    "Note:                       - MCR value, low, mid, and high block select values must be in "
    "hexadecimal format such as 0x???? or ???? (with or without 0x prefixed).\n"
    "                            - Do not put any '=' or ':' between a parameter and its value, "
    "only spaces are accepted. For example, passing -t=CF or -ea:HS or -as0 is wrong.\n\n"
    "Correct examples:\n"
    "  TOLVANE -t CF -m 0x370 -i true -bi 0 -ba 0x40000 -ea HS -as 0 -hi 0xF -s Data.sx\n"
    "  TOLVANE -t df -m 220 -ea 327 -as 1 -ba 40000 -lo 2 -s Data.sx -o out.txt\n";

// Puts an empty line before the message and HINT after it. Hinted("Missing base address.") gives
// an empty line, the message on its own line, then the hint. The message has to bring its own full
// stop, because none is added here.
std::string Hinted(const std::string& message) {
  return "\n" + message + "\n" + HINT;
}

// Unlike Hinted, this form has no empty line in front, and rows compare standard output exactly,
// so the two cannot be merged. The full stop follows the name directly: the argument "-t " with
// its trailing blank is reported as "-t ." and the blank stays visible.
std::string Unexpected(const std::string& name) {
  return "Unexpected argument: " + name + ".\n" + HINT;
}

// Expected whenever the number of arguments is odd, apart from a lone -h or --help. The count is
// checked before any name: "-x cf -t" has three arguments and gives this message although -x is
// unknown too.
const std::string WRONG_COUNT = Hinted("Wrong number of arguments.");
// Expected when the blocks that the MCR value describes reach past the array that the same value
// describes. The rows that use it have valid options otherwise, so it is the combination that is
// refused and not the text of one argument.
const std::string LAYOUT_MISFIT =
    Hinted("Invalid input of MCR value: the block layout does not fit the array size.");

// A report around its parameter lines (Out file line included) and its initializer line.
std::string Report(const std::string& parameters, const std::string& initializer) {
  // The parameters must end with their own line end; the "\n" added here then makes one empty line
  // before sMISR. A run without -o has a second empty line there, so its callers end the text with
  // "Not present\n\n", while a run with -o ends it with "out.txt\n". The initializer brings its
  // line end as well.
  return "\nCalculation done.\n\nParameters:\n" + parameters + "\nsMISR exp_MISR[]= {\n" +
         initializer + "};\n";
}

// Formats the words as the tool does: eight lower-case hex digits each, separated by a comma and a
// blank, in braces. The caller's word count decides the shape, five words for C Flash and D Flash
// or two for Optimized D Flash. The line end is part of the result, as Report expects.
std::string Initializer(const std::vector<std::uint32_t>& words) {
  std::string line = "{";
  for (std::size_t i = 0; i < words.size(); ++i) {
    char word[16];
    // The separator goes before each word but the first, so no comma is left before the closing
    // brace. The longest piece is ", 0x" plus eight digits plus the terminating zero, 13
    // characters, which fits the 16 of the buffer.
    std::snprintf(word, sizeof word, "%s0x%08x", i == 0 ? "" : ", ",
                  static_cast<unsigned>(words[i]));
    line += word;
  }
  return line + "}\n";
}

// The result of a run that feeds no line: the registers start at 0 and nothing is folded in. It
// serves the rows whose selection ends up empty and the row whose sequence does not reach the
// selected blocks.
const std::string ZERO_WORDS_5 = "{0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000}\n";

// A MISR register of our own, so that expected words do not come from the tool's code:
// shift left, fold x^32 + x^22 + x^2 + x + 1 back in, add the data word.
std::uint32_t Step(std::uint32_t misr, std::uint32_t data) {
  // The top bit has to be tested before the shift, which drops it. The constant has bits 22, 2, 1
  // and 0 set, the polynomial without x^32. Step(0x80000000, 0) gives 0x00400007. Step(0xFFFFFFFF,
  // 0xFFFFFFFF) shifts to 0xFFFFFFFE, folds to 0xFFBFFFF9 and ends as 0x00400006.
  const std::uint32_t feedback = (misr & 0x80000000u) != 0 ? 0x400007u : 0u;
  return (misr << 1) ^ feedback ^ data;
}

// Feeds the same data word count times; a count of 0 returns the register unchanged. The starting
// value lets a caller chain runs of different words: Fold(Step(0, 0), ERASED_WORD, 1023) is one
// all-zero line followed by 1023 erased ones. Step(0, 0) is 0, so a leading zero line shows only
// as one erased step fewer.
std::uint32_t Fold(std::uint32_t misr, std::uint32_t data, unsigned count) {
  for (unsigned i = 0; i < count; ++i) misr = Step(misr, data);
  return misr;
}

// An erased 16-byte line reads 0xFFFFFFFF in each data word, and both of its all-ones double
// words have the check byte 0xFF under every code, so its ECC word is 0x03FF03FF.
constexpr std::uint32_t ERASED_WORD = 0xFFFFFFFF;
constexpr std::uint32_t ERASED_ECC_WORD = 0x03FF03FF;

// Words 0 to 4 after feeding count erased C Flash or D Flash lines.
std::string ErasedWords(unsigned count) {
  // The four data registers see the same word on each erased line, so one fold serves them all;
  // only the ECC register differs. The count is in 16-byte lines: a 16 KB block is 16384 / 16 =
  // 1024 of them. No ECC algorithm is passed, because the ECC word of an erased line is the same
  // under every code.
  const std::uint32_t data = Fold(0, ERASED_WORD, count);
  return Initializer({data, data, data, data, Fold(0, ERASED_ECC_WORD, count)});
}

// The inputs present in every work directory.
const std::string DATA_SX = "S00600004844521B\n";  // a header record only: the array stays erased
// Sixteen 0x00 bytes at the global address 0x280000: one all-zero line where they land.
const std::string ZERO_SX = "S21428000000000000000000000000000000000000C3\n";

// A file that a row expects after its run, named relative to the work directory. RunGoldenRows
// passes the content through PlatformText only when text is true, so a patched S-record file needs
// false here or its line ends would be compared after a conversion that never took place.
struct sFile {
  std::string name;
  std::string content;
  bool text = true;  // written through a text stream: CR LF line ends on Windows; false for
                     // the patched S-record file, written byte for byte
};

// In args and out, "{dir}" stands for the absolute path of the row's work directory, and
// "{dir\}" for the same with backslashes, as Windows users spell it.
struct sGoldenRow {
  // Shown through SCOPED_TRACE when a check of the row fails. Rows run in a loop inside one test,
  // so this name is what tells a reader which of them broke.
  std::string name;
  // One element for each argument, passed on as it stands apart from the directory placeholders.
  // Values that are empty or hold blanks have to be listed here one by one, since Split takes a
  // command line apart at its blanks.
  std::vector<std::string> args;
  std::string out;
  int status;
  // An empty list is a strong claim, not an omission: the directory must then look exactly as it
  // did before the run. Rows that fail rely on this to show that no output file, temporary file or
  // changed input is left behind.
  std::vector<sFile> written = {};  // files the run creates or changes, with their content
  // Runs after the standard inputs are written and before the first snapshot. It may therefore add
  // files, links or earlier outputs, or overwrite an input such as Zero.sx, and what it leaves
  // counts as the starting state. The default is an empty function, which RunGoldenRows tests for
  // before the call.
  std::function<void(const TempDir&)> setup = {};  // extra entries (links) before the run
};

// Every entry under the directory, links not followed; directories map to "<dir>", links to
// "<link to TARGET>", so that a link that a run replaced shows, and a link to a device is
// never read.
std::map<std::string, std::string> Snapshot(const TempDir& dir) {
  // Maps each entry's name, relative to the work directory, to its content or to a marker.
  // Relative names let a row write "out.txt" or "sub/signatures.c" although the directory differs
  // from run to run, and one comparison of two such maps finds added, removed and changed entries
  // together.
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(PathFromText(dir.path()))) {
    const std::string name =
        TextFromPath(entry.path().lexically_relative(PathFromText(dir.path())));
    // The link test has to come first: is_directory and reading both follow a link, so a link to a
    // directory would show as "<dir>" and a link to a device would be opened. Only entries that
    // are neither links nor directories are read.
    entries[name] = entry.is_symlink()
                        ? "<link to " + TextFromPath(fs::read_symlink(entry.path())) + ">"
                    : entry.is_directory() ? "<dir>"
                                           : dir.Read(name);
  }
  return entries;
}

#if !defined(_WIN32)
// Links in the row's folder to the devices that rows write: "null" to /dev/null, "full" to
// /dev/full, a file that cannot be written. A run reaches a device only through them, so that
// a fault in the tool can replace only a link of the test's own.
void LinkDevices(const TempDir& dir) {
  // The throwing form of create_symlink fails if the name is already taken, so this is called once
  // for each work directory. A row that names "null" or "full" as its output must use this
  // function as its setup or call it from there.
  fs::create_symlink("/dev/null", PathFromText(dir.File("null")));
  fs::create_symlink("/dev/full", PathFromText(dir.File("full")));
}
#endif

// Takes the text by value and returns it with both placeholders expanded. The two cannot be
// mistaken for each other, since after "{dir" one goes on with "}" and the other with a backslash.
// RunGoldenRows uses it on arguments and on expected output alike, so a message that quotes an
// absolute path can be written down beforehand.
std::string WithDir(std::string text, const TempDir& dir) {
  std::string backslashed = dir.path();
  for (char& c : backslashed) c = c == '/' ? '\\' : c;
  for (const auto& placeholder : {std::make_pair(std::string("{dir}"), dir.path()),
                                  std::make_pair(std::string("{dir\\}"), backslashed)}) {
    // Each search resumes behind the text just inserted. A directory path that happened to contain
    // a placeholder would otherwise be expanded again, without end.
    for (std::size_t at = text.find(placeholder.first); at != std::string::npos;
         at = text.find(placeholder.first, at + placeholder.second.size())) {
      text.replace(at, placeholder.first.size(), placeholder.second);
    }
  }
  return text;
}

// Runs each row in a directory of its own: write the inputs, run the setup, take a snapshot, lay
// the expected files over it, run the tool, then compare output, status, error stream and
// directory. The order matters, because the first snapshot has to hold everything that the run did
// not create itself.
void RunGoldenRows(const std::vector<sGoldenRow>& rows) {
  for (const sGoldenRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A new directory for each row, so an output left by one run cannot hide a fault in the next
    // or change its result. It also means that rows can share file names such as out.txt without
    // caring about their order.
    TempDir dir;
    dir.Write("Data.sx", DATA_SX);
    dir.Write("Zero.sx", ZERO_SX);
    // A file whose name is an option: the row with "-s -t" needs it to show that the argument
    // after -s is taken as a value even when it looks like a name. With no such file that run
    // would end with an open error instead of a report.
    dir.Write("-t", DATA_SX);
    fs::create_directory(PathFromText(dir.File("sub")));
    if (row.setup) row.setup(dir);
    // Taken after the setup and before the run. Taken earlier, the entries made by the setup would
    // look like leftovers of the tool; taken later, files that the tool creates by mistake would
    // be expected.
    std::map<std::string, std::string> expected = Snapshot(dir);
    // The subscript adds a name or replaces its old content, so the same list covers a file the
    // run creates and an existing one it overwrites. Entries not listed keep the content of the
    // snapshot and are compared too.
    for (const sFile& file : row.written) {
      expected[file.name] = file.text ? PlatformText(file.content) : file.content;
    }

    std::vector<std::string> args;
    for (const std::string& arg : row.args) args.push_back(WithDir(arg, dir));
    // The work directory is passed as well, since rows name their files relative to it: Data.sx,
    // out.txt, sub/../New.sx. Arguments with "{dir}" were expanded just before and reach the tool
    // as absolute paths.
    const sProcessResult result = RunTolvane(args, dir.path());
    // Placeholders are expanded first, then the line ends are converted for the platform. Errors
    // are expected in this stream as well, after the report if there is one, and the error stream
    // has to stay empty.
    EXPECT_EQ(result.out, PlatformText(WithDir(row.out, dir)));
    EXPECT_EQ(result.exitStatus, row.status);
    EXPECT_EQ(result.err, "");
    // Compares the whole directory, not only the files named in the row. A temporary file left
    // beside an output, an input that was changed or a link turned into a plain file fails here
    // even though output and status are right.
    EXPECT_EQ(Snapshot(dir), expected);
  }
}

// The run of the report example: nothing selected (MCR 0x301 has no low and no mid space),
// so every word is 0.
const std::string REPORT_301 =
    "\n"
    "Calculation done.\n"
    "\n"
    "Parameters:\n"
    "  Flash type: C Flash\n"
    "  Base addr: 0x0\n"
    "  MCR value: 0x301\n"
    "  Interleaved: False\n"
    "  Bank index: 0\n"
    "  ECC algorithm: Hamming code\n"
    "  Address sequence: Proprietary sequence\n"
    "  Blocks selected: Low - 0x0, Mid - 0x0, High - 0x0\n"
    "  SRecord file: Data.sx\n"
    "  Out file: Not present\n"
    "\n"
    "\n"
    "sMISR exp_MISR[]= {\n"
    "{0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000}\n"
    "};\n";

// The same run with -o out.txt: one empty line after the Out file line.
const std::string REPORT_301_WITH_OUT = Report(
    "  Flash type: C Flash\n"
    "  Base addr: 0x0\n"
    "  MCR value: 0x301\n"
    "  Interleaved: False\n"
    "  Bank index: 0\n"
    "  ECC algorithm: Hamming code\n"
    "  Address sequence: Proprietary sequence\n"
    "  Blocks selected: Low - 0x0, Mid - 0x0, High - 0x0\n"
    "  SRecord file: Data.sx\n"
    "  Out file: out.txt\n",
    ZERO_WORDS_5);

// The options without -s, so that rows can add an S-record path of their own. The mask -lo 3 asks
// for two low blocks, but the report shows "Low - 0x0", since masks are cut to the blocks that
// exist. The run therefore depends on no flash content, which suits rows about files and options.
const std::string SETTINGS_301 = "-t cf -m 0x301 -ba 0 -lo 3 -ea hm -as 0";
// Seven pairs, 14 arguments; adding a lone "-o" makes 15 and gives WRONG_COUNT. Constants in this
// namespace are built from one another and are initialised from top to bottom, so each has to stay
// below those it uses.
const std::string ARGS_301 = SETTINGS_301 + " -s Data.sx";

// The rows follow the first checks in their order. No argument, or a lone -h or --help, prints the
// usage with status 0. Then the count must be even, then each name at an odd position must be
// known. "-h x" is an even count, so -h is looked up as a pair name and refused. In "-t bogus -x
// 1" the bad value is not reported, because the unknown -x ends the run first.
TEST(CommandLineGolden, UsageAndArgumentCount) {
  RunGoldenRows({
      {"no argument", {}, USAGE, 0},
      {"-h", {"-h"}, USAGE, 0},
      {"--help", {"--help"}, USAGE, 0},
      {"-H", {"-H"}, WRONG_COUNT, 1},
      {"help", {"help"}, WRONG_COUNT, 1},
      {"-help", {"-help"}, WRONG_COUNT, 1},
      {"one empty argument", {""}, WRONG_COUNT, 1},
      {"three arguments, the first unknown", Split("-x cf -t"), WRONG_COUNT, 1},
      {"odd count of valid pairs", Split(ARGS_301 + " -o"), WRONG_COUNT, 1},
      {"-h as a pair name", Split("-h x"), Unexpected("-h"), 1},
      {"--help as a pair name", Split("--help x"), Unexpected("--help"), 1},
      {"--base-addr is the usage text's spelling only",
       Split("-t cf -m 301 --base-addr 0 -lo 3 -ea hm -as 0 -s Data.sx"), Unexpected("--base-addr"),
       1},
      {"-S in upper case", Split("-S Data.sx"), Unexpected("-S"), 1},
      {"-T in upper case", Split("-T cf"), Unexpected("-T"), 1},
      {"-t=CF", Split("-t=CF cf"), Unexpected("-t=CF"), 1},
      {"-as0", Split("-as0 -m"), Unexpected("-as0"), 1},
      {"a prefix of a long name", Split("--flash-typ cf"), Unexpected("--flash-typ"), 1},
      {"a name with a trailing blank", {"-t ", "cf"}, Unexpected("-t "), 1},
      {"an unknown name ends the run before any value is looked at", Split("-t bogus -x 1"),
       Unexpected("-x"), 1},
  });
}

// Arguments are taken in pairs, so a value is not examined as a name, and a later pair replaces an
// earlier one whether the short or the long name is used. In the second row missing.sx and bogus
// come first and are replaced before validation, which is why the run succeeds. The last row
// counts 0x4000 / 16 = 1024 lines and twice 0x20000 / 16 = 8192.
TEST(CommandLineGolden, PairsAndLastPairWins) {
  RunGoldenRows({
      {"the value of -s is the text -t; the next argument is a name again",
       Split("-s -t -t cf -m 0x301 -ba 0 -lo 3 -ea hm -as 0"),
       Report("  Flash type: C Flash\n"
              "  Base addr: 0x0\n"
              "  MCR value: 0x301\n"
              "  Interleaved: False\n"
              "  Bank index: 0\n"
              "  ECC algorithm: Hamming code\n"
              "  Address sequence: Proprietary sequence\n"
              "  Blocks selected: Low - 0x0, Mid - 0x0, High - 0x0\n"
              "  SRecord file: -t\n"
              "  Out file: Not present\n\n",
              ZERO_WORDS_5),
       0},
      {"later long names override earlier short names",
       Split("-s missing.sx -t bogus -m 0x301 -ba 0 -lo 3 -ea hm -as 0 "
             "--srecord-file Data.sx --flash-type cf"),
       REPORT_301, 0},
      {"a later short name overrides an earlier long name",
       Split("--flash-type cf -m 0x301 -ba 0 -lo 3 -ea hm -as 0 -s Data.sx -t bogus"),
       Hinted("Invalid input of Flash type."), 1},
      {"an empty value is a value",
       {"-t", "", "-m", "301"},
       Hinted("Invalid input of Flash type."),
       1},
      // Every long name, each with a value that shows in the report. Sequential order over
      // erased lines: [0x0, 0x4000), [0x60000, 0x80000) and [0xE0000, 0x100000), 17408 lines.
      {"every long name",
       Split("--interleaved 1 --bank-index 1 --flash-type df --mcr-value 0x370 "
             "--ecc-algorithm hs --address-sequence 1 --low-block-select 1 "
             "--mid-block-select 2 --high-block-select 8 --base-address 0x40000 "
             "--srecord-file Data.sx --out-file out.txt"),
       Report("  Flash type: D Flash\n"
              "  Base addr: 0x40000\n"
              "  MCR value: 0x370\n"
              "  Interleaved: True\n"
              "  Bank index: 1\n"
              "  ECC algorithm: Hsiao\n"
              "  Address sequence: Sequential\n"
              "  Blocks selected: Low - 0x1, Mid - 0x2, High - 0x8\n"
              "  SRecord file: Data.sx\n"
              "  Out file: out.txt\n",
              ErasedWords(1024 + 8192 + 8192)),
       0,
       {{"out.txt", Report("  Flash type: D Flash\n"
                           "  Base addr: 0x40000\n"
                           "  MCR value: 0x370\n"
                           "  Interleaved: True\n"
                           "  Bank index: 1\n"
                           "  ECC algorithm: Hsiao\n"
                           "  Address sequence: Sequential\n"
                           "  Blocks selected: Low - 0x1, Mid - 0x2, High - 0x8\n"
                           "  SRecord file: Data.sx\n"
                           "  Out file: out.txt\n",
                           ErasedWords(1024 + 8192 + 8192))}}},
  });
}

// Rows with "before" in their name carry two mistakes, and the expected message is that of the
// check that runs first. Moving a check in the tool therefore breaks a row even if each message
// stays the same. MCR 0x10700 shows it within one value: it is wider than 16 bits and holds the
// bits for which 0x700 is refused, and the width is reported.
TEST(CommandLineGolden, ValidatorMessagesInPhaseOrder) {
  RunGoldenRows({
      {"interleave flag before the missing flash type", Split("-i yes -lo 1"),
       Hinted("Invalid input of Interleave flag."), 1},
      {"missing flash type", Split("-m 301 -ba 0 -lo 3 -ea hm -as 0 -s Data.sx"),
       Hinted("Missing Flash type argument."), 1},
      {"flash type 00", Split("-t 00 -m 301 -ba 0 -lo 3 -ea hm -as 0 -s Data.sx"),
       Hinted("Invalid input of Flash type."), 1},
      {"flash type 3", Split("-t 3 -m 301 -ba 0 -lo 3 -ea hm -as 0 -s Data.sx"),
       Hinted("Invalid input of Flash type."), 1},
      {"flash type cf and a blank",
       {"-t", "cf ", "-m", "301"},
       Hinted("Invalid input of Flash type."),
       1},
      {"invalid flash type before the missing base address",
       Split("-t bogus -m 301 -lo 3 -ea hm -as 0 -s Data.sx"),
       Hinted("Invalid input of Flash type."), 1},
      {"interleave without bank index", Split("-i TRUE " + ARGS_301),
       Hinted("Missing Bank index argument."), 1},
      {"bank index 2 without interleave", Split(ARGS_301 + " -bi 2"),
       Hinted("Invalid input of Bank index."), 1},
      {"bank index before the missing MCR value", Split("-t cf -bi 01"),
       Hinted("Invalid input of Bank index."), 1},
      {"missing MCR value", Split("-t cf -ba 0 -lo 3 -ea hm -as 0 -s Data.sx"),
       Hinted("Missing MCR value argument."), 1},
      {"MCR 0x10000", Split("-t cf -m 0x10000 -ba 0 -lo 3 -ea hm -as 0 -s Data.sx"),
       Hinted("Invalid input of MCR value: not 16 bit unsigned integer."), 1},
      {"MCR 0x10700: the 16-bit check comes before the SIZE bits",
       Split("-t cf -m 0x10700 -ba 0 -lo 3 -ea hm -as 0 -s Data.sx"),
       Hinted("Invalid input of MCR value: not 16 bit unsigned integer."), 1},
      {"MCR 0x700", Split("-t cf -m 0x700 -ba 0 -lo 3 -ea hm -as 0 -s Data.sx"),
       Hinted("Invalid input of MCRValue at SIZE bits."), 1},
      {"MCR FFFF before an invalid ECC algorithm", Split("-t cf -m FFFF -ea 3"),
       Hinted("Invalid input of MCRValue at SIZE bits."), 1},
      {"missing ECC algorithm", Split("-t cf -m 301 -ba 0 -lo 3 -as 0 -s Data.sx"),
       Hinted("Missing ECC algorithm argument."), 1},
      {"ECC algorithm 3 before the missing sequence", Split("-t cf -m 301 -ea 3"),
       Hinted("Invalid input of ECC algorithm."), 1},
      {"missing address sequence", Split("-t cf -m 301 -ba 0 -lo 3 -ea hm -s Data.sx"),
       Hinted("Missing Address sequence argument."), 1},
      {"the usage text's word for a sequence",
       Split("-t cf -m 301 -ba 0 -lo 3 -ea hm -as proprietary -s Data.sx"),
       Hinted("Invalid input of Address sequence."), 1},
      {"proprietary sequence for Optimized D Flash, before the missing block selects",
       Split("-t DFO -m 301 -ea hm -as 0"),
       Hinted("Not support Proprietary address sequence for calculating MISR for DFO."), 1},
      {"missing block selects before the missing base address",
       Split("-t cf -m 301 -ea hm -as 0 -s Data.sx"), Hinted("Missing block select flags."), 1},
      {"missing base address: the output file is not created",
       Split("-t cf -m 301 -lo 3 -ea hm -as 0 -s Data.sx -o out.txt"),
       Hinted("Missing base address."), 1},
      {"missing S-record file: the output file created before is removed",
       Split("-t cf -m 301 -ba 0 -lo 3 -ea hm -as 0 -o out.txt"),
       Hinted("Missing SRecord file argument."), 1},
  });
}

// The layout is checked as a whole and not by selection: the first row selects only one low block,
// yet the 256 KB low space does not fit a 64 KB array and the run is refused. In the last row the
// mask -mi 3 asks for blocks that do not exist at that base, and is printed as 0x0 without an
// error.
TEST(CommandLineGolden, BlockLayoutMustFitTheArray) {
  RunGoldenRows({
      {"64 KB array, 256 KB low space", Split("-t cf -m 0x610 -ba 0 -lo 1 -ea hm -as 1 -s Data.sx"),
       LAYOUT_MISFIT, 1},
      {"128 KB array, mid blocks from 0x10000 at base 0",
       Split("-t cf -m 0x160 -ba 0 -lo 1 -mi 3 -ea hm -as 1 -s Data.sx"), LAYOUT_MISFIT, 1},
      // At base 0x80000 there is no mid space; the first 16 KB low block is 1024 lines.
      {"128 KB array at base 0x80000 has no mid space and fits",
       Split("-t cf -m 0x160 -ba 0x80000 -lo 1 -mi 3 -ea hm -as 1 -s Data.sx"),
       Report("  Flash type: C Flash\n"
              "  Base addr: 0x80000\n"
              "  MCR value: 0x160\n"
              "  Interleaved: False\n"
              "  Bank index: 0\n"
              "  ECC algorithm: Hamming code\n"
              "  Address sequence: Sequential\n"
              "  Blocks selected: Low - 0x1, Mid - 0x0, High - 0x0\n"
              "  SRecord file: Data.sx\n"
              "  Out file: Not present\n\n",
              ErasedWords(1024)),
       0},
  });
}

// Zero.sx puts an all-zero line at global 0x280000. MCR 0x260 with -lo 1 selects the 16 KB
// block at offset 0 (1024 lines), fed in ascending order: when the array is mapped at 0x280000
// the first line is all zero (data words 0, ECC word 0x03FF03FF) and the other 1023 are erased.
std::string BaseReport(const std::string& base, bool zeroLineAtOffset0) {
  // The data registers differ between the two cases by a single step: with a zero line first they
  // stay 0 for that line and then take 1023 erased ones, otherwise 1024. The ECC register is
  // folded 1024 times in both, as a zero line has the ECC word of an erased one. The base is
  // printed as given, 0x180000, even where the array is mapped at 0x280000.
  const std::uint32_t data =
      zeroLineAtOffset0 ? Fold(Step(0, 0), ERASED_WORD, 1023) : Fold(0, ERASED_WORD, 1024);
  return Report(
      "  Flash type: C Flash\n"
      "  Base addr: " +
          base +
          "\n"
          "  MCR value: 0x260\n"
          "  Interleaved: False\n"
          "  Bank index: 0\n"
          "  ECC algorithm: Hamming code\n"
          "  Address sequence: Sequential\n"
          "  Blocks selected: Low - 0x1, Mid - 0x0, High - 0x0\n"
          "  SRecord file: Zero.sx\n"
          "  Out file: Not present\n\n",
      Initializer({data, data, data, data, Fold(0, ERASED_ECC_WORD, 1024)}));
}

// Which 8-byte halves of a 16-byte line hold 0x00 bytes; the others are erased. Each double
// word of such a line is all 0x00 or all 0xFF bytes, whose check byte is 0xFF under every code,
// so the line has the ECC word of an erased line whatever its halves hold.
struct sZeroHalves {
  // Covers bytes 0 to 7 of the line, which are data words 0 and 1; the other field covers bytes 8
  // to 15, data words 2 and 3. HalvesReport relies on this split.
  bool first;
  bool second;
};

// The report of a C Flash run with the Hamming code and the sequential order whose selected
// blocks are count lines, erased but for the zero halves of the lines given by index.
std::string HalvesReport(const std::string& base, const std::string& mcr, const std::string& blocks,
                         const std::string& sRecordFile, unsigned count,
                         const std::map<unsigned, sZeroHalves>& zeroLines) {
  // Keeps four registers and feeds them line by line, because zero halves at different places make
  // the data words differ from each other. The order of the lines matters to the result, so line
  // numbers count from the start of the selected blocks in ascending address order.
  std::uint32_t words[4] = {0, 0, 0, 0};
  for (unsigned line = 0; line < count; ++line) {
    const auto found = zeroLines.find(line);
    // A line without an entry in the map is fully erased, so callers list just the few lines that
    // a record touches.
    const sZeroHalves halves = found == zeroLines.end() ? sZeroHalves{false, false} : found->second;
    for (unsigned w = 0; w < 4; ++w) {
      words[w] = Step(words[w], (w < 2 ? halves.first : halves.second) ? 0 : ERASED_WORD);
    }
  }
  return Report(
      "  Flash type: C Flash\n"
      "  Base addr: " +
          base + "\n  MCR value: " + mcr +
          "\n"
          "  Interleaved: False\n"
          "  Bank index: 0\n"
          "  ECC algorithm: Hamming code\n"
          "  Address sequence: Sequential\n"
          "  Blocks selected: " +
          blocks + "\n  SRecord file: " + sRecordFile +
          "\n"
          "  Out file: Not present\n\n",
      Initializer({words[0], words[1], words[2], words[3], Fold(0, ERASED_ECC_WORD, count)}));
}

// Shorthand for a record of sixteen zero bytes that starts on a line boundary of the image and so
// fills one line completely.
constexpr sZeroHalves ZERO_LINE = {true, true};

// Sixteen 0x00 bytes at 0x180000, in the high window, and sixteen at 0x300010 (at base 0x300008
// the second half of line 0 and the first half of line 1).
const std::string WINDOW_SX =
    "S21418000000000000000000000000000000000000D3\n"
    "S21430001000000000000000000000000000000000AB\n";
// Sixteen 0x00 bytes at 0x40008, then sixteen 0xFF bytes at 0x40000 over the first eight.
const std::string CROSS_SX =
    "S21404000800000000000000000000000000000000DF\n"
    "S214040000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF7\n";
// Sixteen 0x00 bytes at 0x200000.
const std::string END_SX = "S21420000000000000000000000000000000000000CB\n";

// Has the signature of a row's setup, so its name can be given there directly. It writes all three
// files for each row that uses it; the ones a row does not load are part of its starting snapshot
// and do no harm.
void WriteLoadFiles(const TempDir& dir) {
  dir.Write("Window.sx", WINDOW_SX);
  dir.Write("Cross.sx", CROSS_SX);
  dir.Write("End.sx", END_SX);
}

// Each row places a known record and derives from the base which lines of the image it must reach.
// For the last row the image runs from 0x100008 to 0x200008, so 0x200000 is offset 0xFFFF8. The
// block chosen by -hi 8 starts at 0xE0000 and has 8192 lines; the offset falls in the second half
// of its last line, number 8191.
TEST(CommandLineGolden, BaseAddress) {
  // Ends with "-ba " and a blank so that a row only appends its address. The same run is repeated
  // with different spellings and bases, and the position of the zero line in the result tells
  // where the array was mapped.
  const std::string args = "-t cf -m 0x260 -lo 1 -ea hm -as 1 -s Zero.sx -ba ";
  const std::string low1 = "Low - 0x1, Mid - 0x0, High - 0x0";
  RunGoldenRows({
      {"0x180000 maps the array at 0x280000", Split(args + "0x180000"),
       BaseReport("0x180000", true), 0},
      {"180000 without the prefix", Split(args + "180000"), BaseReport("0x180000", true), 0},
      {"0x280000", Split(args + "0x280000"), BaseReport("0x280000", true), 0},
      {"base 0: the line at 0x280000 is outside the array", Split(args + "0"),
       BaseReport("0x0", false), 0},
      // The high window moves 0x180000 to 0x27FFFF only at the base 0x280000. At other bases the
      // line at 0x180000 stays below the array and is dropped: moved, it would have filled the
      // first line of the image (base 0x300000) or half of it, across the image start (base
      // 0x300008). The line at 0x300010 shows where the array lies.
      {"base 0x300000: the line at 0x180000 is dropped",
       Split("-t cf -m 0x260 -lo 1 -ea hm -as 1 -s Window.sx -ba 300000"),
       HalvesReport("0x300000", "0x260", low1, "Window.sx", 1024, {{1, ZERO_LINE}}),
       0,
       {},
       WriteLoadFiles},
      {"base 0x300008: the line at 0x180000 is dropped byte by byte",
       Split("-t cf -m 0x260 -lo 1 -ea hm -as 1 -s Window.sx -ba 300008"),
       HalvesReport("0x300008", "0x260", low1, "Window.sx", 1024,
                    {{0, {false, true}}, {1, {true, false}}}),
       0,
       {},
       WriteLoadFiles},
      // A line of global addresses that crosses the image start is stored byte by byte; its
      // 0xFF bytes still leave the earlier 0x00 bytes in place.
      {"base 0x40008: 0xFF never overwrites on a line across the image start",
       Split("-t cf -m 0x260 -lo 1 -ea hm -as 1 -s Cross.sx -ba 40008"),
       HalvesReport("0x40008", "0x260", low1, "Cross.sx", 1024, {{0, ZERO_LINE}}),
       0,
       {},
       WriteLoadFiles},
      // The image ends at 0x200008: the first eight bytes at 0x200000 are its last bytes, stored
      // byte by byte at their own addresses.
      {"base 0x100008: the line at 0x200000 across the image end is not moved",
       Split("-t cf -m 0x370 -hi 8 -ea hm -as 1 -s End.sx -ba 100008"),
       HalvesReport("0x100008", "0x370", "Low - 0x0, Mid - 0x0, High - 0x8", "End.sx", 8192,
                    {{8191, {false, true}}}),
       0,
       {},
       WriteLoadFiles},
  });
}

// The message for an S-record file that does not exist. It has neither the empty line in front nor
// the hint behind, which sets it apart from the refusals of wrong arguments.
const std::string MISSING_SX_OPEN = "Cannot open the s-record file for reading: missing.sx.\n";

// A file of 65,537 bytes: after whole reads of 64 KB the last read is one byte, the last
// character of a final record that has no checksum and no line end. The record puts sixteen
// 0x00 bytes at 0.
void WriteOddSizedFile(const TempDir& dir) {
  const std::string last = "S1130000" + std::string(32, '0');
  dir.Write("Odd.sx", DATA_SX + std::string(65537 - DATA_SX.size() - last.size(), '\n') + last);
}

// The output file is opened before the S-record file is read. The row with nodir/out.txt and
// missing.sx shows it: both would fail, and the message names the output. When the input then
// fails, the output just created has to disappear again, which the empty list of written files
// checks.
TEST(CommandLineGolden, OutputAndInputFiles) {
  const std::string longName(300, 'a');  // too long for one name of a path
  RunGoldenRows({
      {"an output path that cannot be resolved", Split(ARGS_301 + " -o " + longName),
       "Cannot open file for writing output: " + longName + ".\n", 1},
      {"an input path that cannot be resolved clashes with no output",
       Split(SETTINGS_301 + " -s " + longName + " -o out.txt"),
       "Cannot open the s-record file for reading: " + longName + ".\n", 1},
      {"a last read of one byte is data like any other",
       Split("-t cf -m 0x260 -lo 1 -ea hm -as 1 -ba 0 -s Odd.sx"),
       HalvesReport("0x0", "0x260", "Low - 0x1, Mid - 0x0, High - 0x0", "Odd.sx", 1024,
                    {{0, ZERO_LINE}}),
       0,
       {},
       WriteOddSizedFile},
      {"output in a missing directory: the S-record file is not read",
       Split("-t cf -m 301 -ba 0 -lo 3 -ea hm -as 0 -s missing.sx -o nodir/out.txt"),
       "Cannot open file for writing output: nodir/out.txt.\n", 1},
      {"a directory as output file", Split(ARGS_301 + " -o sub"),
       "Cannot open file for writing output: sub.\n", 1},
      {"missing S-record file: the output file created before is removed",
       Split("-t cf -m 301 -ba 0 -lo 3 -ea hm -as 0 -s missing.sx -o out.txt"), MISSING_SX_OPEN, 1},
      {"missing S-record file without output file",
       Split("-t cf -m 301 -ba 0 -lo 3 -ea hm -as 0 -s missing.sx"), MISSING_SX_OPEN, 1},
      {"a directory as S-record file",
       Split("-t cf -m 301 -ba 0 -lo 3 -ea hm -as 0 -s sub -o out.txt"),
       "Cannot open the s-record file for reading: sub.\n", 1},
      // Read in text mode on Windows, the file would end at the 0x1A, before the zero line.
      {"a stray Ctrl-Z does not end the S-record file",
       Split("-t cf -m 0x260 -lo 1 -ea hm -as 1 -s Zero.sx -ba 0x280000"),
       BaseReport("0x280000", true),
       0,
       {},
       [](const TempDir& dir) { dir.Write("Zero.sx", "S00600004844521B\n\x1a\r\n" + ZERO_SX); }},
  });
#if !defined(_WIN32)
  // A file that fails on reading and a file that cannot take the report exist on POSIX only
  // (under wine these names reach the host's files through the drive that maps "/").
  RunGoldenRows({
      {"a read error on the S-record file", Split(SETTINGS_301 + " -s /proc/self/mem"),
       "Cannot read the s-record file: /proc/self/mem.\n", 1},
      {"an output file that cannot be written", Split(ARGS_301 + " -o /dev/full"),
       Report("  Flash type: C Flash\n"
              "  Base addr: 0x0\n"
              "  MCR value: 0x301\n"
              "  Interleaved: False\n"
              "  Bank index: 0\n"
              "  ECC algorithm: Hamming code\n"
              "  Address sequence: Proprietary sequence\n"
              "  Blocks selected: Low - 0x0, Mid - 0x0, High - 0x0\n"
              "  SRecord file: Data.sx\n"
              "  Out file: /dev/full\n",
              ZERO_WORDS_5) +
           "Cannot write output file: /dev/full.\n",
       1},
  });
#endif
}

// The path is quoted as it was typed for -o, not in resolved form: "./Data.sx" stays "./Data.sx".
// Rows pass the same spelling here and in the arguments.
std::string SameFile(const std::string& outPath) {
  return "Cannot write output to the s-record file: " + outPath + ".\n";
}

// Gives one file two names that have nothing in common as text. Comparing paths cannot find this
// clash, so the row that uses it needs the tool to compare the files themselves.
void MakeHardLink(const TempDir& dir) {
  fs::create_hard_link(PathFromText(dir.File("Data.sx")), PathFromText(dir.File("Hard.sx")));
}

// Each row names one file twice in different ways and expects a refusal that leaves the directory
// as it was, so the snapshot also proves that Data.sx kept its content. The rows with New.sx need
// a second method in the tool: nothing exists there that could be compared, so the names have to
// be resolved.
TEST(CommandLineGolden, OutputNeverOverwritesTheSRecordFile) {
  const std::string args = "-t cf -m 301 -ba 0 -lo 3 -ea hm -as 0 ";
  RunGoldenRows({
      {"the same path", Split(args + "-s Data.sx -o Data.sx"), SameFile("Data.sx"), 1},
      {"./ before the output path", Split(args + "-s Data.sx -o ./Data.sx"), SameFile("./Data.sx"),
       1},
      {"a detour through a directory in the S-record path",
       Split(args + "-s sub/../Data.sx -o Data.sx"), SameFile("Data.sx"), 1},
      {"a hard link",
       Split(args + "-s Data.sx -o Hard.sx"),
       SameFile("Hard.sx"),
       1,
       {},
       MakeHardLink},
      {"a file that does not exist yet", Split(args + "-s New.sx -o New.sx"), SameFile("New.sx"),
       1},
      {"a file that does not exist yet, reached through a directory",
       Split(args + "-s sub/../New.sx -o New.sx"), SameFile("New.sx"), 1},
      {"an absolute and a relative path", Split(args + "-s {dir}/Data.sx -o Data.sx"),
       SameFile("Data.sx"), 1},
      {"a file that does not exist yet, absolute and relative",
       Split(args + "-s New.sx -o {dir}/sub/../New.sx"), SameFile("{dir}/sub/../New.sx"), 1},
  });
#if defined(_WIN32)
  // File names on Windows ignore letter case, take either separator and drop trailing dots.
  RunGoldenRows({
      {"another letter case", Split(args + "-s Data.sx -o DATA.SX"), SameFile("DATA.SX"), 1},
      {"another letter case, for a file that does not exist yet",
       Split(args + "-s new.sx -o NEW.SX"), SameFile("NEW.SX"), 1},
      {"backslashes", Split(args + "-s sub\\..\\New.sx -o .\\New.sx"), SameFile(".\\New.sx"), 1},
      {"an absolute path with backslashes in another letter case",
       Split(args + "-s {dir}\\NEW.SX -o new.sx"), SameFile("new.sx"), 1},
      {"a trailing dot", Split(args + "-s New.sx -o New.sx."), SameFile("New.sx."), 1},
  });
  // The absolute spellings of one file that Windows reads alike: trailing dots and blanks,
  // which it drops, and the prefixes \\?\ and \\.\ before the drive; for the S-record file
  // and an output, either way round, and for two new outputs.
  struct sSpelling {
    // The text for SCOPED_TRACE; with the four inner rows repeated for each spelling, it is needed
    // to tell which spelling failed.
    const char* name;
    // The prefix goes before the absolute directory and the suffix behind the file name, so one
    // pair describes one way of writing any path in the work directory.
    std::string prefix, suffix;
  };
  const sSpelling spellings[] = {
      {"a trailing dot", "", "."},
      {"a trailing blank", "", " "},
      {"trailing dots and blanks", "", ". .."},
      {"\\\\?\\ before the drive", "\\\\?\\", ""},
      {"\\\\.\\ before the drive", "\\\\.\\", ""},
      {"\\\\.\\ and a trailing dot", "\\\\.\\", "."},
  };
  // Runs the same four clashes under each spelling: on the output, on the S-record file, and on a
  // new file named by two outputs, once as the second name and once as the first. A comparison
  // that normalises only one of its two paths passes some of these rows and fails others.
  for (const sSpelling& spelling : spellings) {
    SCOPED_TRACE(spelling.name);
    // Builds the path from the backslash placeholder, the separator, the name and the spelling.
    // For the last entry Data.sx becomes \\.\{dir\}\Data.sx. with its dot at the end. The
    // placeholder is kept, since RunGoldenRows expands it in the arguments and in the expected
    // message, which quotes the same spelling.
    const auto spelt = [&spelling](const std::string& name) {
      return spelling.prefix + "{dir\\}\\" + name + spelling.suffix;
    };
    // Adds the paths as ready elements after the split options. Putting them through Split would
    // lose the trailing blank that some spellings are about.
    const auto with = [&args](std::vector<std::string> more) {
      std::vector<std::string> all = Split(args);
      all.insert(all.end(), more.begin(), more.end());
      return all;
    };
    RunGoldenRows({
        {"an output spelt so", with({"-s", "Data.sx", "-o", spelt("Data.sx")}),
         SameFile(spelt("Data.sx")), 1},
        {"the S-record file spelt so", with({"-s", spelt("Data.sx"), "--c-file", "{dir}/Data.sx"}),
         "Cannot write C file to the s-record file: {dir}/Data.sx.\n", 1},
        {"a new file, spelt so second",
         with({"-s", "Data.sx", "-o", "{dir\\}\\out.txt", "--json-file", spelt("out.txt")}),
         "Cannot write JSON record to the same file as output: " + spelt("out.txt") + ".\n", 1},
        {"a new file, spelt so first",
         with({"-s", "Data.sx", "--map-file", spelt("m.txt"), "--c-file", "{dir}/sub/../M.TXT"}),
         "Cannot write C file to the same file as block map: {dir}/sub/../M.TXT.\n", 1},
    });
  }
  // The two prefixes meet each other here, together with a change of letter case and a trailing
  // dot. The message ends in two dots: one belongs to the path as typed, the other closes the
  // sentence.
  RunGoldenRows({
      {"a new file under both prefixes, in two letter cases",
       Split(args +
             "-s Data.sx --json-file \\\\?\\{dir\\}\\r.json --map-file \\\\.\\{dir\\}\\R.JSON."),
       "Cannot write block map to the same file as JSON record: \\\\.\\{dir\\}\\R.JSON..\n", 1},
  });
#else
  // Letter case makes another file here: the output is created, the input is still missing,
  // and the failed run removes the output again.
  RunGoldenRows({
      {"another letter case is another file", Split(args + "-s new.sx -o NEW.SX"),
       "Cannot open the s-record file for reading: new.sx.\n", 1},
  });
  // Symbolic links: wine does not make them.
  const auto makeSymlink = [](const TempDir& dir) {
    // The link's target is a bare name, which the system resolves from the directory of the link.
    // It therefore points to the Data.sx of the same row, wherever the work directory lies.
    fs::create_symlink("Data.sx", dir.File("Soft.sx"));
  };
  RunGoldenRows({
      {"a symlink as output",
       Split(args + "-s Data.sx -o Soft.sx"),
       SameFile("Soft.sx"),
       1,
       {},
       makeSymlink},
      {"a symlink as input",
       Split(args + "-s Soft.sx -o Data.sx"),
       SameFile("Data.sx"),
       1,
       {},
       makeSymlink},
      {"a dangling symlink as output to the file that does not exist yet",
       Split(args + "-s New.sx -o Dangling.sx"),
       SameFile("Dangling.sx"),
       1,
       {},
       [](const TempDir& dir) { fs::create_symlink("New.sx", dir.File("Dangling.sx")); }},
  });
#endif
}

// A name beyond ASCII, in UTF-8 as the tool reads its arguments on every platform (on
// Windows, where std::filesystem alone would read it one character per byte).
TEST(CommandLineGolden, NamesBeyondAscii) {
  // NativeName returns the euro sign in the form in which the test can pass it as an argument, or
  // an empty string when the platform's code page lacks it. The test is skipped in that case,
  // since no file of that name could be asked for.
  const std::string euro = NativeName(L"\u20ac");
  if (euro.empty()) GTEST_SKIP() << "the code page has no euro sign";
  const std::string input = euro + ".s19";
  const std::string output = euro + ".txt";
  // Used twice, as the expected standard output and as the content of the output file. Both
  // therefore have to carry the two names in the same bytes in which they were given.
  const std::string report = Report(
      "  Flash type: C Flash\n"
      "  Base addr: 0x0\n"
      "  MCR value: 0x301\n"
      "  Interleaved: False\n"
      "  Bank index: 0\n"
      "  ECC algorithm: Hamming code\n"
      "  Address sequence: Proprietary sequence\n"
      "  Blocks selected: Low - 0x0, Mid - 0x0, High - 0x0\n"
      "  SRecord file: " +
          input +
          "\n"
          "  Out file: " +
          output + "\n",
      ZERO_WORDS_5);
  // Captures the name by value and writes the input under it. Both rows use it, so the second one
  // has an existing file to clash with when its output is reached through sub/../.
  const auto makeInput = [input](const TempDir& dir) { dir.Write(input, DATA_SX); };
  const std::vector<std::string> settings = Split(SETTINGS_301);
  // Appends the names as separate arguments to the split settings, so they reach the tool without
  // passing through Split.
  const auto with = [&settings](const std::vector<std::string>& more) {
    std::vector<std::string> all = settings;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  RunGoldenRows({
      {"input and output file",
       with({"-s", input, "-o", output}),
       report,
       0,
       {{output, report}},
       makeInput},
      {"the same file",
       with({"-s", input, "-o", "sub/../" + input}),
       SameFile("sub/../" + input),
       1,
       {},
       makeInput},
  });
}

// A new output file (written beside its place, then moved there) under a name beyond ASCII
// holds what it holds under an ASCII name, and nothing else is left behind.
TEST(CommandLineGolden, NewOutputNamesBeyondAscii) {
  // Runs the tool twice in one directory, first with an ASCII name for the block map and then with
  // the euro name, and uses the first run as the reference for the second. No expected map text is
  // needed here; NewOutputFiles checks that text.
  const std::string euro = NativeName(L"\u20ac");
  if (euro.empty()) GTEST_SKIP() << "the code page has no euro sign";
  TempDir dir;
  dir.Write("Data.sx", DATA_SX);
  const std::vector<std::string> args = Split(ARGS_301);
  const auto run = [&](const std::vector<std::string>& more) {
    std::vector<std::string> all = args;
    all.insert(all.end(), more.begin(), more.end());
    return RunTolvane(all, dir.path());
  };
  // A failure here would leave nothing to compare with, so the next line is an ASSERT and stops
  // the test, and it prints the tool's output as the reason.
  const sProcessResult ascii = run({"--map-file", "map.txt"});
  ASSERT_EQ(ascii.exitStatus, 0) << ascii.out;
  const std::string name = euro + ".txt";
  const sProcessResult beyond = run({"--map-file", name});
  EXPECT_EQ(beyond.exitStatus, 0) << beyond.out;
  // The report does not mention the block map, so the two runs must print the same text although
  // their map names differ.
  EXPECT_EQ(beyond.out, ascii.out);
  EXPECT_EQ(dir.Read(name), dir.Read("map.txt"));
  // Collects the plain names of all entries and compares them as a set. The file written beside
  // its place before the move would show up as a fourth name if it were not cleaned up or if the
  // move went to a wrongly converted name.
  std::set<std::string> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(PathFromText(dir.path()))) {
    entries.insert(TextFromPath(entry.path().filename()));
  }
  EXPECT_EQ(entries, (std::set<std::string>{"Data.sx", "map.txt", name}));
}

// Covers complete reports, and with them how settings are printed back: upper-case hex input comes
// out in lower case, a base without its prefix gains one, masks appear after clipping, and a bank
// index is shown even without interleave. Rows with -o expect the same text in the file as on
// standard output.
TEST(CommandLineGolden, Reports) {
  // Kept apart because the last row needs it twice, for standard output and for out.txt. Both are
  // put together by Report with the same words.
  const std::string overviewParameters =
      "  Flash type: D Flash\n"
      "  Base addr: 0x40000\n"
      "  MCR value: 0x220\n"
      "  Interleaved: False\n"
      "  Bank index: 0\n"
      "  ECC algorithm: 32+7ECC\n"
      "  Address sequence: Sequential\n"
      "  Blocks selected: Low - 0x2, Mid - 0x0, High - 0x0\n"
      "  SRecord file: Data.sx\n"
      "  Out file: out.txt\n";
  // The low block [0x8000, 0xC000) is 1024 erased lines; their words are published for this
  // count of erased lines, which also checks the register of this test.
  const std::string overviewWords = ErasedWords(1024);
  // Ties Step and Fold to constants that neither this test nor the tool computed in this run. If
  // this line fails, the expected values of the other tests are wrong as well and the register
  // helpers should be looked at before the tool.
  EXPECT_EQ(overviewWords, "{0xb9ff88a9, 0xb9ff88a9, 0xb9ff88a9, 0xb9ff88a9, 0xe61292cd}\n");

  // The row with 4096 characters in out.txt needs old content longer than the report: if the file
  // were opened without being cut, the tail of x would remain behind the new text and the
  // comparison would fail.
  RunGoldenRows({
      {"nothing selected, no output file", Split(ARGS_301), REPORT_301, 0},
      {"nothing selected, with output file",
       Split(ARGS_301 + " -o out.txt"),
       REPORT_301_WITH_OUT,
       0,
       {{"out.txt", REPORT_301_WITH_OUT}}},
      {"an existing output file is replaced by the report",
       Split(ARGS_301 + " -o out.txt"),
       REPORT_301_WITH_OUT,
       0,
       {{"out.txt", REPORT_301_WITH_OUT}},
       [](const TempDir& dir) { dir.Write("out.txt", std::string(4096, 'x')); }},
      {"Optimized D Flash prints two words",
       Split("-t dfo -m 0x301 -ba 0 -lo 3 -ea hm -as 1 -s Data.sx"),
       "\n"
       "Calculation done.\n"
       "\n"
       "Parameters:\n"
       "  Flash type: Optimized D Flash\n"
       "  Base addr: 0x0\n"
       "  MCR value: 0x301\n"
       "  Interleaved: False\n"
       "  Bank index: 0\n"
       "  ECC algorithm: Hamming code\n"
       "  Address sequence: Sequential\n"
       "  Blocks selected: Low - 0x0, Mid - 0x0, High - 0x0\n"
       "  SRecord file: Data.sx\n"
       "  Out file: Not present\n"
       "\n"
       "\n"
       "sMISR exp_MISR[]= {\n"
       "{0x00000000, 0x00000000}\n"
       "};\n",
       0},
      {"bank index without interleave is stored and printed", Split("-i false -bi 1 " + ARGS_301),
       Report("  Flash type: C Flash\n"
              "  Base addr: 0x0\n"
              "  MCR value: 0x301\n"
              "  Interleaved: False\n"
              "  Bank index: 1\n"
              "  ECC algorithm: Hamming code\n"
              "  Address sequence: Proprietary sequence\n"
              "  Blocks selected: Low - 0x0, Mid - 0x0, High - 0x0\n"
              "  SRecord file: Data.sx\n"
              "  Out file: Not present\n\n",
              ZERO_WORDS_5),
       0},
      {"MCR 0xF300 in lower case, a lone zero mask",
       Split("-t cf -m 0xF300 -ba 0 -hi 0 -ea hs -as 0 -s Data.sx"),
       Report("  Flash type: C Flash\n"
              "  Base addr: 0x0\n"
              "  MCR value: 0xf300\n"
              "  Interleaved: False\n"
              "  Bank index: 0\n"
              "  ECC algorithm: Hsiao\n"
              "  Address sequence: Proprietary sequence\n"
              "  Blocks selected: Low - 0x0, Mid - 0x0, High - 0x0\n"
              "  SRecord file: Data.sx\n"
              "  Out file: Not present\n\n",
              ZERO_WORDS_5),
       0},
      // Four high blocks from 0x80000: the mask is clipped to 0xf, and the proprietary order,
      // which stays below 0x80000 here, feeds none of them.
      {"a clipped high mask", Split("-t cf -m 370 -ba 40000 -hi FF -ea 327 -as 0 -s Data.sx"),
       Report("  Flash type: C Flash\n"
              "  Base addr: 0x40000\n"
              "  MCR value: 0x370\n"
              "  Interleaved: False\n"
              "  Bank index: 0\n"
              "  ECC algorithm: 32+7ECC\n"
              "  Address sequence: Proprietary sequence\n"
              "  Blocks selected: Low - 0x0, Mid - 0x0, High - 0xf\n"
              "  SRecord file: Data.sx\n"
              "  Out file: Not present\n\n",
              ZERO_WORDS_5),
       0},
      {"the worked run on an erased array",
       Split("-t df -m 220 -ea 327 -as 1 -ba 40000 -lo 2 -s Data.sx -o out.txt"),
       Report(overviewParameters, overviewWords),
       0,
       {{"out.txt", Report(overviewParameters, overviewWords)}}},
  });
}

// Needs prlimit to lower the child's address-space limit; a build with AddressSanitizer
// reserves far more address space than any such limit leaves, so it is left out there.
#if defined(__SANITIZE_ADDRESS__)
#define TOLVANE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The condition is nested on purpose. A compiler without __has_feature cannot parse
// __has_feature(address_sanitizer) in an #elif, so the macro is tested first and used only inside.
// __SANITIZE_ADDRESS__ covers the compilers that announce the sanitizer that way.
#define TOLVANE_TEST_ASAN 1
#endif
#endif
#if !defined(_WIN32) && !defined(TOLVANE_TEST_ASAN)
// Runs the tool with its address space limited to limit bytes.
sProcessResult RunWithAddressSpace(const std::vector<std::string>& args, const TempDir& dir,
                                   std::size_t limit) {
  // The limit reaches the child through the environment variable that names a wrapper command for
  // the tool. It is set just before the run and removed right after it, so later runs in this
  // process are not limited. A value set from outside would be lost here, which is why the caller
  // skips the test if there is one.
  setenv("TOLVANE_TEST_WRAPPER", ("prlimit --as=" + std::to_string(limit) + " --").c_str(), 1);
  const sProcessResult result = RunTolvane(args, dir.path());
  unsetenv("TOLVANE_TEST_WRAPPER");
  return result;
}

// A 2 MB flash image that cannot be allocated ends the run with its message and status 1. The
// limit is the least address space, to 64 KB, in which the same run with a 64 KB image
// completes: the larger image cannot fit in it.
TEST(CommandLineGolden, AFlashImageThatCannotBeAllocatedEndsTheRun) {
  // With a wrapper already set from outside, the address space to be limited would include that
  // program's own, and the search below would measure the wrong process.
  if (std::getenv("TOLVANE_TEST_WRAPPER") != nullptr) {
    GTEST_SKIP() << "the limit would bind the wrapper, not the tool";
  }
  TempDir dir;
  dir.Write("Data.sx", DATA_SX);
  // Ends with "-m " so that only the MCR value changes between runs: 601 for the 64 KB array and
  // 501 for the 2 MB one. The mask -hi 0 satisfies the check for a block select and selects
  // nothing, so the image is the main difference in memory.
  const std::string settings = "-t cf -ba 0 -hi 0 -ea hm -as 1 -s Data.sx -m ";
  // The lower end of the search, 1 MB, is taken as too small without being tried. The upper end,
  // 256 MB, is tried by the ASSERT below, because the search needs one limit that is known to
  // work.
  std::size_t fails = 1 << 20;
  std::size_t runs = 256 << 20;
  ASSERT_EQ(RunWithAddressSpace(Split(settings + "601"), dir, runs).exitStatus, 0);
  // Halves the interval while keeping one rule: the run completes at runs, and fails lies at or
  // below the limits that were too small. The width goes from 255 MB to 65280 bytes in 12
  // halvings, just under the 64 KB bound, so 12 runs of the tool are enough.
  while (runs - fails > (64 << 10)) {
    const std::size_t middle = fails + (runs - fails) / 2;
    if (RunWithAddressSpace(Split(settings + "601"), dir, middle).exitStatus == 0) {
      runs = middle;
    } else {
      fails = middle;
    }
  }
  // At this limit the small run has at most 64 KB to spare, while the larger image needs 2097152 -
  // 65536 bytes more. The allocation must fail, and the message gives the size in bytes.
  const sProcessResult result = RunWithAddressSpace(Split(settings + "501"), dir, runs);
  EXPECT_EQ(result.out, "Cannot allocate memory for the flash image (2097152 bytes).\n");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "");
  // The counter-check: with 4 MB more the same arguments succeed. The failure above is therefore
  // due to the limit and not to the MCR value or another option.
  EXPECT_EQ(RunWithAddressSpace(Split(settings + "501"), dir, runs + (4 << 20)).exitStatus, 0);
}
#endif

#if !defined(_WIN32)
// Standard output that cannot be written must not end with status 0; the same runs into
// /dev/null succeed. Needs /dev/full, a file that cannot be written.
TEST(CommandLineGolden, StandardOutputThatCannotBeWritten) {
  // Expected output is not part of a row, because it goes to a device; only the status can be
  // checked. The rows into /dev/null run the same arguments with the expected status 0, so a
  // status of 1 for /dev/full can be traced to the failed write.
  struct sRow {
    std::vector<std::string> args;
    std::string stdoutPath;
    int status;
  };
  const std::vector<sRow> rows = {
      {{}, "/dev/full", 1},
      {{"-h"}, "/dev/full", 1},
      {Split(ARGS_301), "/dev/full", 1},
      {Split("-t bogus -m 1"), "/dev/full", 1},
      {{}, "/dev/null", 0},
      {Split(ARGS_301), "/dev/null", 0},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args) + " > " + row.stdoutPath);
    TempDir dir;
    dir.Write("Data.sx", DATA_SX);
    // The third argument sends standard output to the named path. The rows cover the usage text, a
    // report and an error message, since each of these is printed on a different way through the
    // tool.
    const sProcessResult result = RunTolvane(row.args, dir.path(), row.stdoutPath);
    EXPECT_EQ(result.exitStatus, row.status);
    EXPECT_EQ(result.err, "");
  }
}
#endif

}  // namespace

namespace {

// The same text serves each wrong spelling: yes, 01, an empty value and "true " with its blank.
// Accepted are 0 and 1, and false and true in the letter cases that the rows list.
const std::string REQUIRE_DATA_INVALID = Hinted("Invalid input of Require data flag.");

// Appends arguments as they are to an already split command line. Rows use it for an empty value
// or one with a trailing blank, which cannot be written in a string for Split. The first parameter
// is taken by value, so the caller's list stays unchanged.
std::vector<std::string> Plus(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The refusal of --require-data true, with where the data went: the file's data bytes outside
// the array and in the other bank, then the image's programmed bytes in blocks not selected,
// in lines of selected blocks that the check does not read and in no block.
std::string NoDataIn(const std::string& path, int dataBytes = 0, int outside = 0, int otherBank = 0,
                     int notSelected = 0, int unread = 0, int noBlock = 0) {
  const auto n = [](int count) { return std::to_string(count); };
  // The number of programmed bytes is the sum of the last three counts, so a row cannot state a
  // total that contradicts its parts. NoDataIn("Zero.sx", 16, 0, 0, 16) reads: 16 data bytes, none
  // outside or in the other bank, and 16 programmed bytes, all in blocks not selected. The
  // defaults of 0 describe a file without data.
  return "No data of the s-record file lies in the lines that the check reads: " + path + ".\nOf " +
         n(dataBytes) + " data bytes, " + n(outside) + " lie outside the array and " +
         n(otherBank) + " in the other bank; of " + n(notSelected + unread + noBlock) +
         " programmed bytes in the image, " + n(notSelected) + " lie in blocks not selected, " +
         n(unread) + " in lines of selected blocks that the check does not read and " + n(noBlock) +
         " in no block.\n";
}

// Sixteen 0x00 bytes at global 0xC0000 and sixteen 0xFF bytes at 0x280000.
void WriteHighAndErasedLines(const TempDir& dir) {
  // At base 0x40000 the address 0xC0000 is offset 0x80000, the start of the first high block of
  // MCR 0x370. That block is read by the sequential order and not by the proprietary one, which is
  // what the rows using this file compare.
  dir.Write("High.sx", "S2140C000000000000000000000000000000000000DF\n");
  // These bytes count as data bytes of the file but not as programmed bytes of the image, since
  // 0xFF is the erased state. The row expects 16 in the first count and 0 everywhere else.
  dir.Write("Erased.sx", "S214280000" + std::string(32, 'F') + "53\n");
}

// MCR 0x370 at base 0x40000, -hi 1: the high block [0x80000, 0xA0000), 8192 lines, whose
// first line High.sx makes all zero.
std::string HighBlockReport() {
  // The block has 0x20000 / 16 = 8192 lines. The zero line comes first and leaves the data
  // registers at 0, so they are folded 8191 times; the ECC register takes all 8192 lines.
  return Report(
      "  Flash type: C Flash\n"
      "  Base addr: 0x40000\n"
      "  MCR value: 0x370\n"
      "  Interleaved: False\n"
      "  Bank index: 0\n"
      "  ECC algorithm: Hamming code\n"
      "  Address sequence: Sequential\n"
      "  Blocks selected: Low - 0x0, Mid - 0x0, High - 0x1\n"
      "  SRecord file: High.sx\n"
      "  Out file: Not present\n\n",
      Initializer({Fold(0, ERASED_WORD, 8191), Fold(0, ERASED_WORD, 8191),
                   Fold(0, ERASED_WORD, 8191), Fold(0, ERASED_WORD, 8191),
                   Fold(0, ERASED_ECC_WORD, 8192)}));
}

}  // namespace

// The long options added beside the original twelve have to obey the same rules: exact spelling,
// an even count, and the last one wins. The row with "true" and then "0" proves the last rule by
// its result, because with true in force that run, which selects nothing, would be refused. Wrong
// values are refused only after the twelve are checked and before any output file exists.
TEST(CommandLineGolden, ExtensionNamesFollowThePairRules) {
  const std::string zeroAt280000 = "-t cf -m 0x260 -lo 1 -ea hm -as 1 -s Zero.sx -ba 0x280000";
  const std::string report = BaseReport("0x280000", true);
  RunGoldenRows({
      {"--require-data true", Split(zeroAt280000 + " --require-data true"), report, 0},
      {"--require-data TRUE", Split(zeroAt280000 + " --require-data TRUE"), report, 0},
      {"--require-data 1", Split(zeroAt280000 + " --require-data 1"), report, 0},
      {"--require-data False", Split(zeroAt280000 + " --require-data False"), report, 0},
      {"--require-data 0", Split(zeroAt280000 + " --require-data 0"), report, 0},
      {"--require-data yes", Split(zeroAt280000 + " --require-data yes"), REQUIRE_DATA_INVALID, 1},
      {"--require-data 01", Split(zeroAt280000 + " --require-data 01"), REQUIRE_DATA_INVALID, 1},
      {"--require-data with a blank", Plus(Split(zeroAt280000), {"--require-data", "true "}),
       REQUIRE_DATA_INVALID, 1},
      {"--require-data empty", Plus(Split(zeroAt280000), {"--require-data", ""}),
       REQUIRE_DATA_INVALID, 1},
      {"the last --require-data wins over an invalid one",
       Split(zeroAt280000 + " --require-data yes --require-data false"), report, 0},
      {"the last --require-data wins over a true one",
       Split(ARGS_301 + " --require-data true --require-data 0"), REPORT_301, 0},
      {"an odd count with an extension name", Split(ARGS_301 + " --require-data"), WRONG_COUNT, 1},
      {"an odd count is found before an unknown name", Split("--require-dat true -t"), WRONG_COUNT,
       1},
      {"a prefix of an extension name", Split("--require-dat true"), Unexpected("--require-dat"),
       1},
      {"an extension name in upper case", Split("--REQUIRE-DATA true"),
       Unexpected("--REQUIRE-DATA"), 1},
      {"an extension name with one dash", Split("-require-data true"), Unexpected("-require-data"),
       1},
      {"an extension name with its value attached", Split("--require-data=true true"),
       Unexpected("--require-data=true"), 1},
      {"the settings of the twelve are checked first",
       Split("-t cf -m 301 -lo 3 -ea hm -as 0 -s Data.sx --require-data yes"),
       Hinted("Missing base address."), 1},
      {"an invalid --require-data is refused before the output file is created",
       Split(ARGS_301 + " -o out.txt --require-data yes"), REQUIRE_DATA_INVALID, 1},
  });
}

// --quiet true keeps a successful run off standard output; the files still receive the
// report, and every error is printed as without it.
TEST(CommandLineGolden, QuietRunsPrintOnlyTheirErrors) {
  // The flag itself is validated like --require-data, before an output file is created, and it is
  // refused on the line of a checks file. Rows with an expected empty output and status 0 still
  // compare the directory, so the report in out.txt is checked there.
  const std::string invalid = Hinted("Invalid input of Quiet flag.");
  RunGoldenRows({
      {"--quiet true: -o still holds the report",
       Split(ARGS_301 + " -o out.txt --quiet true"),
       "",
       0,
       {{"out.txt", REPORT_301_WITH_OUT}}},
      {"--quiet 1", Split(ARGS_301 + " --quiet 1"), "", 0},
      {"--quiet TRUE", Split(ARGS_301 + " --quiet TRUE"), "", 0},
      {"--quiet False prints the report", Split(ARGS_301 + " --quiet False"), REPORT_301, 0},
      {"--quiet 0 prints the report", Split(ARGS_301 + " --quiet 0"), REPORT_301, 0},
      {"an input that cannot be read is reported",
       Split(SETTINGS_301 + " -s missing.sx --quiet true"),
       "Cannot open the s-record file for reading: missing.sx.\n", 1},
      {"a refused setting is reported", Split("-t bogus --quiet true"),
       Hinted("Invalid input of Flash type."), 1},
      {"a refused check of a checks run is reported",
       Split("--checks-file checks.txt -s Data.sx --quiet true"),
       Hinted("checks.txt:1: Invalid input of Flash type."),
       1,
       {},
       [](const TempDir& dir) { dir.Write("checks.txt", "one -t bogus\n"); }},
      {"--quiet yes", Split(ARGS_301 + " --quiet yes"), invalid, 1},
      {"--quiet empty", Plus(Split(ARGS_301), {"--quiet", ""}), invalid, 1},
      {"--quiet with a blank", Plus(Split(ARGS_301), {"--quiet", "true "}), invalid, 1},
      {"--quiet is refused before the output file is created",
       Split(ARGS_301 + " -o out.txt --quiet yes"), invalid, 1},
      {"--quiet belongs to the run, not to a check",
       Split("--checks-file checks.txt -s Data.sx"),
       Hinted("checks.txt:1: Option --quiet is for the whole run, on the command line, not for a "
              "check."),
       1,
       {},
       [](const TempDir& dir) { dir.Write("checks.txt", "one --quiet true\n"); }},
  });
}

// A quiet checks run: nothing on standard output, and -o holds what a run without --quiet
// prints.
TEST(CommandLineGolden, QuietChecksRunWritesTheReportToItsFileOnly) {
  // Runs the same checks file with and without --quiet and uses the printed text of the first run
  // as the expected file content of the second. No report of a checks run has to be written down
  // here.
  TempDir dir;
  dir.Write("Zero.sx", ZERO_SX);
  dir.Write("checks.txt", "one -t cf -m 0x260 -ba 0x280000 -lo 1 -ea hm -as 1\n");
  const std::vector<std::string> run = Split("--checks-file checks.txt -s Zero.sx -o out.txt");
  const sProcessResult loud = RunTolvane(run, dir.path());
  ASSERT_EQ(loud.exitStatus, 0) << loud.out;
  // Guards the comparison at the end: without it, two runs that both produced nothing would agree.
  // The line end is converted because the output is compared as the platform wrote it.
  ASSERT_NE(loud.out.find(PlatformText("Check one\n")), std::string::npos);
  // Empties the file that the first run wrote. Otherwise its old content would satisfy the last
  // check even if the quiet run never touched it.
  dir.Write("out.txt", "");
  const sProcessResult quiet = RunTolvane(Plus(run, {"--quiet", "true"}), dir.path());
  EXPECT_EQ(quiet.exitStatus, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(dir.Read("out.txt"), loud.out);
}

// The flag looks at the lines that the chosen sequence really feeds, not at the selection alone.
// High.sx with -hi 1 passes under -as 1 and is refused under -as 0, where its 16 bytes are counted
// as lying in selected blocks but unread. Each refusal splits the bytes by place, so a change in
// how the tool counts them shows here.
TEST(CommandLineGolden, RequireDataInTheFedLines) {
  // Has neither a block select nor a base address, since the rows combine these: the same 16 bytes
  // land in the selected block, in one not selected or outside the array, depending on -lo and
  // -ba.
  const std::string cf260 = "-t cf -m 0x260 -ea hm -as 1 --require-data true ";
  const std::string cf370 = "-t cf -m 0x370 -ba 0x40000 -hi 1 -ea hm --require-data true ";
  RunGoldenRows({
      {"the data lands in the selected block", Split(cf260 + "-lo 1 -s Zero.sx -ba 0x180000"),
       BaseReport("0x180000", true), 0},
      {"the data lies outside the array", Split(cf260 + "-lo 1 -s Zero.sx -ba 0"),
       NoDataIn("Zero.sx", 16, 16), 1},
      {"the data lies in a block that is not selected",
       Split(cf260 + "-lo 2 -s Zero.sx -ba 0x280000"), NoDataIn("Zero.sx", 16, 0, 0, 16), 1},
      {"nothing selected at all", Split(ARGS_301 + " --require-data true"), NoDataIn("Data.sx"), 1},
      {"bytes of 0xFF are no data",
       Split(cf260 + "-lo 1 -s Erased.sx -ba 0x280000"),
       NoDataIn("Erased.sx", 16),
       1,
       {},
       WriteHighAndErasedLines},
      {"the output file was created before loading and is removed again",
       Split(cf260 + "-lo 1 -s Zero.sx -ba 0 -o out.txt"), NoDataIn("Zero.sx", 16, 16), 1},
      {"the sequential sequence feeds a high block beyond 512 KB",
       Split(cf370 + "-as 1 -s High.sx"),
       HighBlockReport(),
       0,
       {},
       WriteHighAndErasedLines},
      {"the proprietary sequence does not feed it",
       Split(cf370 + "-as 0 -s High.sx"),
       NoDataIn("High.sx", 16, 0, 0, 0, 16),
       1,
       {},
       WriteHighAndErasedLines},
  });
}

namespace {

// The block map of MCR 0x260 at 0x280000 with -lo 1, after loading Zero.sx.
const std::string ZERO_MAP =
    "Block map of Zero.sx\n"
    "Array of 0x80000 bytes from global address 0x00280000\n"
    "\n"
    "space  index  start     end       global start  global end  size     selected  fed  "
    "programmed\n"
    "low        0  0x000000  0x004000  0x00280000    0x00284000    16384  yes       yes  16\n"
    "low        1  0x004000  0x008000  0x00284000    0x00288000    16384  no        no   0\n"
    "low        2  0x008000  0x00c000  0x00288000    0x0028c000    16384  no        no   0\n"
    "low        3  0x00c000  0x010000  0x0028c000    0x00290000    16384  no        no   0\n"
    "mid        0  0x010000  0x030000  0x00290000    0x002b0000   131072  no        no   0\n"
    "mid        1  0x030000  0x050000  0x002b0000    0x002d0000   131072  no        no   0\n"
    "high       0  0x050000  0x080000  0x002d0000    0x00300000   196608  no        no   0\n"
    "\n"
    "Data records:    1\n"
    "Data bytes:      16\n"
    "Outside array:   0\n"
    "Other bank:      0\n"
    "In the image:    16\n";

// The run whose block map is ZERO_MAP and whose report is BaseReport("0x280000", true). The tests
// of new output files share it, so a row only appends its file options and the expected texts stay
// the same.
const std::string ZERO_AT_280000 = "-t cf -m 0x260 -lo 1 -ea hm -as 1 -s Zero.sx -ba 0x280000";

}  // namespace

// These files are written after the report has been printed, so a failure shows the report
// followed by the error. The run must then look as if it had written none of them: a new JSON file
// that was already complete is taken back, and one that existed before keeps its old content.
TEST(CommandLineGolden, NewOutputFiles) {
  const std::string report = BaseReport("0x280000", true);
  RunGoldenRows({
      {"a block map",
       Split(ZERO_AT_280000 + " --map-file map.txt"),
       report,
       0,
       {{"map.txt", ZERO_MAP}}},
      {"a block map replaces an existing file",
       Split(ZERO_AT_280000 + " --map-file map.txt"),
       report,
       0,
       {{"map.txt", ZERO_MAP}},
       [](const TempDir& dir) { dir.Write("map.txt", std::string(5000, 'x')); }},
      {"the last --map-file wins",
       Split(ZERO_AT_280000 + " --map-file nodir/map.txt --map-file map.txt"),
       report,
       0,
       {{"map.txt", ZERO_MAP}}},
      {"a block map in a missing directory: after the report",
       Split(ZERO_AT_280000 + " --map-file nodir/map.txt"),
       report + "Cannot open file for writing block map: nodir/map.txt.\n", 1},
      {"a directory as JSON file", Split(ZERO_AT_280000 + " --json-file sub"),
       report + "Cannot open file for writing JSON record: sub.\n", 1},
      {"a complete JSON record is taken back when the block map cannot be opened",
       Split(ZERO_AT_280000 + " --json-file r.json --map-file nodir/map.txt"),
       report + "Cannot open file for writing block map: nodir/map.txt.\n", 1},
      {"an existing JSON file keeps its content when the run fails",
       Split(ZERO_AT_280000 + " --json-file r.json --map-file nodir/map.txt"),
       report + "Cannot open file for writing block map: nodir/map.txt.\n",
       1,
       {},
       [](const TempDir& dir) { dir.Write("r.json", "{}"); }},
      {"no data in the fed lines: no new output file",
       Split("-t cf -m 0x260 -lo 1 -ea hm -as 1 -s Zero.sx -ba 0 --require-data true "
             "--json-file r.json --map-file map.txt"),
       NoDataIn("Zero.sx", 16, 16), 1},
  });
}

// Interleaved C Flash, bank 1, a 64 KB array at 0x40000 without blocks: 16 bytes of bank 0,
// 4 bytes at the array start and 8 bytes just past the array.
TEST(CommandLineGolden, BlockMapWithoutBlocksAndWithDroppedBytes) {
  // The address table must say "(no blocks)" when the MCR value gives none, while the counts below
  // it still account for each byte of the file. The mask -lo 1 has no block to select and is
  // reported as 0x0.
  RunGoldenRows({
      {"no blocks; bytes of the other bank and outside the array",
       Split("-t cf -m 0x601 -ba 0x40000 -i 1 -bi 1 -lo 1 -ea hm -as 1 -s Mixed.sx "
             "--map-file map.txt"),
       Report("  Flash type: C Flash\n"
              "  Base addr: 0x40000\n"
              "  MCR value: 0x601\n"
              "  Interleaved: True\n"
              "  Bank index: 1\n"
              "  ECC algorithm: Hamming code\n"
              "  Address sequence: Sequential\n"
              "  Blocks selected: Low - 0x0, Mid - 0x0, High - 0x0\n"
              "  SRecord file: Mixed.sx\n"
              "  Out file: Not present\n\n",
              ZERO_WORDS_5),
       0,
       {{"map.txt",
         "Block map of Mixed.sx\n"
         "Array of 0x10000 bytes of bank 1 of an interleaved C Flash at base address "
         "0x00040000\n"
         "\n"
         "space  index  start     end       global start  global end  lines  size     selected  "
         "fed  programmed\n"
         "(no blocks)\n"
         "\n"
         "Data records:    3\n"
         "Data bytes:      28\n"
         "Outside array:   8\n"
         "Other bank:      16\n"
         "In the image:    4\n"}},
       [](const TempDir& dir) {
         // The count field of an S3 record includes 4 address bytes and 1 checksum byte. 15 hex is
         // 21, so 16 data bytes at 0, which belong to bank 0; 09 gives 4 bytes at 0x40000, the
         // start of the array; 0D gives 8 bytes at 0x50000, just past its 0x10000 bytes. Together
         // that makes the 28 of the map.
         dir.Write("Mixed.sx",
                   "S3150000000000112233445566778899AABBCCDDEEFF00\n"
                   "S30900040000CAFEBABE00\n"
                   "S30D000500000102030405060708\n");
       }},
  });
}

// Bank 1 of an interleaved 1 MB C Flash at 0: its blocks at the global addresses that their
// lines have. Below 0x40000 no global address lands in it; from 0x40000 to 0x7FFFF it holds
// every line; from 0x80000 on the odd 16-byte lines, packed from offset 0x80000. A block across
// those places has a line for each part. The 16 bytes at 0x80000 are bank 0's line; the 4 at
// 0x80010 land at offset 0x80000, in high block 1.
TEST(CommandLineGolden, BlockMapOfAnInterleavedBank) {
  // In the packed part, offset 0x80000 + 16 * k belongs to global address 0x80010 + 32 * k. High
  // block 2 starts at offset 0x90000, so k is 0x1000 and the address 0x80010 + 0x20000 = 0xA0010,
  // as printed. A block there covers twice as many global addresses as it has bytes, which is why
  // the size is not the difference of the two.
  RunGoldenRows({
      {"bank 1: none, every line, the odd lines",
       Split("-t cf -m 0x360 -i 1 -bi 1 -ba 0 -hi 2 -ea hm -as 1 -s Lines.sx --map-file map.txt "
             "--quiet true"),
       "",
       0,
       {{"map.txt",
         "Block map of Lines.sx\n"
         "Array of 0x100000 bytes of bank 1 of an interleaved C Flash at base address "
         "0x00000000\n"
         "\n"
         "space  index  start     end       global start  global end  lines  size     selected  "
         "fed  programmed\n"
         "low        0  0x000000  0x004000  -             -           none     16384  no        "
         "no   0\n"
         "low        1  0x004000  0x008000  -             -           none     16384  no        "
         "no   0\n"
         "low        2  0x008000  0x00c000  -             -           none     16384  no        "
         "no   0\n"
         "low        3  0x00c000  0x010000  -             -           none     16384  no        "
         "no   0\n"
         "mid        0  0x010000  0x030000  -             -           none    131072  no        "
         "no   0\n"
         "mid        1  0x030000  0x050000  -             -           none    131072  no        "
         "no   0\n"
         "                                  0x00040000    0x00050000  all\n"
         "high       0  0x050000  0x070000  0x00050000    0x00070000  all     131072  no        "
         "no   0\n"
         "high       1  0x070000  0x090000  0x00070000    0x00080000  all     131072  yes       "
         "yes  4\n"
         "                                  0x00080010    0x000a0000  odd\n"
         "high       2  0x090000  0x0b0000  0x000a0010    0x000e0000  odd     131072  no        "
         "no   0\n"
         "high       3  0x0b0000  0x0d0000  0x000e0010    0x00120000  odd     131072  no        "
         "no   0\n"
         "high       4  0x0d0000  0x100000  0x00120010    0x00180000  odd     196608  no        "
         "no   0\n"
         "\n"
         "Data records:    2\n"
         "Data bytes:      20\n"
         "Outside array:   0\n"
         "Other bank:      16\n"
         "In the image:    4\n"}},
       [](const TempDir& dir) {
         // The first data record is 16 bytes at 0x80000, an even line, and is counted under the
         // other bank. The second is 4 bytes at 0x80010, the first odd line, and becomes the 4
         // programmed bytes of high block 1.
         dir.Write("Lines.sx",
                   "S00600004844521B\n"
                   "S3150008000000112233445566778899AABBCCDDEEFF76\n"
                   "S30900080010CAFEBABEE1\n"
                   "S9030000FC\n");
       }},
  });
}

// Every global address that the map of an interleaved bank shows is one whose byte lands in
// that block: one-byte records at the first and last address of every run of lines of a
// bank's map, loaded by a second run, are counted among that block's programmed bytes, two a
// run, and none reaches another block or the other bank.
TEST(CommandLineGolden, BlockMapAddressesOfInterleavedBanksLoadIntoTheirBlocks) {
  // Both banks are tried at base 0, and each bank at another base with a larger array, so the map
  // is tested where a bank's lines are absent, complete or alternating. All masks are wide enough
  // to select the blocks that exist.
  for (const char* settings : {"-t cf -m 0x360 -i 1 -bi 0 -ba 0 -lo f -mi 3 -hi 1f",
                               "-t cf -m 0x360 -i 1 -bi 1 -ba 0 -lo f -mi 3 -hi 1f",
                               "-t cf -m 0x570 -i 1 -bi 1 -ba 0x40000 -lo ff -mi 3 -hi ffff",
                               "-t cf -m 0x570 -i 1 -bi 0 -ba 0x100000 -lo ff -mi 3 -hi ffff"}) {
    SCOPED_TRACE(settings);
    TempDir dir;
    dir.Write("Data.sx", DATA_SX);
    const std::string args =
        std::string(settings) + " -ea hm -as 1 --quiet true --map-file map.txt -s ";
    // The first run loads a file without data, so its map is used only for the addresses it
    // prints. The second run at the end writes to the same map.txt and replaces it with the
    // counts.
    ASSERT_EQ(RunTolvane(Split(args + "Data.sx"), dir.path()).exitStatus, 0);
    // The rows of blocks and the lines below them, each with its global addresses.
    std::string probes = DATA_SX;
    // Grows by one for each block row read, in the order of the map. The second pass walks the
    // rows in that same order and compares by position.
    std::vector<unsigned> expected;  // programmed bytes a block
    std::size_t total = 0;
    std::istringstream map(LfText(dir.Read("map.txt")));
    for (std::string line; std::getline(map, line);) {
      std::istringstream words(line);
      std::vector<std::string> word;
      for (std::string w; words >> w;) word.push_back(w);
      // A block row starts in the first column, has 11 words and names its space. The heading line
      // starts with "space", and the totals start with other words, so neither is taken for a
      // block.
      const bool block = !line.empty() && line[0] != ' ' && word.size() == 11 &&
                         (word[0] == "low" || word[0] == "mid" || word[0] == "high");
      // A block that reaches across two kinds of address range continues on a line that starts
      // with blanks and holds only the two addresses and the kind of lines. Its bytes belong to
      // the block row read last.
      const bool more = !line.empty() && line[0] == ' ';
      if (!block && !more) continue;
      if (block) expected.push_back(0);
      // The global start address is word 4 of a block row, after space, index, start and end, and
      // word 0 of a continuation line. End address and kind of lines follow it in both.
      const std::size_t at = block ? 4 : 0;
      ASSERT_LT(at + 2, word.size()) << line;
      // A dash means that no global address lands in this block. It gets no probe, and its
      // expected count stays 0.
      if (word[at] == "-") continue;
      const auto start = static_cast<std::uint32_t>(std::stoul(word[at], nullptr, 16));
      const auto end = static_cast<std::uint32_t>(std::stoul(word[at + 1], nullptr, 16));
      // From 0x80000 on the lines alternate: bank 0 holds the even ones, bank 1 the odd ones.
      const bool bank0 = std::string(settings).find("-bi 0") != std::string::npos;
      EXPECT_EQ(word[at + 2], start < 0x80000 ? "all" : bank0 ? "even" : "odd") << line;
      for (const std::uint32_t address : {start, end - 1}) {
        // One data byte a record, with a value that is neither erased nor zero, so it counts as
        // programmed. The S3 form carries a 32-bit address and fits each range of the map.
        probes += patch_check::Rec("S3", address, {0x5A}) + "\n";
        ++expected.back();
        ++total;
      }
    }
    // Guards the parsing above: if the layout of the map changed and no row were recognised, both
    // passes would agree on nothing and the test would pass without having checked anything.
    ASSERT_GE(expected.size(), 10u);
    dir.Write("Probes.sx", probes);
    // Loads the probes with unchanged settings, so the layout is the one whose addresses were just
    // read.
    ASSERT_EQ(RunTolvane(Split(args + "Probes.sx"), dir.path()).exitStatus, 0);
    std::istringstream loaded(LfText(dir.Read("map.txt")));
    std::size_t block = 0;
    for (std::string line; std::getline(loaded, line);) {
      std::istringstream words(line);
      std::vector<std::string> word;
      for (std::string w; words >> w;) word.push_back(w);
      // Only block rows matter in this pass, because the programmed count of a block stands in its
      // first row, whatever number of address lines follow.
      if (word.size() != 11 || line[0] == ' ' ||
          (word[0] != "low" && word[0] != "mid" && word[0] != "high")) {
        continue;
      }
      ASSERT_LT(block, expected.size());
      // Two bytes for each address range of the block. A probe that landed in a neighbouring block
      // makes two rows wrong, one too low and one too high.
      EXPECT_EQ(word[10], std::to_string(expected[block])) << line;
      ++block;
    }
    EXPECT_EQ(block, expected.size());
    const std::string totals = LfText(dir.Read("map.txt"));
    // The rows alone would miss a probe counted under the other bank if the counts were compared
    // loosely; this line demands that none went there, and the next that the image holds exactly
    // as many bytes as records were written.
    EXPECT_NE(totals.find("Other bank:      0\n"), std::string::npos);
    EXPECT_NE(totals.find("In the image:    " + std::to_string(total) + "\n"), std::string::npos);
  }
}

TEST(CommandLineGolden, NewOutputFilesNeverOverwriteInputOrEachOther) {
  // Holds no -s, for the last row: the outputs are compared with one another even though there is
  // no input to compare them with, and that refusal comes before the message about the absent
  // S-record file.
  const std::string args = "-t cf -m 301 -ba 0 -lo 3 -ea hm -as 0 ";
  // The clashes are looked for in a fixed order, -o first, whatever the order of the arguments:
  // the row that gives --json-file Data.sx before -o Data.sx still gets the message for -o. Each
  // refusal comes before any file is created, so no row lists a written file.
  RunGoldenRows({
      {"a JSON file on the S-record file", Split(ARGS_301 + " --json-file Data.sx"),
       "Cannot write JSON record to the s-record file: Data.sx.\n", 1},
      {"a block map on a hard link of the S-record file",
       Split(ARGS_301 + " --map-file Hard.sx"),
       "Cannot write block map to the s-record file: Hard.sx.\n",
       1,
       {},
       MakeHardLink},
      {"a JSON file on the -o file: refused before -o is created",
       Split(ARGS_301 + " -o out.txt --json-file ./out.txt"),
       "Cannot write JSON record to the same file as output: ./out.txt.\n", 1},
      {"a block map on the JSON file",
       Split(ARGS_301 + " --json-file r.json --map-file sub/../r.json"),
       "Cannot write block map to the same file as JSON record: sub/../r.json.\n", 1},
      {"the -o refusal comes first", Split(ARGS_301 + " --json-file Data.sx -o Data.sx"),
       SameFile("Data.sx"), 1},
      {"without -s the outputs are still compared with each other",
       Split(args + "--json-file x --map-file x -o y"),
       "Cannot write block map to the same file as JSON record: x.\n", 1},
  });
}

#if !defined(_WIN32)
// Needs /dev/null and /dev/full, a file that cannot be written, reached through links. A
// device is written directly, with no temporary file beside it.
TEST(CommandLineGolden, NewOutputFilesOnDevices) {
  // The snapshot compares the links themselves, so a run that replaced the link by a file of its
  // own would fail. Three outputs on one device are allowed, since none of them overwrites another
  // there. For a regular file written before a device fails, the usual rule holds and r.json must
  // be gone.
  const std::string report = BaseReport("0x280000", true);
  RunGoldenRows({
      {"a JSON file on /dev/null",
       Split(ZERO_AT_280000 + " --json-file null"),
       report,
       0,
       {},
       LinkDevices},
      {"every new output on /dev/null: a device never clashes",
       Split(ZERO_AT_280000 + " --json-file null --map-file null --c-file null"),
       report,
       0,
       {},
       LinkDevices},
      {"a JSON file that cannot be written",
       Split(ZERO_AT_280000 + " --json-file full"),
       report + "Cannot write JSON record: full.\n",
       1,
       {},
       LinkDevices},
      {"and when the block map cannot be written",
       Split(ZERO_AT_280000 + " --json-file r.json --map-file full"),
       report + "Cannot write block map: full.\n",
       1,
       {},
       LinkDevices},
  });
}

// Needs /dev/full. A run whose report cannot reach standard output ends with status 1 and
// leaves no new file.
TEST(CommandLineGolden, NewOutputFilesAreTakenBackWhenStandardOutputFails) {
  // The two passes differ only in where standard output goes. The one into /dev/null proves that
  // the same arguments do write both files, so their absence after /dev/full means they were taken
  // back.
  for (const char* stdoutPath : {"/dev/full", "/dev/null"}) {
    SCOPED_TRACE(stdoutPath);
    TempDir dir;
    dir.Write("Zero.sx", ZERO_SX);
    const sProcessResult result = RunTolvane(
        Split(ZERO_AT_280000 + " --json-file r.json --map-file map.txt"), dir.path(), stdoutPath);
    const bool succeeded = std::string(stdoutPath) == "/dev/null";
    EXPECT_EQ(result.exitStatus, succeeded ? 0 : 1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(dir.Exists("r.json"), succeeded);
    EXPECT_EQ(dir.Exists("map.txt"), succeeded);
    // Counts the entries in the directory: Zero.sx with r.json and map.txt after success, Zero.sx
    // alone after failure. A temporary file would raise the count even if both final names were
    // absent.
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) entries += entry.exists() ? 1 : 0;
    EXPECT_EQ(entries, succeeded ? 3u : 1u);
  }
}

// Needs symlinks. The new file goes where a link points, and the link stays.
TEST(CommandLineGolden, NewOutputFilesWriteThroughLinks) {
  // A file moved onto the name link.txt would replace the link and leave target.txt with its old
  // text. The checks ask for both: the link still exists, and the file it points to holds the new
  // map.
  TempDir dir;
  dir.Write("Zero.sx", ZERO_SX);
  dir.Write("target.txt", "old");
  fs::create_symlink("target.txt", dir.File("link.txt"));
  const sProcessResult result =
      RunTolvane(Split(ZERO_AT_280000 + " --map-file link.txt"), dir.path());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(fs::is_symlink(dir.File("link.txt")));
  EXPECT_EQ(dir.Read("target.txt"), ZERO_MAP);
}
#endif

namespace {

// Belongs to the exact bytes of DATA_SX and appears in the comment of each generated C file made
// from it. Changing that constant means working out a new digest here; the same holds for ZERO_SX
// and the digest below.
const std::string DATA_SX_SHA256 =
    "140d2242f82d1f62fa2929cbb5da6b766e1ad4f9c87890f327dd68f614002b72";
const std::string ZERO_SX_SHA256 =
    "670589e860a8dd1b7182a2605bec47864144aba4224ff247afb066c3c5cb3230";

// The record types of a C file, each behind its macro, which it then defines.
struct sCRecordType {
  // The type name as it appears in the generated C code and in its comment. It is also the name in
  // the extern declaration and in the definition of the array, so the three cannot drift apart in
  // an expected text.
  std::string name;
  // The macro that a firmware defines if it has the type already. The comment of the C file names
  // it, and the text field tests and defines it; the two have to agree.
  std::string guard;
  std::string members;  // in words, for the comment
  // Ends with a line end but no empty line, because Declarations starts with one.
  std::string text;     // from #ifndef to #endif
};

// The record of C Flash and D Flash, four data words and an ECC word, in the order in which
// Initializer lists them. Members and initializer have to match in number and order, since the C
// file initialises by position.
const sCRecordType WIDE_SMISR = {"sMISR", "TOLVANE_HAVE_SMISR", "five",
                                 "#ifndef TOLVANE_HAVE_SMISR\n"
                                 "#define TOLVANE_HAVE_SMISR\n"
                                 "typedef struct {\n"
                                 "  uint32_t word0; /* data word 0 */\n"
                                 "  uint32_t word1; /* data word 1 */\n"
                                 "  uint32_t word2; /* data word 2 */\n"
                                 "  uint32_t word3; /* data word 3 */\n"
                                 "  uint32_t word4; /* ECC word */\n"
                                 "} sMISR;\n"
                                 "#endif\n"};
// The record of Optimized D Flash. It has a type name and a macro of its own, so that it can stand
// in one source together with the wide record, as in the header of a checks file with both kinds
// of check.
const sCRecordType NARROW_SMISR = {"sMISR_DFO", "TOLVANE_HAVE_SMISR_DFO", "two",
                                   "#ifndef TOLVANE_HAVE_SMISR_DFO\n"
                                   "#define TOLVANE_HAVE_SMISR_DFO\n"
                                   "typedef struct {\n"
                                   "  uint32_t word0; /* data word */\n"
                                   "  uint32_t word1; /* ECC word */\n"
                                   "} sMISR_DFO;\n"
                                   "#endif\n"};

// The comment on the placement macros of a C file and a header.
const std::string PLACEMENT_COMMENT =
    " *\n"
    " * TOLVANE_MISR_QUALIFIERS (before the type) and TOLVANE_MISR_ATTRIBUTES (after the name)\n"
    " * are empty unless defined: -DTOLVANE_MISR_QUALIFIERS=const and a section attribute place\n"
    " * the arrays in flash. Define them alike wherever the C file and its header are compiled.\n";

// The placement macros and the extern declarations of the arrays, of type type, named symbols.
std::string Declarations(const sCRecordType& type, const std::vector<std::string>& symbols) {
  // Starts with an empty line to stand apart from the record type. The macros get an empty default
  // only when they are not defined yet, and the extern "C" block is seen by C++ compilers only,
  // which gives the arrays the same linkage from either language.
  std::string text =
      "\n"
      "#ifndef TOLVANE_MISR_QUALIFIERS\n"
      "#define TOLVANE_MISR_QUALIFIERS\n"
      "#endif\n"
      "#ifndef TOLVANE_MISR_ATTRIBUTES\n"
      "#define TOLVANE_MISR_ATTRIBUTES\n"
      "#endif\n"
      "\n"
      "#ifdef __cplusplus\n"
      "extern \"C\" {\n"
      "#endif\n";
  for (const std::string& symbol : symbols) {
    // Each array is declared with one element, which is also what its definition initialises. The
    // qualifiers stand before the type and the attributes behind the name, exactly as in the
    // definition that CFile adds.
    text += "extern TOLVANE_MISR_QUALIFIERS " + type.name + " " + symbol +
            "[1] TOLVANE_MISR_ATTRIBUTES;\n";
  }
  return text +
         "#ifdef __cplusplus\n"
         "}\n"
         "#endif\n";
}

// A --c-file file around its settings lines, its S-record file lines, its record type and its
// initializer line.
std::string CFile(const std::string& settings, const std::string& source, const sCRecordType& type,
                  const std::string& initializer) {
  // Puts the expected file together from its varying parts; the fixed text between them is part of
  // what is checked. Settings and source must consist of complete lines that begin with " *",
  // because they are placed inside the C comment. The equals sign follows the attribute macro
  // without a blank, as in the tool's output.
  return "/* exp_MISR: the signatures that the flash array integrity check gives for this "
         "content.\n"
         " * Generated by tolvane 0.2.6; run tolvane again instead of editing this file.\n"
         " *\n"
         " * Settings:\n" +
         settings + source +
         " *\n"
         " * The record type " +
         type.name + " follows unless " + type.guard +
         " is defined: a firmware\n"
         " * that declares its own " +
         type.name + " (" + type.members +
         " uint32_t members) defines the macro before it\n"
         " * compiles or includes this file. Where this file declares the type it defines the\n"
         " * macro, so that the C files of several runs can be included in one source.\n" +
         PLACEMENT_COMMENT +
         " */\n"
         "\n"
         "#include <stdint.h>\n"
         "\n" +
         type.text + Declarations(type, {"exp_MISR"}) + "\nTOLVANE_MISR_QUALIFIERS " + type.name +
         " exp_MISR[] TOLVANE_MISR_ATTRIBUTES= {\n" + initializer + "};\n";
}

// Shows each mask twice, as typed and as used: -lo 3 was given, and none of it was selected. The
// line for the base address likewise carries the given value and the address at which the array is
// mapped.
const std::string SETTINGS_301_COMMENT =
    " *   Flash type: C Flash\n"
    " *   MCR value: 0x301\n"
    " *   Base address: 0x0 (array mapped at 0x0)\n"
    " *   Interleaved: False\n"
    " *   Bank index: 0\n"
    " *   ECC algorithm: Hamming code\n"
    " *   Address sequence: Proprietary sequence\n"
    " *   Blocks as given: Low - 0x3, Mid - 0x0, High - 0x0\n"
    " *   Blocks selected: Low - 0x0, Mid - 0x0, High - 0x0\n";
const std::string DATA_SX_COMMENT =
    " * S-record file: \"Data.sx\"\n"
    " *   SHA-256: " +
    DATA_SX_SHA256 + "\n";
// The complete C file of the ARGS_301 run. Several rows expect it under different names and next
// to different other outputs, because nothing in the text depends on the path of the C file.
const std::string C_FILE_301 =
    CFile(SETTINGS_301_COMMENT, DATA_SX_COMMENT, WIDE_SMISR, ZERO_WORDS_5);

// Expected after the report, since the C file is opened only when the calculation is done and
// printed.
std::string CannotOpenCFile(const std::string& path) {
  return "Cannot open file for writing C file: " + path + ".\n";
}

}  // namespace

// The rows check three things: the content for both record types, the same treatment as other new
// outputs for clashes and failed opens, and the place of its checks in the order of validation.
// The run whose C file is the S-record file but which lacks -ba shows the last, as the base
// address is reported.
TEST(CommandLineGolden, CFile) {
  // D Flash at 0x180000, mapped at 0x280000 where Zero.sx puts its all-zero line: the masks
  // keep the 4 low and the 2 mid blocks of MCR 0x260, 4096 + 16384 lines in ascending order.
  const std::string everySetting =
      "-t df -m 0x260 -ba 0x180000 -i true -bi 1 -lo 3F -mi 7 -ea hs -as 1 -s Zero.sx";
  // 4 low blocks of 1024 lines and 2 mid blocks of 8192 make 20480 lines. The zero line is the
  // first of them, so the data registers take one zero step and 20479 erased ones, and the ECC
  // register takes 20480 equal words.
  const std::string everySettingWords =
      Initializer({Fold(Step(0, 0), ERASED_WORD, 20479), Fold(Step(0, 0), ERASED_WORD, 20479),
                   Fold(Step(0, 0), ERASED_WORD, 20479), Fold(Step(0, 0), ERASED_WORD, 20479),
                   Fold(0, ERASED_ECC_WORD, 20480)});
  const std::string everySettingReport = Report(
      "  Flash type: D Flash\n"
      "  Base addr: 0x180000\n"
      "  MCR value: 0x260\n"
      "  Interleaved: True\n"
      "  Bank index: 1\n"
      "  ECC algorithm: Hsiao\n"
      "  Address sequence: Sequential\n"
      "  Blocks selected: Low - 0xf, Mid - 0x3, High - 0x0\n"
      "  SRecord file: Zero.sx\n"
      "  Out file: Not present\n\n",
      everySettingWords);
  // Here the given and used values really differ: 0x180000 against 0x280000 for the base, 0x3f
  // against 0xf and 0x7 against 0x3 for the masks. A file that printed one of them twice would
  // pass the simpler rows but not this one.
  const std::string everySettingCFile = CFile(
      " *   Flash type: D Flash\n"
      " *   MCR value: 0x260\n"
      " *   Base address: 0x180000 (array mapped at 0x280000)\n"
      " *   Interleaved: True\n"
      " *   Bank index: 1\n"
      " *   ECC algorithm: Hsiao\n"
      " *   Address sequence: Sequential\n"
      " *   Blocks as given: Low - 0x3f, Mid - 0x7, High - 0x0\n"
      " *   Blocks selected: Low - 0xf, Mid - 0x3, High - 0x0\n",
      " * S-record file: \"Zero.sx\"\n"
      " *   SHA-256: " +
          ZERO_SX_SHA256 + "\n",
      WIDE_SMISR, everySettingWords);

  const std::string dfoReport = Report(
      "  Flash type: Optimized D Flash\n"
      "  Base addr: 0x0\n"
      "  MCR value: 0x301\n"
      "  Interleaved: False\n"
      "  Bank index: 0\n"
      "  ECC algorithm: Hamming code\n"
      "  Address sequence: Sequential\n"
      "  Blocks selected: Low - 0x0, Mid - 0x0, High - 0x0\n"
      "  SRecord file: Data.sx\n"
      "  Out file: Not present\n\n",
      "{0x00000000, 0x00000000}\n");
  // The same call of CFile with the narrow record; type name, macro, the word for the number of
  // members and the initializer all change together.
  const std::string dfoCFile = CFile(
      " *   Flash type: Optimized D Flash\n"
      " *   MCR value: 0x301\n"
      " *   Base address: 0x0 (array mapped at 0x0)\n"
      " *   Interleaved: False\n"
      " *   Bank index: 0\n"
      " *   ECC algorithm: Hamming code\n"
      " *   Address sequence: Sequential\n"
      " *   Blocks as given: Low - 0x3, Mid - 0x0, High - 0x0\n"
      " *   Blocks selected: Low - 0x0, Mid - 0x0, High - 0x0\n",
      DATA_SX_COMMENT, NARROW_SMISR, "{0x00000000, 0x00000000}\n");

  // Rows that expect an error list no written file, so they also show that a JSON record or report
  // file made earlier in the same run was removed. The row with 8192 characters in out.c needs the
  // old content to be longer than the new one, to find a file that was not cut.
  RunGoldenRows({
      {"C Flash: the report as without --c-file, the C file beside it",
       Split(ARGS_301 + " --c-file out.c"),
       REPORT_301,
       0,
       {{"out.c", C_FILE_301}}},
      {"every setting in the comment, the masks as given and as used",
       Split(everySetting + " --c-file sub/signatures.c"),
       everySettingReport,
       0,
       {{"sub/signatures.c", everySettingCFile}}},
      {"Optimized D Flash: a record of two words",
       Split("-t dfo -m 0x301 -ba 0 -lo 3 -ea hm -as 1 -s Data.sx --c-file out.c"),
       dfoReport,
       0,
       {{"out.c", dfoCFile}}},
      {"with -o as well",
       Split(ARGS_301 + " -o out.txt --c-file out.c"),
       REPORT_301_WITH_OUT,
       0,
       {{"out.txt", REPORT_301_WITH_OUT}, {"out.c", C_FILE_301}}},
      {"the last --c-file wins",
       Split(ARGS_301 + " --c-file first.c --c-file last.c"),
       REPORT_301,
       0,
       {{"last.c", C_FILE_301}}},
      {"an existing file is replaced",
       Split(ARGS_301 + " --c-file out.c"),
       REPORT_301,
       0,
       {{"out.c", C_FILE_301}},
       [](const TempDir& dir) { dir.Write("out.c", std::string(8192, 'x')); }},
      {"a C file in a missing directory: the report, then the error",
       Split(ARGS_301 + " --c-file nodir/out.c"), REPORT_301 + CannotOpenCFile("nodir/out.c"), 1},
      {"a directory as C file", Split(ARGS_301 + " --c-file sub"),
       REPORT_301 + CannotOpenCFile("sub"), 1},
      {"the S-record file as C file", Split(ARGS_301 + " --c-file ./Data.sx"),
       "Cannot write C file to the s-record file: ./Data.sx.\n", 1},
      {"the -o file as C file: refused before either is created",
       Split(ARGS_301 + " -o out.txt --c-file sub/../out.txt"),
       "Cannot write C file to the same file as output: sub/../out.txt.\n", 1},
      {"the JSON file as C file", Split(ARGS_301 + " --json-file r.json --c-file ./r.json"),
       "Cannot write C file to the same file as JSON record: ./r.json.\n", 1},
      {"a complete JSON record is taken back when the C file cannot be opened",
       Split(ARGS_301 + " --json-file r.json --c-file nodir/out.c"),
       REPORT_301 + CannotOpenCFile("nodir/out.c"), 1},
      {"a run that fails leaves no C file", Split(SETTINGS_301 + " -s missing.sx --c-file out.c"),
       MISSING_SX_OPEN, 1},
      {"a run without data where it is required leaves no C file",
       Split(ARGS_301 + " --require-data true --c-file out.c"), NoDataIn("Data.sx"), 1},
      {"the settings of the twelve are checked before the C file is looked at",
       Split("-t cf -m 301 -lo 3 -ea hm -as 0 -s Data.sx --c-file Data.sx"),
       Hinted("Missing base address."), 1},
      {"--c-file without its value", Split(ARGS_301 + " --c-file"), WRONG_COUNT, 1},
  });
}

namespace {

// The header of a single run that names its array boot_MISR, byte for byte.
const std::string BOOT_HEADER =
    "/* boot_MISR: the declaration of the array that the C file of this run defines.\n"
    " * Generated by tolvane 0.2.6; run tolvane again instead of editing this file.\n"
    " *\n"
    " * The record type follows as in the C file, behind the same macro.\n"
    " *\n"
    " * TOLVANE_MISR_QUALIFIERS (before the type) and TOLVANE_MISR_ATTRIBUTES (after the name)\n"
    " * are empty unless defined: -DTOLVANE_MISR_QUALIFIERS=const and a section attribute place\n"
    " * the arrays in flash. Define them alike wherever the C file and its header are compiled.\n"
    " */\n"
    "\n"
    "#ifndef TOLVANE_H_boot_MISR\n"
    "#define TOLVANE_H_boot_MISR\n"
    "\n"
    "#include <stdint.h>\n"
    "\n"
    "#ifndef TOLVANE_HAVE_SMISR\n"
    "#define TOLVANE_HAVE_SMISR\n"
    "typedef struct {\n"
    "  uint32_t word0; /* data word 0 */\n"
    "  uint32_t word1; /* data word 1 */\n"
    "  uint32_t word2; /* data word 2 */\n"
    "  uint32_t word3; /* data word 3 */\n"
    "  uint32_t word4; /* ECC word */\n"
    "} sMISR;\n"
    "#endif\n"
    "\n"
    "#ifndef TOLVANE_MISR_QUALIFIERS\n"
    "#define TOLVANE_MISR_QUALIFIERS\n"
    "#endif\n"
    "#ifndef TOLVANE_MISR_ATTRIBUTES\n"
    "#define TOLVANE_MISR_ATTRIBUTES\n"
    "#endif\n"
    "\n"
    "#ifdef __cplusplus\n"
    "extern \"C\" {\n"
    "#endif\n"
    "extern TOLVANE_MISR_QUALIFIERS sMISR boot_MISR[1] TOLVANE_MISR_ATTRIBUTES;\n"
    "#ifdef __cplusplus\n"
    "}\n"
    "#endif\n"
    "\n"
    "#endif\n";

// The header of a checks file of a C Flash check b0 and an Optimized D Flash check d0.
const std::string CHECKS_HEADER =
    "/* The declarations of the arrays that the C file of this run defines, one a check.\n"
    " * Generated by tolvane 0.2.6; run tolvane again instead of editing this file.\n"
    " *\n"
    " * The record types follow as in the C file, behind the same macros.\n"
    " *\n"
    " * TOLVANE_MISR_QUALIFIERS (before the type) and TOLVANE_MISR_ATTRIBUTES (after the name)\n"
    " * are empty unless defined: -DTOLVANE_MISR_QUALIFIERS=const and a section attribute place\n"
    " * the arrays in flash. Define them alike wherever the C file and its header are compiled.\n"
    " */\n"
    "\n"
    "#ifndef TOLVANE_H_b0\n"
    "#define TOLVANE_H_b0\n"
    "\n"
    "#include <stdint.h>\n"
    "\n"
    "#ifndef TOLVANE_HAVE_SMISR\n"
    "#define TOLVANE_HAVE_SMISR\n"
    "typedef struct {\n"
    "  uint32_t word0; /* data word 0 */\n"
    "  uint32_t word1; /* data word 1 */\n"
    "  uint32_t word2; /* data word 2 */\n"
    "  uint32_t word3; /* data word 3 */\n"
    "  uint32_t word4; /* ECC word */\n"
    "} sMISR;\n"
    "#endif\n"
    "\n"
    "#ifndef TOLVANE_HAVE_SMISR_DFO\n"
    "#define TOLVANE_HAVE_SMISR_DFO\n"
    "typedef struct {\n"
    "  uint32_t word0; /* data word */\n"
    "  uint32_t word1; /* ECC word */\n"
    "} sMISR_DFO;\n"
    "#endif\n"
    "\n"
    "#ifndef TOLVANE_MISR_QUALIFIERS\n"
    "#define TOLVANE_MISR_QUALIFIERS\n"
    "#endif\n"
    "#ifndef TOLVANE_MISR_ATTRIBUTES\n"
    "#define TOLVANE_MISR_ATTRIBUTES\n"
    "#endif\n"
    "\n"
    "#ifdef __cplusplus\n"
    "extern \"C\" {\n"
    "#endif\n"
    "extern TOLVANE_MISR_QUALIFIERS sMISR b0[1] TOLVANE_MISR_ATTRIBUTES;\n"
    "extern TOLVANE_MISR_QUALIFIERS sMISR_DFO d0[1] TOLVANE_MISR_ATTRIBUTES;\n"
    "#ifdef __cplusplus\n"
    "}\n"
    "#endif\n"
    "\n"
    "#endif\n";

// One check a line: first its name, which becomes the name of its array, then its options. One
// wide and one narrow record are needed so that the header has to declare both types.
const std::string HEADER_CHECKS =
    "b0 -t cf -m 0x260 -ba 0x40000 -lo 1 -ea hs -as 1\n"
    "d0 -t dfo -m 0x660 -ba 0x800000 -lo f -ea 327 -as 1\n";

void WriteHeaderChecks(const TempDir& dir) {
  dir.Write("checks.txt", HEADER_CHECKS);
}

// The header of a checks file of the C Flash check alone: only its record type.
std::string WideChecksHeader() {
  // Cuts the narrow type and its array out of the full header, so the two expected texts cannot
  // drift apart. It relies on the wording of CHECKS_HEADER: if one of the searched lines changes
  // there, the search here has to change with it.
  std::string text = CHECKS_HEADER;
  const std::size_t type = text.find("#ifndef TOLVANE_HAVE_SMISR_DFO\n");
  // The 8 characters are "#endif" with its line end, 7, and the empty line behind it, 1. Leaving
  // the empty line would give two in a row where the real header has one.
  text.erase(type, text.find("#endif\n", type) + 8 - type);  // and the blank line after it
  // Searched only after the first cut, because that erase moved everything behind it and a
  // position taken earlier would be wrong.
  const std::size_t declaration = text.find("extern TOLVANE_MISR_QUALIFIERS sMISR_DFO d0");
  text.erase(declaration, text.find('\n', declaration) + 1 - declaration);
  return text;
}

// An earlier header, which a failed run must leave as it was.
void WriteEarlierHeader(const TempDir& dir) {
  // The content only has to differ from a real header, so that the snapshot tells an untouched
  // file from a rewritten one.
  dir.Write("out.h", "/* earlier */\n");
}

}  // namespace

TEST(CommandLineGolden, HFile) {
  // The header follows the rules of the C file: replaced on success, left alone on failure,
  // compared with each other path of the run. --c-symbol works without --c-file, as the first row
  // shows. The row with nodir/out.c has the header finished when the C file fails, and the earlier
  // out.h must still be there.
  RunGoldenRows({
      {"a single run: the report as without --h-file, the header beside it, --c-symbol "
       "honoured without --c-file",
       Split(ARGS_301 + " --c-symbol boot_MISR --h-file out.h"),
       REPORT_301,
       0,
       {{"out.h", BOOT_HEADER}}},
      {"a checks file: both record types and an array a check; an earlier header replaced",
       Split("--checks-file checks.txt -s Data.sx --quiet true --h-file out.h"),
       "",
       0,
       {{"out.h", CHECKS_HEADER}},
       [](const TempDir& dir) {
         // The checks file is an input of the run, while the earlier header is there to be
         // replaced; the row lists out.h as written with its new content.
         WriteHeaderChecks(dir);
         WriteEarlierHeader(dir);
       }},
      {"a checks file of C Flash checks only: their record type only",
       Split("--checks-file checks.txt -s Data.sx --quiet true --h-file out.h"),
       "",
       0,
       {{"out.h", WideChecksHeader()}},
       [](const TempDir& dir) {
         // Keeps the text up to and including the first line end, which is the C Flash check
         // alone. The header must then leave out the narrow type.
         dir.Write("checks.txt", HEADER_CHECKS.substr(0, HEADER_CHECKS.find('\n') + 1));
       }},
      {"the C file as header: refused before either is created",
       Split(ARGS_301 + " --c-file out.c --h-file ./out.c"),
       "Cannot write C header to the same file as C file: ./out.c.\n", 1},
      {"the S-record file as header", Split(ARGS_301 + " --h-file sub/../Data.sx"),
       "Cannot write C header to the s-record file: sub/../Data.sx.\n", 1},
      {"the checks file as header",
       Split("--checks-file checks.txt -s Data.sx --h-file ./checks.txt"),
       "Cannot write C header to the checks file: ./checks.txt.\n",
       1,
       {},
       WriteHeaderChecks},
      {"the header as patched file",
       Split(ARGS_301 + " --h-file p.s19 --insert-address 0x7F000 --patched-srecord-file ./p.s19"),
       "Cannot write patched s-record to the same file as C header: ./p.s19.\n", 1},
      {"a header in a missing directory: the report, then the error",
       Split(ARGS_301 + " --h-file nodir/out.h"),
       REPORT_301 + "Cannot open file for writing C header: nodir/out.h.\n", 1},
      {"a run that fails leaves an earlier header as it was",
       Split(SETTINGS_301 + " -s missing.sx --h-file out.h"),
       MISSING_SX_OPEN,
       1,
       {},
       WriteEarlierHeader},
      {"and so does one whose C file cannot be opened after the header is written",
       Split(ARGS_301 + " --c-file nodir/out.c --h-file out.h"),
       REPORT_301 + CannotOpenCFile("nodir/out.c"),
       1,
       {},
       WriteEarlierHeader},
      {"--h-file without its value", Split(ARGS_301 + " --h-file"), WRONG_COUNT, 1},
  });
}

#if !defined(_WIN32)
// Needs /dev/full, a file that cannot be written, reached through a link.
TEST(CommandLineGolden, CFileThatCannotBeWritten) {
  // In the second row the block map is already complete when the C file fails. The empty list of
  // written files demands that it is removed again, while the link to the device stays.
  RunGoldenRows({
      {"a C file that cannot be written",
       Split(ARGS_301 + " --c-file full"),
       REPORT_301 + "Cannot write C file: full.\n",
       1,
       {},
       LinkDevices},
      {"and the block map written before it is taken back",
       Split(ARGS_301 + " --map-file map.txt --c-file full"),
       REPORT_301 + "Cannot write C file: full.\n",
       1,
       {},
       LinkDevices},
  });
}
#endif

namespace {

using patch_check::Bytes;
using patch_check::Join;
using patch_check::Part;
using patch_check::Rec;

Bytes Zeros(std::size_t count) {
  // Parentheses choose the constructor with a count and a value; braces would be read as a list of
  // two bytes.
  return Bytes(count, 0);
}

// The words of a report as the bytes of the slot, most significant byte first.
Bytes SlotBytes(const std::vector<std::uint32_t>& words) {
  // Five words give 20 bytes and two give 8. The shifts run 24, 16, 8, 0, so 0xB02E9702 becomes B0
  // 2E 97 02. The shift binds tighter than the &, so each byte is masked after shifting.
  Bytes bytes;
  for (std::uint32_t word : words) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(word >> shift & 0xFF);
  }
  return bytes;
}

// C Flash over the erased 16 KB block at offset 0 (1024 lines): every data record of the
// inputs lies from 0x4000 on, outside it. Optimized D Flash over the same block (4096 lines)
// gives the published words of an erased block.
const std::string PATCH_CF = "-t cf -m 0x260 -ba 0 -lo 1 -ea hm -as 1 ";
// Differs from PATCH_CF in flash type and ECC algorithm only, so the selected block is the same
// and the slot addresses of the rows are free under both. The blank at the end is needed, as
// callers append "-s" directly.
const std::string PATCH_DFO = "-t dfo -m 0x260 -ba 0 -lo 1 -ea 327 -as 1 ";
// Rebuilt from this test's own register and not read from a report, so a patched file is checked
// against words that the tool did not supply.
const std::vector<std::uint32_t> CF_WORDS = {Fold(0, ERASED_WORD, 1024), Fold(0, ERASED_WORD, 1024),
                                             Fold(0, ERASED_WORD, 1024), Fold(0, ERASED_WORD, 1024),
                                             Fold(0, ERASED_ECC_WORD, 1024)};
// Fixed constants for the erased 16 KB block of PATCH_DFO. They do not follow from Fold here, so
// they have to be replaced by hand if the settings ever select something else.
const std::vector<std::uint32_t> DFO_WORDS = {0xB02E9702, 0x70D27DD2};
const Bytes CF_SLOT = SlotBytes(CF_WORDS);
const Bytes DFO_SLOT = SlotBytes(DFO_WORDS);

const std::string HEADER_SX = "S00600004844521B\n";
// A termination record with start address 0. New data records have to be placed before it, which
// the rows check by where it stands in the expected file.
const std::string S9 = Rec("S9", 0, {});

std::string PatchReport(const std::string& flashType, const std::string& ecc,
                        const std::string& sRecordFile, const std::string& outFile = "") {
  // The words are chosen by the flash type text: "C Flash" gets the five, and any other text gets
  // the two. The base, the MCR value and the selection are fixed, so this fits runs with PATCH_CF
  // and PATCH_DFO only. An empty outFile stands for a run without -o and its second empty line.
  return Report("  Flash type: " + flashType +
                    "\n"
                    "  Base addr: 0x0\n"
                    "  MCR value: 0x260\n"
                    "  Interleaved: False\n"
                    "  Bank index: 0\n"
                    "  ECC algorithm: " +
                    ecc +
                    "\n"
                    "  Address sequence: Sequential\n"
                    "  Blocks selected: Low - 0x1, Mid - 0x0, High - 0x0\n"
                    "  SRecord file: " +
                    sRecordFile +
                    "\n  Out file: " + (outFile.empty() ? "Not present\n\n" : outFile + "\n"),
                Initializer(flashType == "C Flash" ? CF_WORDS : DFO_WORDS));
}

std::string CfReport(const std::string& sRecordFile) {
  return PatchReport("C Flash", "Hamming code", sRecordFile);
}

// The inputs of the patch rows, each with the records that the slot meets.
const std::map<std::string, std::string> PATCH_INPUTS = {
    {"One.sx", HEADER_SX + Rec("S1", 0x4000, Zeros(32)) + "\n" + S9 + "\n"},
    {"Two.sx", HEADER_SX + Rec("S1", 0x4000, Zeros(16)) + "\n" + Rec("S1", 0x4010, Zeros(16)) +
                   "\n" + S9 + "\n"},
    {"Part.sx", HEADER_SX + Rec("S1", 0x4000, Zeros(16)) + "\n" + S9 + "\n"},
    {"Count.sx",
     Rec("S2", 0x4000, Zeros(16)) + "\n" + Rec("S5", 1, {}) + "\n" + Rec("S8", 0, {}) + "\n"},
    {"Crlf.sx", "S00600004844521B\r\n" + Rec("S1", 0x4000, Zeros(16)) + "\r\n" + Rec("S6", 1, {}) +
                    "\r\n" + S9 + "\r\n"},
    // Zeros where the words of the Optimized D Flash row go.
    {"Lower.sx", Rec("S1", 0x4000, Join(Bytes(12, 0xAB), Zeros(4)), true) + "\n" +
                     Rec("S9", 0, {}, true) + "\n"},
    {"Open.sx", Rec("S1", 0x4000, Zeros(4)) + "\n"},
    {"Unended.sx", Rec("S1", 0x4000, Zeros(16))},
    // The second data character of the record is no hex digit.
    {"Bad.sx", HEADER_SX + "S11340000G" + std::string(30, '0') + "AC\n" + S9 + "\n"},
};

void WritePatchInputs(const TempDir& dir) {
  // Writes the whole set for each row, whichever file it uses, so any row can name any input. All
  // of them are in the starting snapshot, which means that a run that changed its own input would
  // be noticed.
  for (const auto& [name, content] : PATCH_INPUTS) dir.Write(name, content);
}

std::vector<std::string> PatchArgs(const std::string& settings, const std::string& file,
                                   const std::string& address) {
  // Goes through Split, so file and address must be free of blanks and not empty; tests that need
  // such texts build their list themselves. The settings must end with a blank. The patched file
  // is always P.sx.
  return Split(settings + "-s " + file + " --insert-address " + address +
               " --patched-srecord-file P.sx");
}

sGoldenRow PatchRow(const std::string& name, const std::string& settings, const std::string& file,
                    const std::string& address, const std::string& patched) {
  // The settings text itself decides which report is expected, so only PATCH_CF and PATCH_DFO may
  // be passed. The patched file is listed with text false: its line ends are those of the input
  // file, on every platform.
  const bool dfo = settings == PATCH_DFO;
  return {name,
          PatchArgs(settings, file, address),
          dfo ? PatchReport("Optimized D Flash", "32+7ECC", file) : CfReport(file),
          0,
          {{"P.sx", patched, false}},
          WritePatchInputs};
}

}  // namespace

TEST(CommandLineGolden, PatchedSRecordFile) {
  const Bytes& slot = CF_SLOT;
  // The slot replaces bytes inside existing records and gets new records where none exist, at most
  // 16 bytes each. For One.sx at 0x4004 the 32-byte record becomes 4 zeros, 20 slot bytes and 8
  // zeros. For Count.sx the last 12 bytes need a new record, so the count goes from 1 to 2. New
  // records take the file's record type, letter case and line ends; a file without data records
  // gets S3.
  RunGoldenRows({
      PatchRow(
          "inside one record", PATCH_CF, "One.sx", "0x4004",
          HEADER_SX + Rec("S1", 0x4000, Join(Join(Zeros(4), slot), Zeros(8))) + "\n" + S9 + "\n"),
      PatchRow("across two records", PATCH_CF, "Two.sx", "4008",
               HEADER_SX + Rec("S1", 0x4000, Join(Zeros(8), Part(slot, 0, 8))) + "\n" +
                   Rec("S1", 0x4010, Join(Part(slot, 8, 20), Zeros(4))) + "\n" + S9 + "\n"),
      PatchRow("partly outside any record", PATCH_CF, "Part.sx", "0x400C",
               HEADER_SX + Rec("S1", 0x4000, Join(Zeros(12), Part(slot, 0, 4))) + "\n" +
                   Rec("S1", 0x4010, Part(slot, 4, 20)) + "\n" + S9 + "\n"),
      PatchRow("wholly new, in a file without data records", PATCH_CF, "Data.sx", "4000",
               DATA_SX + Rec("S3", 0x4000, Part(slot, 0, 16)) + "\n" +
                   Rec("S3", 0x4010, Part(slot, 16, 20)) + "\n"),
      PatchRow("an S5 count record and an S2 file", PATCH_CF, "Count.sx", "4008",
               Rec("S2", 0x4000, Join(Zeros(8), Part(slot, 0, 8))) + "\n" +
                   Rec("S2", 0x4010, Part(slot, 8, 20)) + "\n" + Rec("S5", 2, {}) + "\n" +
                   Rec("S8", 0, {}) + "\n"),
      PatchRow("a CRLF file with an S6 count record", PATCH_CF, "Crlf.sx", "0x4008",
               "S00600004844521B\r\n" + Rec("S1", 0x4000, Join(Zeros(8), Part(slot, 0, 8))) +
                   "\r\n" + Rec("S1", 0x4010, Part(slot, 8, 20)) + "\r\n" + Rec("S6", 2, {}) +
                   "\r\n" + S9 + "\r\n"),
      PatchRow("a lower-case file, Optimized D Flash: two words", PATCH_DFO, "Lower.sx", "400C",
               Rec("S1", 0x4000, Join(Bytes(12, 0xAB), Part(DFO_SLOT, 0, 4)), true) + "\n" +
                   Rec("S1", 0x4010, Part(DFO_SLOT, 4, 8), true) + "\n" + Rec("S9", 0, {}, true) +
                   "\n"),
      PatchRow("no termination record: new records at the end", PATCH_CF, "Open.sx", "5000",
               Rec("S1", 0x4000, Zeros(4)) + "\n" + Rec("S1", 0x5000, Part(slot, 0, 16)) + "\n" +
                   Rec("S1", 0x5010, Part(slot, 16, 20)) + "\n"),
      PatchRow("no final line end", PATCH_CF, "Unended.sx", "4010",
               Rec("S1", 0x4000, Zeros(16)) + "\n" + Rec("S1", 0x4010, Part(slot, 0, 16)) + "\n" +
                   Rec("S1", 0x4020, Part(slot, 16, 20)) + "\n"),
      {"the last --insert-address wins, with -o",
       Split(PATCH_CF + "-s One.sx --insert-address 0 --patched-srecord-file X.sx -o out.txt "
                        "--insert-address 4004 --patched-srecord-file P.sx"),
       PatchReport("C Flash", "Hamming code", "One.sx", "out.txt"),
       0,
       {{"out.txt", PatchReport("C Flash", "Hamming code", "One.sx", "out.txt")},
        {"P.sx",
         HEADER_SX + Rec("S1", 0x4000, Join(Join(Zeros(4), slot), Zeros(8))) + "\n" + S9 + "\n",
         false}},
       WritePatchInputs},
      {"an existing patched file is replaced",
       PatchArgs(PATCH_CF, "Open.sx", "5000"),
       CfReport("Open.sx"),
       0,
       {{"P.sx",
         Rec("S1", 0x4000, Zeros(4)) + "\n" + Rec("S1", 0x5000, Part(slot, 0, 16)) + "\n" +
             Rec("S1", 0x5010, Part(slot, 16, 20)) + "\n",
         false}},
       [](const TempDir& dir) {
         // An old P.sx is written beside the inputs, so the run has to replace a file and not only
         // create one.
         WritePatchInputs(dir);
         dir.Write("P.sx", "old");
       }},
  });
}

// The slot against the run's mapping and selected blocks, and the two options as a pair.
TEST(CommandLineGolden, PatchedSRecordRefusals) {
  // The two options only make sense together. With either one alone the run ends before any file
  // is opened, so a row with -o expects no out.txt.
  const std::string missingFile = Hinted("Missing patched SRecord file argument.");
  const std::string missingAddress = Hinted("Missing insert address argument.");
  // The whole slot has to fit below 2^32. From 0xFFFFFFED the last of 20 bytes would be
  // 0x100000000, one too far; from 0xFFFFFFEC it is 0xFFFFFFFF and is accepted. For the 8 bytes of
  // Optimized D Flash the limit moves to 0xFFFFFFF8.
  const std::string pastEnd =
      Hinted("Invalid input of insert address: the signatures would run past 0xFFFFFFFF.");
  // Writing the words into a block that they were computed from would change the very signature
  // they hold. The check looks at each byte of the slot: from 0x3FED only the last one, 0x4000, is
  // inside the selected block, and that is enough.
  const std::string covers =
      Hinted("Invalid input of insert address: the signatures would cover themselves.");
  // In an interleaved flash the same block mask applies to both banks, so a slot that is harmless
  // for the bank of this run may still lie in a selected block of the other one.
  const std::string otherBank = Hinted(
      "Invalid input of insert address: the signatures would lie in a selected block of the "
      "other bank.");
  // Selects the second low block, [0x4000, 0x8000), so that a slot can be tried across its lower
  // and its upper edge. With PATCH_CF the block starts at 0 and has no address below it.
  const std::string cfLow2 = "-t cf -m 0x260 -ba 0 -lo 2 -ea hm -as 1 ";
  const std::string window = "-t cf -m 0x470 -ba 0x180000 -hi 1 -ea hm -as 1 ";
  // Bank and address are left to the rows. Up to 0x80000 a whole address range belongs to one
  // bank; from there on the 16-byte lines alternate. So 0x80010 to 0x8001F are a line of bank 1
  // and 0x80020 to 0x80023 a line of bank 0, and one slot can touch both.
  const std::string interleaved = "-t cf -m 0x570 -i 1 -ba 0 -mi 1 -ea hm -as 1 ";
  const Bytes& slot = CF_SLOT;
  // The row with a successful interleaved run selects one mid block of 8192 lines and not the 1024
  // of PATCH_CF. Its signature differs, so CF_SLOT cannot be expected in that patched file.
  const std::uint32_t data8192 = Fold(0, ERASED_WORD, 8192);
  const Bytes slot8192 =
      SlotBytes({data8192, data8192, data8192, data8192, Fold(0, ERASED_ECC_WORD, 8192)});
  RunGoldenRows({
      {"--insert-address alone", Split(PATCH_CF + "-s One.sx --insert-address 4004"), missingFile,
       1},
      {"--patched-srecord-file alone: nothing is opened",
       Split(PATCH_CF + "-s One.sx --patched-srecord-file P.sx -o out.txt"), missingAddress, 1},
      {"an invalid flash type is reported first", Split("-t bogus --insert-address 4004"),
       Hinted("Invalid input of Flash type."), 1},
      {"a block layout that does not fit is reported before any file is opened",
       Split("-t cf -m 0x610 -ba 0 -lo 1 -ea hm -as 1 -s missing.sx -o out.txt "
             "--insert-address 0 --patched-srecord-file P.sx"),
       LAYOUT_MISFIT, 1},
      {"an invalid --require-data is reported first",
       Split(PATCH_CF + "--require-data maybe --insert-address 4004"),
       Hinted("Invalid input of Require data flag."), 1},
      {"20 bytes from 0xFFFFFFED run past 0xFFFFFFFF", PatchArgs(PATCH_CF, "Data.sx", "0xFFFFFFED"),
       pastEnd, 1},
      {"20 bytes from 0xFFFFFFEC end at 0xFFFFFFFF, outside the array",
       PatchArgs(PATCH_CF, "Data.sx", "0xFFFFFFEC"),
       CfReport("Data.sx"),
       0,
       {{"P.sx",
         DATA_SX + Rec("S3", 0xFFFFFFEC, Part(slot, 0, 16)) + "\n" +
             Rec("S3", 0xFFFFFFFC, Part(slot, 16, 20)) + "\n",
         false}}},
      {"8 bytes of Optimized D Flash from 0xFFFFFFF9 run past 0xFFFFFFFF",
       PatchArgs(PATCH_DFO, "Data.sx", "FFFFFFF9"), pastEnd, 1},
      {"8 bytes of Optimized D Flash from 0xFFFFFFF8",
       PatchArgs(PATCH_DFO, "Data.sx", "FFFFFFF8"),
       PatchReport("Optimized D Flash", "32+7ECC", "Data.sx"),
       0,
       {{"P.sx", DATA_SX + Rec("S3", 0xFFFFFFF8, DFO_SLOT) + "\n", false}}},
      {"the last byte in the selected block [0x4000, 0x8000)", PatchArgs(cfLow2, "Data.sx", "3FED"),
       covers, 1},
      {"the first byte in the selected block", PatchArgs(cfLow2, "Data.sx", "7FFF"), covers, 1},
      {"the slot in the selected block, -o not created",
       Split(PATCH_CF + "-s One.sx --insert-address 0 --patched-srecord-file P.sx -o out.txt"),
       covers, 1},
      {"the high window: 0x180000 is offset 0x80000 in the selected high block",
       PatchArgs(window, "Data.sx", "180000"), covers, 1},
      {"the high window: 0x300000 is the same byte", PatchArgs(window, "Data.sx", "300000"), covers,
       1},
      {"bank 1's half of the selected mid block",
       PatchArgs(interleaved + "-bi 1 ", "Data.sx", "40000"), covers, 1},
      {"bank 0's run: 0x40000 is bank 1's line at offset 0x40000, selected",
       PatchArgs(interleaved + "-bi 0 ", "Data.sx", "40000"), otherBank, 1},
      {"bank 1's run: 0x80000 is bank 0's line at offset 0x40000, selected",
       PatchArgs(interleaved + "-bi 1 ", "Data.sx", "80000"), otherBank, 1},
      {"bank 0's run: 0x80000 is its own line at offset 0x40000",
       PatchArgs(interleaved + "-bi 0 ", "Data.sx", "80000"), covers, 1},
      {"bank 1's run: the first 4 bytes from 0x8000C are bank 0's, selected",
       PatchArgs(interleaved + "-bi 1 ", "Data.sx", "8000C"), otherBank, 1},
      {"bank 0's run: 0x80010 to 0x80023 are bank 1's at 0x80000 and its own at 0x40010",
       PatchArgs(interleaved + "-bi 0 ", "Data.sx", "80010"), covers, 1},
      {"bank 0's run: bank 1's lines from 0x60000 lie in mid block 1, not selected",
       PatchArgs(interleaved + "-bi 0 ", "Data.sx", "60000"),
       Report("  Flash type: C Flash\n"
              "  Base addr: 0x0\n"
              "  MCR value: 0x570\n"
              "  Interleaved: True\n"
              "  Bank index: 0\n"
              "  ECC algorithm: Hamming code\n"
              "  Address sequence: Sequential\n"
              "  Blocks selected: Low - 0x0, Mid - 0x1, High - 0x0\n"
              "  SRecord file: Data.sx\n"
              "  Out file: Not present\n\n",
              ErasedWords(8192)),
       0,
       {{"P.sx",
         DATA_SX + Rec("S3", 0x60000, Part(slot8192, 0, 16)) + "\n" +
             Rec("S3", 0x60010, Part(slot8192, 16, 20)) + "\n",
         false}}},
      {"the patched file is the S-record file",
       Split(PATCH_CF + "-s One.sx --insert-address 4004 --patched-srecord-file ./One.sx"),
       "Cannot write patched s-record to the s-record file: ./One.sx.\n",
       1,
       {},
       WritePatchInputs},
      {"the patched file is the output file",
       Split(PATCH_CF +
             "-s One.sx --insert-address 4004 --patched-srecord-file out.txt -o out.txt"),
       "Cannot write patched s-record to the same file as output: out.txt.\n",
       1,
       {},
       WritePatchInputs},
      {"a record that holds the slot but does not parse: no report, no -o file",
       PatchArgs(PATCH_CF + "-o out.txt ", "Bad.sx", "4000"),
       "Cannot patch the record at line 2 of the s-record file: Bad.sx.\n",
       1,
       {},
       WritePatchInputs},
      {"a patched file in a missing directory",
       Split(PATCH_CF + "-s One.sx --insert-address 4004 --patched-srecord-file nodir/P.sx"),
       CfReport("One.sx") + "Cannot open file for writing patched s-record: nodir/P.sx.\n",
       1,
       {},
       WritePatchInputs},
      {"a directory as patched file",
       Split(PATCH_CF + "-s One.sx --insert-address 4004 --patched-srecord-file sub"),
       CfReport("One.sx") + "Cannot open file for writing patched s-record: sub.\n",
       1,
       {},
       WritePatchInputs},
  });
#if !defined(_WIN32)
  // Needs /dev/null, a character device, and /dev/full, a file that cannot be written, which
  // the patched file reaches through a link (under wine they are paths on the drive that maps
  // "/").
  RunGoldenRows({
      {"a patched file that cannot be written",
       Split(PATCH_CF + "-s One.sx --insert-address 4004 --patched-srecord-file full"),
       CfReport("One.sx") + "Cannot write patched s-record: full.\n",
       1,
       {},
       [](const TempDir& dir) {
         // The inputs are needed for One.sx and the links for the output "full"; a row has only
         // one setup, so both are done here.
         WritePatchInputs(dir);
         LinkDevices(dir);
       }},
      {"an S-record file that is not a regular file",
       PatchArgs(PATCH_CF + "-o out.txt ", "/dev/null", "4004"),
       "Cannot patch an s-record file that is not a regular file: /dev/null.\n", 1},
  });
#endif
}

namespace {

// The first 20 bytes of an application's code, then the zeros of its data.
const Bytes PROGRAM = {0x4E, 0x80, 0x00, 0x20, 0x94, 0x21, 0xFF, 0xF0, 0x7C, 0x08,
                       0x02, 0xA6, 0x93, 0xE1, 0x00, 0x0C, 0x90, 0x01, 0x00, 0x14};
// Three ranges: code from 0x4000 to 0x4013, zeros from 0x4014 to 0x4023, and the same code again
// from 0x5000. No record gives the bytes just below 0x5000. The slot addresses of the rows are
// chosen against these edges.
const std::string PROGRAM_RECORDS = Rec("S1", 0x4000, PROGRAM) + "\n" +
                                    Rec("S1", 0x4014, Zeros(16)) + "\n" +
                                    Rec("S1", 0x5000, PROGRAM) + "\n";
const std::string PROGRAM_SX = HEADER_SX + PROGRAM_RECORDS + S9 + "\n";
// The file of the "inside one record" row, patched.
const std::string PATCHED_ONE_SX =
    HEADER_SX + Rec("S1", 0x4000, Join(Join(Zeros(4), CF_SLOT), Zeros(8))) + "\n" + S9 + "\n";

void WriteProgramInputs(const TempDir& dir) {
  dir.Write("Program.sx", PROGRAM_SX);
  // Ten bytes of 0xFF and ten zeros make up exactly one 20-byte slot. Both values count as
  // placeholders, and the mixture has to be accepted as well as either alone.
  dir.Write("Placeholder.sx",
            HEADER_SX + Rec("S1", 0x4000, Join(Bytes(10, 0xFF), Zeros(10))) + "\n" + S9 + "\n");
  dir.Write("Patched.sx", PATCHED_ONE_SX);
  // An earlier result under the name of the new one. Rows that refuse the slot list no written
  // file, so this text must survive; rows that accept it expect the file to be replaced.
  dir.Write("P.sx", "earlier\n");
}

// The refusal of a slot whose bytes (-1: not given) the words would overwrite.
std::string OverProgram(const std::string& address, const std::vector<int>& bytes) {
  // The number in the sentence comes from the length of the list, so it is 20 or 8 with the flash
  // type. The address is passed as the tool prints it, with eight lower-case digits, whatever was
  // typed.
  std::string message = "Invalid input of insert address: the " + std::to_string(bytes.size()) +
                        " bytes at " + address +
                        " hold program data, which the signatures would overwrite:";
  for (const int byte : bytes) {
    char text[8];
    std::snprintf(text, sizeof text, " %02x", static_cast<unsigned>(byte));
    // Negative entries stand for addresses that no record gives and are shown as two dashes, so
    // they cannot be confused with a stored 0xFF.
    message += byte < 0 ? " --" : text;
  }
  return Hinted(message + ".");
}

std::vector<int> Ints(const Bytes& bytes) {
  // Widens the bytes to int, which leaves room for -1 beside the values 0 to 255.
  return std::vector<int>(bytes.begin(), bytes.end());
}

}  // namespace

// A slot never overwrites what the file gives there, but for placeholders (0xFF, zeros) and
// the words themselves: the refusal comes after loading and writes no patched file (-o, opened
// before loading, is left empty).
TEST(CommandLineGolden, SlotNeverOverwritesTheProgram) {
  // A slot at 0x4FF8 has 8 addresses below 0x5000 that no record gives, then the first 12 bytes of
  // the code: 8 + 12 = 20.
  const std::vector<int> notGiven(8, -1);
  std::vector<int> beforeProgram = notGiven;
  for (std::size_t k = 0; k < 12; ++k) beforeProgram.push_back(PROGRAM[k]);
  // A slot at 0x400C covers bytes 12 to 19 of the code and then 12 zeros from 0x4014 on. The
  // resize adds those zeros.
  std::vector<int> halfProgram = Ints(Part(PROGRAM, 12, 20));
  halfProgram.resize(20, 0);
  // Two erased blocks: other words than those of PATCH_CF's one.
  const std::string twoBlocks = "-t cf -m 0x260 -ba 0 -lo 9 -ea hm -as 1 ";
  // One byte of program data is enough for a refusal, while a slot made of placeholders or of the
  // right words goes through. The slot at 0x4014 reaches 4 bytes past the zeros, to 0x4027, and
  // those go into a new record. Patched.sx is accepted with the settings it was made with and
  // refused with twoBlocks, whose words differ from the stored ones.
  RunGoldenRows({
      {"20 bytes of code: refused, no -o file, the earlier patched file kept",
       PatchArgs(PATCH_CF + "-o out.txt ", "Program.sx", "4000"),
       OverProgram("0x00004000", Ints(PROGRAM)),
       1,
       {},
       WriteProgramInputs},
      {"a slot half over code, half over zeros",
       PatchArgs(PATCH_CF, "Program.sx", "0x400C"),
       OverProgram("0x0000400c", halfProgram),
       1,
       {},
       WriteProgramInputs},
      {"Optimized D Flash: 8 bytes, 4 of code",
       PatchArgs(PATCH_DFO, "Program.sx", "4010"),
       OverProgram("0x00004010", {0x90, 0x01, 0x00, 0x14, 0, 0, 0, 0}),
       1,
       {},
       WriteProgramInputs},
      {"bytes that no record gives show as --",
       PatchArgs(PATCH_CF, "Program.sx", "4FF8"),
       OverProgram("0x00004ff8", beforeProgram),
       1,
       {},
       WriteProgramInputs},
      {"a patched file patched with other words holds data",
       PatchArgs(twoBlocks, "Patched.sx", "4004"),
       OverProgram("0x00004004", Ints(CF_SLOT)),
       1,
       {},
       WriteProgramInputs},
      {"zeros and bytes that no record gives are a placeholder",
       PatchArgs(PATCH_CF, "Program.sx", "4014"),
       CfReport("Program.sx"),
       0,
       {{"P.sx",
         HEADER_SX + Rec("S1", 0x4000, PROGRAM) + "\n" + Rec("S1", 0x4014, Part(CF_SLOT, 0, 16)) +
             "\n" + Rec("S1", 0x4024, Part(CF_SLOT, 16, 20)) + "\n" + Rec("S1", 0x5000, PROGRAM) +
             "\n" + S9 + "\n",
         false}},
       WriteProgramInputs},
      {"0xFF and zeros are a placeholder",
       PatchArgs(PATCH_CF, "Placeholder.sx", "4000"),
       CfReport("Placeholder.sx"),
       0,
       {{"P.sx", HEADER_SX + Rec("S1", 0x4000, CF_SLOT) + "\n" + S9 + "\n", false}},
       WriteProgramInputs},
      {"a patched file patched again with its words is the same file",
       PatchArgs(PATCH_CF, "Patched.sx", "4004"),
       CfReport("Patched.sx"),
       0,
       {{"P.sx", PATCHED_ONE_SX, false}},
       WriteProgramInputs},
  });
}

// The tool's own patched file, patched again with the same settings, is that file byte for
// byte: records that hold the slot, new records, Optimized D Flash.
TEST(CommandLineGolden, PatchedFilePatchedAgainIsTheSameFile) {
  // Each row patches a file, then patches the result with the same settings and address. The rows
  // stand for a slot inside a record, one in new records, and one of eight bytes that is partly
  // both.
  struct sRow {
    std::string settings;
    std::string file;
    std::string address;
  };
  const std::vector<sRow> rows = {
      {PATCH_CF, "One.sx", "4004"},
      {PATCH_CF, "Open.sx", "5000"},
      {PATCH_DFO, "Lower.sx", "400C"},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.file);
    TempDir dir;
    WritePatchInputs(dir);
    const sProcessResult first =
        RunTolvane(PatchArgs(row.settings, row.file, row.address), dir.path());
    ASSERT_EQ(first.exitStatus, 0) << first.out;
    const std::string patched = dir.Read("P.sx");
    // Without this check the test would also pass if patching changed nothing at all, since the
    // second file would trivially equal the first.
    ASSERT_NE(patched, dir.Read(row.file));
    // The result becomes the input under another name, because a run refuses to write its patched
    // file over its own S-record file. P.sx stays where it is and is replaced by the second run.
    dir.Write("First.sx", patched);
    const sProcessResult again =
        RunTolvane(PatchArgs(row.settings, "First.sx", row.address), dir.path());
    ASSERT_EQ(again.exitStatus, 0) << again.out;
    EXPECT_EQ(dir.Read("P.sx"), patched);
  }
}

// The insert address is where data is written: any text that is not plainly one to eight hex
// digits is refused before a file is opened, never read as some address.
TEST(CommandLineGolden, InsertAddressIsStrict) {
  const std::string invalid = Hinted("Invalid input of insert address.");
  std::vector<sGoldenRow> rows;
  for (const char* text :
       {"0x4400O", "44000h", "", "0x44000,", "-1", "0x100044000", "000044000", "0x", "0X", "x44000",
        " 44000", "44000 ", "+44000", "0x-1", "0x0x4400", "4400G"}) {
    // Ends with the option's name; the value is then added as an element of its own. An empty text
    // or one with a blank at either end has to arrive as a single argument, or a different mistake
    // would be tested.
    std::vector<std::string> args = Split(PATCH_CF + "-s One.sx -o out.txt --insert-address");
    args.insert(args.end(), {text, "--patched-srecord-file", "P.sx"});
    // Each refused text expects neither out.txt nor P.sx. Among the texts are a letter O for a
    // zero, a prefix without digits, nine digits with leading zeros, and signs, blanks or a second
    // prefix, which common number parsers would skip or stop at.
    rows.push_back(
        {std::string("refused: \"") + text + "\"", args, invalid, 1, {}, WritePatchInputs});
  }
  // Accepted spellings of one address: the slot lands inside the record of One.sx either way.
  const std::string patched =
      HEADER_SX + Rec("S1", 0x4000, Join(Join(Zeros(4), CF_SLOT), Zeros(8))) + "\n" + S9 + "\n";
  // All five spellings must give the same patched file. Leading zeros are fine as long as there
  // are no more than eight digits after the prefix.
  for (const char* text : {"4004", "0x4004", "0X4004", "0x00004004", "00004004"}) {
    rows.push_back(PatchRow(std::string("accepted: ") + text, PATCH_CF, "One.sx", text, patched));
  }
  // Mixed letter case at the upper end of the range: 0xFFFFFFEC + 19 = 0xFFFFFFFF, so the 20 bytes
  // just fit. The input has no data records, so the new ones are S3, the form with a 32-bit
  // address.
  rows.push_back(PatchRow("eight digits: the highest address that holds 20 bytes", PATCH_CF,
                          "Data.sx", "FfFfFfEc",
                          DATA_SX + Rec("S3", 0xFFFFFFEC, Part(CF_SLOT, 0, 16)) + "\n" +
                              Rec("S3", 0xFFFFFFFC, Part(CF_SLOT, 16, 20)) + "\n"));
  // The pair is checked first, then the text.
  rows.push_back({"a missing patched file is reported before an invalid address",
                  Split(PATCH_CF + "-s One.sx --insert-address 44000h"),
                  Hinted("Missing patched SRecord file argument."), 1});
  RunGoldenRows(rows);
}

// The slot fixtures of the ELF reader tests, copied into the row's folder under their names.
void WriteSlotFixtures(const TempDir& dir) {
  for (const char* name :
       {"slot_x86_64.elf", "slot_ppc.elf", "slot_placed.o", "slot_stripped.elf"}) {
    // Opened in binary, since an ELF file must arrive byte for byte. TOLVANE_TEST_DATA is a string
    // from the build that names the directory of the test data.
    std::ifstream in(std::string(TOLVANE_TEST_DATA) + "/elf/" + name, std::ios::binary);
    dir.Write(name, std::string(std::istreambuf_iterator<char>(in), {}));
  }
  WritePatchInputs(dir);
}

// --insert-symbol: the slot at the object that the ELF file's symbol table names, found as
// --insert-address finds it there: the same report, the same patched file, whose slot holds
// the report's words; in the constants of both byte orders and classes, in erased flash for
// Optimized D Flash, and in a relocatable file at its distance from its section's address.
TEST(CommandLineGolden, InsertSymbolIsTheObjectsLoadAddress) {
  struct sRow {
    std::string settings, file, symbol, address;
  };
  // The address column holds the load address that each symbol must resolve to, in hex without a
  // prefix. The last row repeats the first with the input format given and not detected.
  const std::vector<sRow> rows = {
      {PATCH_CF, "slot_x86_64.elf", "tolvane_slot", "40010"},
      {PATCH_CF, "slot_ppc.elf", "tolvane_slot", "40010"},
      {PATCH_DFO, "slot_ppc.elf", "dfo_slot", "40024"},
      {PATCH_CF, "slot_placed.o", "tolvane_slot", "41008"},
      {PATCH_CF + "--input-format elf ", "slot_x86_64.elf", "tolvane_slot", "40010"},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.file + " " + row.symbol);
    TempDir dir;
    WriteSlotFixtures(dir);
    // Holds everything but the choice of the slot, so the two runs differ in that option alone,
    // apart from the JSON record that the second one writes.
    const std::string run = row.settings + "-s " + row.file + " --patched-srecord-file P.sx ";
    const sProcessResult byAddress =
        RunTolvane(Split(run + "--insert-address " + row.address), dir.path());
    ASSERT_EQ(byAddress.exitStatus, 0) << byAddress.out;
    const std::string patched = dir.Read("P.sx");
    // Emptied between the runs; otherwise the file of the first run would pass as the result of
    // the second.
    dir.Write("P.sx", "");
    const sProcessResult bySymbol = RunTolvane(
        Split(run + "--insert-symbol " + row.symbol + " --json-file R.json"), dir.path());
    EXPECT_EQ(bySymbol.exitStatus, 0);
    EXPECT_EQ(bySymbol.err, "");
    EXPECT_EQ(bySymbol.out, byAddress.out);
    EXPECT_EQ(dir.Read("P.sx"), patched);
    const std::uint32_t address = static_cast<std::uint32_t>(std::stoul(row.address, nullptr, 16));
    // The words of the initializer line, most significant byte first: 20 or 8 bytes.
    Bytes slot;
    const std::size_t line = bySymbol.out.find("\n{0x");
    ASSERT_NE(line, std::string::npos);
    // Starts behind the line end and the brace. One entry, "0x", eight digits, a comma and a
    // blank, is 12 characters, so each step lands on the next "0x". After the last word the step
    // lands in the line of the closing brace, and the loop ends there.
    for (std::size_t at = line + 2; bySymbol.out.compare(at, 2, "0x") == 0; at += 12) {
      const auto word =
          static_cast<std::uint32_t>(std::stoul(bySymbol.out.substr(at + 2, 8), nullptr, 16));
      for (int shift = 24; shift >= 0; shift -= 8)
        slot.push_back(static_cast<std::uint8_t>(word >> shift));
    }
    // The count of parsed bytes is checked before they are compared, so that a report that could
    // not be parsed does not match an empty slot.
    ASSERT_EQ(slot.size(), row.settings == PATCH_DFO ? 8u : 20u);
    // Loads the patched file around the slot, from the address rounded down to a multiple of
    // 0x1000. For 0x40010 that is 0x40000, and the slot is found at 0x10 to 0x23 of the window.
    // This reads the file by the test's own helper, independently of the comparison with the first
    // run.
    const Bytes image = patch_check::LoadWindow(patched, address & ~0xFFFu);
    EXPECT_EQ(Part(image, address & 0xFFF, (address & 0xFFF) + slot.size()), slot);
    const std::string json = LfText(dir.Read("R.json"));
    // The record gives the address in decimal, 262160 for 0x40010, followed directly by the
    // symbol. Checking both lines as one text also fixes their order.
    EXPECT_NE(json.find("\"insert_address\": " + std::to_string(address) +
                        ",\n    \"insert_symbol\": \"" + row.symbol + "\",\n"),
              std::string::npos)
        << json;
  }
}

TEST(CommandLineGolden, InsertSymbolRefusals) {
  // Adds the symbol as an element of its own, because some rows pass an empty name or one with a
  // trailing blank. -o is always given, so each refusal also has to leave no out.txt.
  const auto symbolRun = [](const std::string& settings, const std::string& file,
                            const std::string& symbol) {
    std::vector<std::string> args = Split(settings + "-s " + file + " -o out.txt");
    args.insert(args.end(), {"--insert-symbol", symbol, "--patched-srecord-file", "P.sx"});
    return args;
  };
  // Shortens the common kind of row: status 1, no file written, the fixtures as setup. Only the
  // settings, the input, the symbol and the message change.
  const auto row = [&](const std::string& name, const std::string& settings,
                       const std::string& file, const std::string& symbol,
                       const std::string& message) {
    return sGoldenRow{name, symbolRun(settings, file, symbol), message, 1, {}, WriteSlotFixtures};
  };
  const std::string elf = "slot_x86_64.elf";
  const std::string notIdentifier = Hinted("Invalid input of insert symbol: not a C identifier.");
  const std::string notElf =
      Hinted("Invalid input of insert symbol: the input file is not an ELF file.");
  const std::string notObject = " is not a data object in an allocated section with contents.";
  // The rows go from the options themselves through the kind of input file to the symbol table,
  // the object and finally the place of the slot. The size must be exactly that of the signatures,
  // 20 or 8 bytes: an object that is too large is refused like one that is too small.
  std::vector<sGoldenRow> rows = {
      {"both slot options",
       Split(PATCH_CF + "-s " + elf +
             " --insert-symbol tolvane_slot --insert-address 40010 --patched-srecord-file P.sx"),
       Hinted("Options --insert-symbol and --insert-address cannot be given together."), 1},
      {"--insert-symbol without a patched file",
       Split(PATCH_CF + "-s " + elf + " --insert-symbol tolvane_slot"),
       Hinted("Missing patched SRecord file argument."), 1},
      {"an option text refused first: the C symbol before the lookup",
       Split(PATCH_CF + "-s " + elf +
             " --insert-symbol missing --patched-srecord-file P.sx --c-symbol 9x --c-file c.c"),
       Hinted("Invalid input of C symbol: not a C identifier of at most 63 characters, nor a "
              "keyword."),
       1},
      row("an S-record file", PATCH_CF, "One.sx", "tolvane_slot", notElf),
      row("an ELF file read as S-records", PATCH_CF + "--input-format srec ", elf, "tolvane_slot",
          notElf),
      row("an S-record file read as ELF", PATCH_CF + "--input-format elf ", "One.sx",
          "tolvane_slot",
          "Cannot read the ELF file, the file does not start with the ELF magic number: One.sx.\n"),
      row("no input file", PATCH_CF, "missing.elf", "tolvane_slot",
          "Cannot open the s-record file for reading: missing.elf.\n"),
      row("a stripped file", PATCH_CF, "slot_stripped.elf", "tolvane_slot",
          Hinted("Invalid input of insert symbol: the ELF file has no symbol table: "
                 "slot_stripped.elf.")),
      row("no such symbol", PATCH_CF, elf, "tolvane_slo",
          Hinted("Invalid input of insert symbol: the ELF file defines no symbol tolvane_slo: " +
                 elf + ".")),
      row("a static of two files", PATCH_CF, elf, "twice",
          Hinted("Invalid input of insert symbol: the ELF file defines twice 2 times: " + elf +
                 ".")),
      row("a label", PATCH_CF, "slot_ppc.elf", "code_label",
          Hinted("Invalid input of insert symbol: code_label" + notObject)),
      row("a linker-script address", PATCH_CF, elf, "abs_slot",
          Hinted("Invalid input of insert symbol: abs_slot" + notObject)),
      row("zeroed data", PATCH_CF, elf, "bss_object",
          Hinted("Invalid input of insert symbol: bss_object" + notObject)),
      row("an object past its section", PATCH_CF, elf, "long_object",
          Hinted("Invalid input of insert symbol: long_object runs past the end of its section.")),
      row("16 bytes for C Flash", PATCH_CF, elf, "short_object",
          Hinted("Invalid input of insert symbol: short_object is 16 bytes long; the signatures "
                 "take 20.")),
      row("8 bytes for C Flash", PATCH_CF, elf, "dfo_slot",
          Hinted("Invalid input of insert symbol: dfo_slot is 8 bytes long; the signatures take "
                 "20.")),
      row("20 bytes for Optimized D Flash", PATCH_DFO, elf, "tolvane_slot",
          Hinted("Invalid input of insert symbol: tolvane_slot is 20 bytes long; the signatures "
                 "take 8.")),
      row("the slot in a selected block", "-t cf -m 0x260 -ba 0 -mi 2 -ea hm -as 1 ", elf,
          "tolvane_slot",
          Hinted("Invalid input of insert symbol: the signatures would cover themselves.")),
      {"initialised data at their load address in flash: program data, no -o file",
       symbolRun(PATCH_CF, elf, "data_object"),
       Hinted("Invalid input of insert symbol: the 20 bytes at 0x00040070 hold program data, "
              "which the signatures would overwrite: 10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d "
              "1e 1f 20 21 22 23."),
       1,
       {},
       WriteSlotFixtures},
  };
  // Only a C identifier is accepted, although symbol tables can hold other names such as "x.0" or
  // "$d". These texts are refused by their form, before anything is looked up.
  for (const char* text : {"9slot", "tolvane-slot", "", "tolvane_slot ", "x.0", "$d", "é"}) {
    rows.push_back(row(std::string("not an identifier: \"") + text + "\"", PATCH_CF, elf, text,
                       notIdentifier));
  }
  RunGoldenRows(rows);
}

// A checks file: --insert-symbol on a check's line, each symbol looked up for its own check,
// the slots apart from each other and from every check's selected blocks.
TEST(CommandLineGolden, InsertSymbolInAChecksFile) {
  // The same options as PATCH_CF and PATCH_DFO, placed on the lines of a checks file behind a
  // check's name. Both checks select the block at offset 0, far from the slots at 0x40010 and
  // 0x40024.
  const std::string cf = "-t cf -m 0x260 -ba 0 -lo 1 -ea hm -as 1 ";
  const std::string dfo = "-t dfo -m 0x260 -ba 0 -lo 1 -ea 327 -as 1 ";
  const std::string run = "--checks-file checks.txt -s slot_ppc.elf -o out.txt ";
  {
    // The first half compares a run by addresses with a run by symbols. Check names and options
    // are the same in both, so the printed reports must be equal too.
    TempDir dir;
    WriteSlotFixtures(dir);
    dir.Write("checks.txt",
              "a " + cf + "--insert-address 40010\nb " + dfo + "--insert-address 40024\n");
    const sProcessResult byAddress =
        RunTolvane(Split(run + "--patched-srecord-file P.sx"), dir.path());
    ASSERT_EQ(byAddress.exitStatus, 0) << byAddress.out;
    const std::string patched = dir.Read("P.sx");
    dir.Write("checks.txt",
              "a " + cf + "--insert-symbol tolvane_slot\nb " + dfo + "--insert-symbol dfo_slot\n");
    // Writes to Q.sx and leaves P.sx of the first run alone, so a run that wrote no patched file
    // could not pass the comparison.
    const sProcessResult bySymbol =
        RunTolvane(Split(run + "--patched-srecord-file Q.sx"), dir.path());
    EXPECT_EQ(bySymbol.exitStatus, 0);
    EXPECT_EQ(bySymbol.out, byAddress.out);
    EXPECT_EQ(dir.Read("Q.sx"), patched);
  }
  // Returns a setup for the given checks file. The text is captured by value in the returned
  // function, because it is called later, when the parameter of this one no longer exists.
  const auto checks = [](const std::string& text) {
    return [text](const TempDir& dir) {
      WriteSlotFixtures(dir);
      dir.Write("checks.txt", text);
    };
  };
  const std::vector<std::string> args = Split(run + "--patched-srecord-file P.sx");
  // The slots of all checks are compared with each other and with all selected blocks. 20 bytes
  // from 0x40020 reach 0x40033 and cover dfo_slot, which starts at 0x40024. With -mi 2 check b
  // selects offsets 0x30000 to 0x4FFFF, and tolvane_slot at 0x40010 lies in there. Messages name
  // the file and the line of the check whose slot is refused, and a repeated option on one line is
  // an error there.
  RunGoldenRows({
      {"a symbol slot over an address slot",
       args,
       Hinted("checks.txt:2: Invalid input of insert symbol: the signatures would overlap those "
              "of check a."),
       1,
       {},
       checks("a " + cf + "--insert-address 40020\nb " + dfo + "--insert-symbol dfo_slot\n")},
      {"a symbol slot in another check's selected block",
       args,
       Hinted("checks.txt:1: Invalid input of insert symbol: the signatures would lie in a "
              "selected block of check b."),
       1,
       {},
       checks("a " + cf +
              "--insert-symbol tolvane_slot\nb -t cf -m 0x260 -ba 0 -mi 2 -ea hm -as "
              "1\n")},
      {"the symbol refused on its check's line",
       args,
       Hinted("checks.txt:2: Invalid input of insert symbol: the ELF file defines no symbol "
              "nothing: slot_ppc.elf."),
       1,
       {},
       checks("a " + cf + "--insert-symbol tolvane_slot\nb " + dfo + "--insert-symbol nothing\n")},
      {"both slot options on one line",
       args,
       Hinted("checks.txt:1: Options --insert-symbol and --insert-address cannot be given "
              "together."),
       1,
       {},
       checks("a " + cf + "--insert-symbol tolvane_slot --insert-address 40010\n")},
      {"--insert-symbol twice on one line",
       args,
       Hinted("checks.txt:1: Duplicate option: --insert-symbol, given before as --insert-symbol."),
       1,
       {},
       checks("a " + cf + "--insert-symbol tolvane_slot --insert-symbol tolvane_slot\n")},
      {"--insert-symbol on the command line of a checks run",
       Plus(args, {"--insert-symbol", "tolvane_slot"}),
       Hinted("Option --insert-symbol cannot be given with --checks-file: it belongs to a check, "
              "on its line of the checks file."),
       1,
       {},
       checks("a " + cf + "\n")},
  });
}

// The patched file, loaded with the same settings, gives the same report as the file it came
// from: the slot lies outside the selected block.
TEST(CommandLineGolden, PatchedFileGivesTheSameSignatures) {
  // Each row makes three runs: the original file, the patching run, and the patched file as input.
  // The first two must print the same report, and the third must differ in the file name only.
  struct sRow {
    std::string settings;
    std::string file;
    std::string address;
  };
  // The selected block [0x4000, 0x8000) holds the records of every input.
  const std::string cfLow2 = "-t cf -m 0x260 -ba 0 -lo 2 -ea hs -as 1 ";
  const std::string dfoLow2 = "-t dfo -m 0x260 -ba 0 -lo 2 -ea 327 -as 1 ";
  // Each slot lies outside [0x4000, 0x8000), some of them as close as possible: 0x3FEC + 20 and
  // 0x3FF8 + 8 are both 0x4000, and 0x8000 is the first address behind the block. An error of one
  // byte at either edge would change the signature or cause a refusal.
  const std::vector<sRow> rows = {
      {cfLow2, "One.sx", "8000"},   {cfLow2, "Two.sx", "3FEC"},    {cfLow2, "Count.sx", "1000"},
      {cfLow2, "Crlf.sx", "10000"}, {dfoLow2, "Lower.sx", "3FF8"}, {dfoLow2, "Unended.sx", "0"},
  };
  for (const sRow& row : rows) {
    SCOPED_TRACE(row.settings + row.file);
    TempDir dir;
    WritePatchInputs(dir);
    const sProcessResult original = RunTolvane(Split(row.settings + "-s " + row.file), dir.path());
    ASSERT_EQ(original.exitStatus, 0);
    ASSERT_EQ(RunTolvane(PatchArgs(row.settings, row.file, row.address), dir.path()).out,
              original.out);
    const sProcessResult patched = RunTolvane(Split(row.settings + "-s P.sx"), dir.path());
    std::string expected = original.out;
    // The report names its input file, so that name is exchanged in the expected text. 14 is the
    // length of "SRecord file: ", which is replaced together with the name.
    expected.replace(expected.find("SRecord file: " + row.file), 14 + row.file.size(),
                     "SRecord file: P.sx");
    EXPECT_EQ(patched.out, expected);
    // Shows that the patching run did change the file. Equal reports would mean nothing if P.sx
    // were a plain copy.
    EXPECT_NE(dir.Read("P.sx"), dir.Read(row.file));
  }
}

// A file whose last read is one byte is copied whole: the patched file is the file, a line end
// and the new records of the words that the report shows.
TEST(CommandLineGolden, PatchedFileKeepsTheLastByteOfAnOddSizedFile) {
  // The input has one record without checksum and line end as its last 40 bytes. A patching run
  // has to copy it completely, close the open line and only then add its records.
  TempDir dir;
  WriteOddSizedFile(dir);
  const sProcessResult result =
      RunTolvane(Split("-t cf -m 0x260 -lo 1 -ea hm -as 1 -ba 0 -s Odd.sx --insert-address 5000 "
                       "--patched-srecord-file P.sx"),
                 dir.path());
  ASSERT_EQ(result.exitStatus, 0);
  // The initializer line: {0x........, 0x........, ...}
  std::vector<std::uint32_t> words;
  // Starts at the line end before the brace, so the digits of the first word are 4 characters
  // further. Each step of 12 skips one word with its prefix and separator and keeps that distance.
  // The ASSERT stops the loop if the report has no such line.
  for (std::size_t at = result.out.find("\n{0x"); words.size() < 5; at += 12) {
    ASSERT_NE(at, std::string::npos);
    words.push_back(
        static_cast<std::uint32_t>(std::stoul(result.out.substr(at + 4, 8), nullptr, 16)));
  }
  // The expected slot is taken from the report and not computed here. The test is about copying
  // the file, and the signatures of this input are checked in OutputAndInputFiles.
  const Bytes slot = SlotBytes(words);
  const std::string odd = dir.Read("Odd.sx");
  // Confirms that the input really has the odd size; if DATA_SX changed without the filler
  // following, the case of a single last byte would no longer be tested.
  EXPECT_EQ(odd.size(), 65537u);
  // The line end after the copied bytes is the one that the input lacks. The new records are S1
  // like the only data record of the file, 16 bytes and then the remaining 4.
  const std::string expected = odd + "\n" + Rec("S1", 0x5000, Part(slot, 0, 16)) + "\n" +
                               Rec("S1", 0x5010, Part(slot, 16, 20)) + "\n";
  // Compared as a whole and shown by its end: a diff of 65,536 line ends would take too long.
  const std::string patched = dir.Read("P.sx");
  EXPECT_TRUE(patched == expected)
      << patched.substr(patched.size() - std::min<std::size_t>(patched.size(), 120));
}
