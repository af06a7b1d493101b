// Random argument vectors and random input files, each run as a process. Whatever the input,
// a run ends with status 0 or 1, writes something to standard output and nothing to standard
// error, prints a whole report or the usage text when it succeeds, one known message when it
// fails, and leaves no file behind but the -o file of a run that got past its validation.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

// The shard number is added to the seed, so each shard draws its own cases; 6 shards of 400 make
// 2400 runs at most, since a shard stops at its first failing case.
constexpr int SHARDS = 6;
constexpr int CASES_PER_SHARD = 400;

// Classify also uses the length of this text to cut the message out of the output, so it must
// match to the last newline.
const char* const HINT = "Run TOLVANE without argument or with -h to see the usage.\n";

// Messages of runs that stop before the output file is opened.
const std::set<std::string> EARLY_MESSAGES = {
    "Wrong number of arguments.",
    "Missing Flash type argument.",
    "Invalid input of Flash type.",
    "Invalid input of Interleave flag.",
    "Missing Bank index argument.",
    "Invalid input of Bank index.",
    "Missing MCR value argument.",
    "Invalid input of MCR value: not 16 bit unsigned integer.",
    "Invalid input of MCRValue at SIZE bits.",
    "Missing ECC algorithm argument.",
    "Invalid input of ECC algorithm.",
    "Missing Address sequence argument.",
    "Invalid input of Address sequence.",
    "Not support Proprietary address sequence for calculating MISR for DFO.",
    "Missing block select flags.",
    "Missing base address.",
};
// Messages of runs that stop after the output file is opened.
const std::set<std::string> LATE_MESSAGES = {
    "Missing SRecord file argument.",
    "Invalid input of MCR value: the block layout does not fit the array size.",
};

struct sOption {
  const char* shortName;
  const char* longName;
};
// The rows stand in the order of the OPT_ constants below, because RandomPair takes an option
// number as an index here. A row added or moved needs the same change in the enum.
const sOption OPTIONS[] = {
    {"-s", "--srecord-file"},      {"-t", "--flash-type"},         {"-m", "--mcr-value"},
    {"-as", "--address-sequence"}, {"-ea", "--ecc-algorithm"},     {"-i", "--interleaved"},
    {"-bi", "--bank-index"},       {"-hi", "--high-block-select"}, {"-mi", "--mid-block-select"},
    {"-lo", "--low-block-select"}, {"-o", "--out-file"},           {"-ba", "--base-address"},
};
constexpr int OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];
// OPT_HI, OPT_MI and OPT_LO must stay next to each other in this order: NearlyCompletePairs picks
// one of them by adding 0, 1 or 2 to OPT_HI.
enum { OPT_S, OPT_T, OPT_M, OPT_AS, OPT_EA, OPT_I, OPT_BI, OPT_HI, OPT_MI, OPT_LO, OPT_O, OPT_BA };

// "-h" and "--help" belong here because they ask for the usage text only as the sole argument;
// Classify fails a run that prints it for them among other words.
const std::vector<std::string> NEAR_MISS_NAMES = {
    "-T",   "-S",  "--flash", "-t=CF", "-as0", "--base-addr", "-h",       "--help",  "-",  "--", "",
    "-ba ", " -t", "--out",   "-O",    "-e",   "--srecord",   "\xff\xfe", "-lo\xc3", "-hI"};

// WriteInputs lists the contents in this same order, and the test compares file and content by
// index.
const std::vector<std::string> INPUT_FILES = {"good.s19", "truncated.s19", "garbled.s19",
                                              "junk.bin", "zeros.bin",     "empty.s19"};

// One engine feeds every choice in a shard, so a draw added, dropped or moved anywhere changes all
// the choices after it.
class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  std::uint64_t Next() { return engine_(); }
  // A value from 0 to n - 1; the engine's own sequence is fixed, so the cases are too.
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(engine_() % n); }
  // Below(100) gives 0 to 99, so Chance(8) holds for 0 to 7, and 0 and 100 mean never and always.
  bool Chance(unsigned percent) { return Below(100) < percent; }
  // The list must not be empty, as Below would then divide by zero. The result refers into the
  // list; callers that pass a temporary one copy the string before the statement ends.
  const std::string& Pick(const std::vector<std::string>& from) { return from[Below(from.size())]; }

 private:
  std::mt19937_64 engine_;
};

// Gives exactly the asked number of digits, highest first, and drops the bits above them:
// Hex(0x1234, 2) is "34". Callers rely on this to cut a 64-bit draw to size. More than 16 digits
// would shift by 64 or more, which is undefined.
std::string Hex(std::uint64_t value, int digits) {
  static const char* const DIGITS = "0123456789ABCDEF";
  std::string text;
  for (int d = digits - 1; d >= 0; --d) text += DIGITS[(value >> (4 * d)) & 0xF];
  return text;
}

std::string HexText(Random& rng, std::uint32_t value) {
  std::string text = Hex(value, 8);
  // Strips the leading zeros but keeps one digit for zero: 0x370 becomes "00000370" and loses 5
  // characters, while "00000000" has no other digit and loses 7, leaving "0".
  text.erase(0, text.find_first_not_of('0') == std::string::npos ? 7 : text.find_first_not_of('0'));
  if (rng.Chance(30)) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // The prefix goes on after the lowering of the digits, so "0X" can also stand before small
  // letters.
  if (rng.Chance(50)) text = (rng.Chance(80) ? "0x" : "0X") + text;
  return text;
}

// An odd text need not make the run fail: an option's name, for instance, can be a usable file
// name after -o. The test therefore takes its expectations from the outcome, not from the value
// drawn.
std::string OddText(Random& rng) {
  switch (rng.Below(5)) {
    case 0:
      return "";
    case 1:
      return std::string(300 + rng.Below(5000), "a0-"[rng.Below(3)]);
    case 2: {
      std::string text;
      for (std::size_t n = 1 + rng.Below(40); n > 0; --n) {
        text += static_cast<char>(0x80 + rng.Below(0x80));  // not UTF-8
      }
      return text;
    }
    case 3:
      return rng.Chance(50) ? OPTIONS[rng.Below(OPTION_COUNT)].shortName
                            : OPTIONS[rng.Below(OPTION_COUNT)].longName;
    default:
      // One to twelve digits after a leading blank, so the number can also exceed 32 bits.
      return std::string(" ") + "0x" + Hex(rng.Next(), 1 + static_cast<int>(rng.Below(12)));
  }
}

// One instance serves all cases of a shard. The count goes down when the value is drawn, even if
// the run then fails before it calculates anything.
struct sCaseState {
  int proprietaryLeft;  // the proprietary sequence costs millions of line visits a run
};

// A value for the option: from its accepted set, or else (when mayFail) now and then from its
// rejected set or an odd text.
std::string ValueFor(Random& rng, int option, sCaseState& state, bool mayFail) {
  // With mayFail, 8% of the values are odd texts and 85% of the rest are accepted ones, about 78%
  // in all. Without it, both draws are skipped and the value is an accepted one.
  if (mayFail && rng.Chance(8)) return OddText(rng);
  const bool accepted = !mayFail || rng.Chance(85);
  switch (option) {
    case OPT_T:
      return rng.Pick(accepted
                          ? std::vector<std::string>{"cf", "CF", "Df", "dfo", "DFO", "0", "1", "2"}
                          : std::vector<std::string>{"00", "3", "cf ", "c", "dfoo", "-1"});
    case OPT_M: {
      static const std::vector<std::string> KNOWN = {"0x370", "220",   "0x560",  "0x660", "0x061",
                                                     "0x301", "0x260", "0XF300", "1"};
      if (!accepted) {
        return rng.Pick({"0x10000", "0x700", "FFFF", "0x1FFFFFFFF", "0x7F0", "123456789"});
      }
      if (rng.Chance(50)) return rng.Pick(KNOWN);
      std::uint32_t mcr = static_cast<std::uint32_t>(rng.Below(0x10000));
      // Bits 8 to 10 must not all be set, as in the rejected 0x700; clearing bit 8 turns 0x0700
      // into 0x0600 and leaves other values alone.
      if (((mcr >> 8) & 7) == 7) mcr &= ~0x100u;
      return HexText(rng, mcr);
    }
    case OPT_I:
      return rng.Pick(accepted ? std::vector<std::string>{"0", "false", "FALSE", "1", "true"}
                               : std::vector<std::string>{"yes", "2", "truee", "01", "T"});
    case OPT_BI:
      return rng.Pick(accepted ? std::vector<std::string>{"0", "1"}
                               : std::vector<std::string>{"2", "00", "-1", "one"});
    case OPT_EA:
      return rng.Pick(accepted ? std::vector<std::string>{"hm", "HS", "327", "0", "1", "2", "Hm"}
                               : std::vector<std::string>{"3", "hsiao", "32+7", "h"});
    case OPT_AS:
      // The budget is tested before the draw, so once the three are used up an accepted value is
      // "1".
      if (accepted && state.proprietaryLeft > 0 && rng.Chance(10)) {
        --state.proprietaryLeft;
        return "0";
      }
      return accepted ? "1" : rng.Pick({"2", "proprietary", "sequential", "01", "1 "});
    case OPT_HI:
    case OPT_MI:
    case OPT_LO: {
      if (!accepted) return rng.Pick({"xyz", "0x", "-5", "12345678 9", "0x100000370"});
      // Mostly one block or a few, so that a run that gets through stays quick.
      const std::uint32_t mask = rng.Chance(70)   ? 1u << rng.Below(32)
                                 : rng.Chance(70) ? static_cast<std::uint32_t>(rng.Below(16))
                                                  : static_cast<std::uint32_t>(rng.Next());
      // About 70% of these masks have a single bit, 21% lie from 0 to 15 and 9% are any 32-bit
      // value. Zero, which selects no block, can come up too.
      return HexText(rng, mask);
    }
    // There is no rejected set here; a bad base address comes only from the odd texts above.
    case OPT_BA:
      if (rng.Chance(50)) {
        return rng.Pick({"0", "0x40000", "0x180000", "180000", "0x280000", "0x80000", "0x100000",
                         "FFFFFFFF", "0xFFFFFFF0"});
      }
      return HexText(rng, static_cast<std::uint32_t>(rng.Next()));
    case OPT_S:
      // The "./" spelling checks that the report repeats the path as it was given, since Classify
      // looks for that very text.
      if (accepted) return rng.Chance(70) ? rng.Pick(INPUT_FILES) : "./" + rng.Pick(INPUT_FILES);
      return rng.Pick({"missing.s19", "dir", "/dev/null", "dir/", "nodir/x.s19"});
    default:  // OPT_O
      if (accepted) return rng.Pick({"out.txt", "report.c"});
      // Some of these name input files. If such a run does print a report, the test expects that
      // report in the input file's place.
      return rng.Pick({"dir", "nodir/out.txt", "good.s19", "./truncated.s19", "/dev/null"});
  }
}

std::string RandomRecords(Random& rng) {
  std::string text = "S00600004844521B\n";
  for (std::size_t n = rng.Below(30); n > 0; --n) {
    const int type = 1 + static_cast<int>(rng.Below(3));
    // Types 1, 2 and 3 carry 4, 6 and 8 address digits.
    const int addressDigits = 2 + 2 * type;
    const std::size_t dataBytes = rng.Below(40);
    std::uint64_t address = rng.Next();
    // Keeps most addresses below 0x400000, the range that holds most of the base addresses listed
    // in ValueFor; the others spread over all the digits the type allows.
    if (rng.Chance(70)) address &= 0x3FFFFF;
    // The count covers address, data and checksum: a type 2 record with 10 data bytes has 10 + 3 +
    // 1 = 14, written "0E". The largest, 39 + 4 + 1 = 44, still fits two digits.
    std::string record = "S" + std::to_string(type) +
                         Hex(dataBytes + static_cast<std::size_t>(addressDigits) / 2 + 1, 2) +
                         Hex(address, addressDigits);
    for (std::size_t k = 0; k < dataBytes; ++k) record += Hex(rng.Next(), 2);
    record += Hex(rng.Next(), 2);  // the checksum is never read
    text += record + (rng.Chance(10) ? "\r\n" : "\n");
  }
  return text + "S9030000FC\n";
}

std::string RandomBytes(Random& rng, std::size_t size) {
  std::string bytes;
  for (std::size_t k = 0; k < size; ++k) bytes += static_cast<char>(rng.Next());
  return bytes;
}

// Writes the input files of one case and returns their contents.
std::vector<std::string> WriteInputs(Random& rng, const TempDir& dir) {
  std::string good = RandomRecords(rng);
  std::string truncated = RandomRecords(rng);
  // The + 1 lets the cut fall anywhere from an empty file to the whole text, so it may split a
  // record in the middle.
  truncated.resize(rng.Below(truncated.size() + 1));
  std::string garbled = RandomRecords(rng);
  // Overwrites 1 to 20 bytes with any value, line ends included, which can join or split records;
  // the same place may be hit twice.
  for (std::size_t n = 1 + rng.Below(20); n > 0 && !garbled.empty(); --n) {
    garbled[rng.Below(garbled.size())] = static_cast<char>(rng.Next());
  }
  const std::vector<std::string> contents = {good,
                                             truncated,
                                             garbled,
                                             RandomBytes(rng, rng.Below(4096)),
                                             std::string(rng.Below(4096), '\0'),
                                             ""};
  for (std::size_t f = 0; f < INPUT_FILES.size(); ++f) dir.Write(INPUT_FILES[f], contents[f]);
  // Lets "dir" and "dir/" name a real directory when given to -s or -o.
  std::filesystem::create_directory(PathFromText(dir.File("dir")));
  return contents;
}

// The words as passed to the process, with the -s and -o values that count. hasO tells an -o with
// an empty value from no -o at all, for which the report prints "Not present".
struct sArguments {
  std::vector<std::string> words;
  std::string lastS, lastO;
  bool hasS = false, hasO = false;
};

std::vector<std::string> RandomPair(Random& rng, int option, sCaseState& state,
                                    bool mayFail = true) {
  // The name comes first and the value second; NearlyCompletePairs replaces the value by its index
  // 1.
  return {rng.Chance(75) ? OPTIONS[option].shortName : OPTIONS[option].longName,
          ValueFor(rng, option, state, mayFail)};
}

// Pairs drawn at random from all names, near misses included.
std::vector<std::vector<std::string>> RandomPairs(Random& rng, sCaseState& state) {
  std::vector<std::vector<std::string>> pairs;
  // Draws 0 to 12 pairs independently, so options may be missing or repeated.
  for (std::size_t p = rng.Below(13); p > 0; --p) {
    if (rng.Chance(6)) {
      pairs.push_back({rng.Pick(NEAR_MISS_NAMES), OddText(rng)});
    } else {
      pairs.push_back(RandomPair(rng, static_cast<int>(rng.Below(OPTION_COUNT)), state));
    }
  }
  return pairs;
}

// Every option a run needs, with accepted values, in a random order; then a few changes: a pair
// dropped, a value replaced by an odd text, a near-miss name or another pair added.
std::vector<std::vector<std::string>> NearlyCompletePairs(Random& rng, sCaseState& state) {
  std::vector<int> options = {OPT_T, OPT_M, OPT_EA, OPT_AS, OPT_BA, OPT_S};
  options.push_back(OPT_HI + static_cast<int>(rng.Below(3)));  // one of -hi, -mi, -lo
  if (rng.Chance(40)) options.push_back(OPT_O);
  const bool interleave = rng.Chance(30);
  if (interleave) options.push_back(OPT_I);
  // The bank index mostly goes with the interleave flag, but each also turns up without the other.
  if (rng.Chance(interleave ? 90 : 20)) options.push_back(OPT_BI);
  std::vector<std::vector<std::string>> pairs;
  for (int option : options) pairs.push_back(RandomPair(rng, option, state, false));
  // No, one or two changes, equally likely, so about a third of these vectors stay complete and
  // can reach the report.
  for (std::size_t changes = rng.Below(3); changes > 0; --changes) {
    switch (rng.Below(4)) {
      case 0:
        pairs.erase(pairs.begin() + static_cast<long>(rng.Below(pairs.size())));
        break;
      case 1:
        pairs[rng.Below(pairs.size())][1] = OddText(rng);
        break;
      case 2:
        pairs.push_back({rng.Pick(NEAR_MISS_NAMES), OddText(rng)});
        break;
      default:
        pairs.push_back(RandomPair(rng, static_cast<int>(rng.Below(OPTION_COUNT)), state));
    }
    // Below needs a size above zero. At least seven pairs less two changes cannot run out, but
    // larger counts could.
    if (pairs.empty()) break;
  }
  // A Fisher-Yates shuffle: each place from the end swaps with one at or before it. It uses Below
  // because the order std::shuffle gives is left to the library. Pairs move whole, so names keep
  // their values, and for a repeated option the order decides which value wins.
  for (std::size_t p = pairs.size(); p > 1; --p) std::swap(pairs[p - 1], pairs[rng.Below(p)]);
  return pairs;
}

sArguments RandomArguments(Random& rng, sCaseState& state) {
  sArguments args;
  const auto pairs = rng.Chance(50) ? NearlyCompletePairs(rng, state) : RandomPairs(rng, state);
  for (const auto& pair : pairs) args.words.insert(args.words.end(), pair.begin(), pair.end());
  // One word after whole pairs makes the count odd.
  if (rng.Chance(5)) args.words.push_back(rng.Chance(50) ? "-h" : rng.Pick(NEAR_MISS_NAMES));
  if (rng.Chance(3)) args.words = {rng.Pick({"-h", "--help", "-H", "help"})};
  // Must come before the loop below, so that lastS and lastO hold the converted text that the
  // output is compared with.
  for (std::string& word : args.words) word = ArgumentAsReceived(word);
  // The last pair for an option wins; a pair after an unknown name is never reached, and then
  // the run fails before the output file is opened, so the later pairs do not matter.
  for (std::size_t w = 0; w + 1 < args.words.size(); w += 2) {
    // Names stand at even places only, so a value that looks like an option, as in "-t -o", is not
    // taken for one.
    const std::string& name = args.words[w];
    if (name == "-s" || name == "--srecord-file") {
      args.lastS = args.words[w + 1];
      args.hasS = true;
    }
    if (name == "-o" || name == "--out-file") {
      args.lastO = args.words[w + 1];
      args.hasO = true;
    }
  }
  return args;
}

// Cuts words to 60 characters and adds their full length, since an odd text can run to 5299.
std::string Describe(const sArguments& args) {
  std::string text;
  for (const std::string& word : args.words) {
    text += " '" +
            (word.size() > 60 ? word.substr(0, 60) + "...(" + std::to_string(word.size()) + ")"
                              : word) +
            "'";
  }
  return text;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  // The size test must come first: for a shorter text the subtraction would wrap and compare would
  // throw.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Only Report changes what the test expects in the directory; the two errors record how far the
// run came.
enum class Outcome { Usage, Report, EarlyError, LateError };

// Classifies standard output; reports a failure for output of no known form.
Outcome Classify(const sProcessResult& result, const sArguments& args) {
  const std::string out = LfText(result.out);
  EXPECT_EQ(PlatformText(out), result.out) << "line ends";
  if (result.exitStatus == 0) {
    if (StartsWith(out, "******") && EndsWith(out, "-lo 2 -s Data.sx -o out.txt\n")) {
      // Status 0 covers both usage and report, so the usage text must also have been asked for: by
      // no argument, or by "-h" or "--help" alone.
      const bool asked =
          args.words.empty() ||
          (args.words.size() == 1 && (args.words[0] == "-h" || args.words[0] == "--help"));
      EXPECT_TRUE(asked) << "usage text for arguments that do not ask for it";
      return Outcome::Usage;
    }
    EXPECT_TRUE(StartsWith(out, "\nCalculation done.\n\nParameters:\n")) << out;
    EXPECT_TRUE(EndsWith(out, "}\n};\n")) << out;
    EXPECT_NE(out.find("\n  SRecord file: " + args.lastS + "\n"), std::string::npos) << out;
    // With -o one blank line stands before the table, without it two, hence the extra newline
    // after "Not present".
    EXPECT_NE(out.find("\n  Out file: " + (args.hasO ? args.lastO + "\n" : "Not present\n\n") +
                       "\nsMISR exp_MISR[]= {\n{0x"),
              std::string::npos)
        << out;
    return Outcome::Report;
  }
  // The message repeats a word of random text, so only its two ends are checked.
  if (StartsWith(out, "Unexpected argument: ") && EndsWith(out, std::string(".\n") + HINT)) {
    return Outcome::EarlyError;
  }
  if (StartsWith(out, "\n") && EndsWith(out, std::string("\n") + HINT)) {
    // Drops the leading newline and the newline before the hint. If the output is a single newline
    // and the hint, the length wraps to npos and the hint itself is looked up, which is in neither
    // set, so the output still counts as unknown.
    const std::string message = out.substr(1, out.size() - 2 - std::string(HINT).size());
    if (EARLY_MESSAGES.count(message) != 0) return Outcome::EarlyError;
    if (LATE_MESSAGES.count(message) != 0) return Outcome::LateError;
  }
  if (out == "Cannot open file for writing output: " + args.lastO + ".\n" ||
      out == "Cannot write output to the s-record file: " + args.lastO + ".\n") {
    return Outcome::EarlyError;
  }
  if (out == "Cannot open the s-record file for reading: " + args.lastS + ".\n" ||
      out == "Cannot read the s-record file: " + args.lastS + ".\n") {
    return Outcome::LateError;
  }
  // The failure does not leave the function, so some value must be returned; the test loop then
  // stops at HasFailure.
  ADD_FAILURE() << "output of no known form:\n" << out;
  return Outcome::EarlyError;
}

// Makes "./truncated.s19" equal to the name used in INPUT_FILES and Entries.
std::string Unprefixed(const std::string& path) {
  return StartsWith(path, "./") ? path.substr(2) : path;
}

// Names are relative to the root and include directories and what lies in them, so a stray file
// inside "dir" shows up as well.
std::set<std::string> Entries(const std::string& path) {
  std::set<std::string> names;
  const std::filesystem::path root = PathFromText(path);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    names.insert(TextFromPath(std::filesystem::relative(entry.path(), root)));
  }
  return names;
}

class CommandLineStress : public ::testing::TestWithParam<int> {};

TEST_P(CommandLineStress, RandomArgumentsAndFilesKeepTheContract) {
  Random rng(0x746F6C76616E65ull + static_cast<std::uint64_t>(GetParam()));
  sCaseState state{3};
  int reports = 0;
  // Stops at the first failing case, whose number and arguments the trace below prints.
  for (int c = 0; c < CASES_PER_SHARD && !HasFailure(); ++c) {
    TempDir dir;
    const std::vector<std::string> contents = WriteInputs(rng, dir);
    // Taken after the inputs are written and before the run, so any difference later is the run's
    // doing.
    const std::set<std::string> before = Entries(dir.path());
    const sArguments args = RandomArguments(rng, state);
    SCOPED_TRACE("case " + std::to_string(c) + ":" + Describe(args));

    const sProcessResult result = RunTolvane(args.words, dir.path());
    EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 1) << result.exitStatus;
    EXPECT_FALSE(result.out.empty());
    EXPECT_EQ(result.err, "");
    const Outcome outcome = Classify(result, args);
    reports += outcome == Outcome::Report;

    // Only a run that printed its report writes the -o file, which then holds the report; a
    // run that failed, early or late, leaves every file as it was and no new one.
    const std::string written =
        outcome == Outcome::Report && args.hasO ? Unprefixed(args.lastO) : "";
    // The bytes as printed, not the LfText form, so the line ends in the file must agree too.
    const std::string writtenContent = result.out;
    for (std::size_t f = 0; f < INPUT_FILES.size(); ++f) {
      EXPECT_EQ(dir.Read(INPUT_FILES[f]), written == INPUT_FILES[f] ? writtenContent : contents[f])
          << INPUT_FILES[f];
    }
    std::set<std::string> expected = before;
    // Handles a file new to the directory. An input that was overwritten has been checked in the
    // loop above, and a path with a slash left in it, such as /dev/null, is not looked for here.
    if (!written.empty() && written.find('/') == std::string::npos && before.count(written) == 0) {
      expected.insert(written);
      EXPECT_EQ(dir.Read(written), writtenContent);
    }
    // Comparing whole sets catches a file removed as well as one added.
    EXPECT_EQ(Entries(dir.path()), expected);
  }
  // The generator must reach the far end of the run, not only its validation.
  EXPECT_GT(reports, 0);
}

// Range leaves out its upper end, so the shards are 0 to 5.
INSTANTIATE_TEST_SUITE_P(Shards, CommandLineStress, ::testing::Range(0, SHARDS));

}  // namespace
