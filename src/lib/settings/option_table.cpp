/*
 * Holds one row for each option and answers from those rows which option a name or a text field
 * belongs to, which options write files, and what the usage text says. The lookups scan OPTIONS
 * from the start and return pointers into it, or null. Row order matters to OutputOptions, which
 * keeps it, while UsageText goes by usageRank instead. UsageText also takes the value lines under
 * an option from the enumeration table that its row points to, so a word changed there changes
 * both what is accepted and what is listed.
 */
#include "lib/settings/option_table.h"

#include <cstring>
#include <iterator>

namespace {

using T = OptionTexts;
// Short names that keep the rows of OPTIONS narrow; the rarer SINGLE_RUN and VERIFY are written
// out there.
constexpr OptionScope CHECK = OptionScope::CHECK;
constexpr OptionScope RUN = OptionScope::RUN;

// Ends with an empty line, so that the line of rank 1 can follow directly.
constexpr const char USAGE_HEAD[] =
    "******************************************************************\n"
    " VELTA PALLEX MISR Generator \t V0.2.6\n"
    "******************************************************************\n\n"
    "Usage of VELTA MISR generator\n\n"
    "TOLVANE <params>\n\n"
    "with <params> are:\n\n";

// Where the words of an enumeration start on their lines of the usage text.
constexpr const char USAGE_WORD_INDENT[] = "                               ";

// Opens with a line break because the last option's line has already ended: the two together leave
// one empty line before the note.
constexpr const char USAGE_TAIL[] =
    "\n"
    "Note:                       - MCR value, low, mid, and high block select values must be in "
    "hexadecimal format such as 0x???? or ???? (with or without 0x prefixed).\n"
    "                            - Do not put any '=' or ':' between a parameter and its value, "
    "only spaces are accepted. For example, passing -t=CF or -ea:HS or -as0 is wrong.\n\n"
    "Correct examples:\n"
    "  TOLVANE -t CF -m 0x370 -i true -bi 0 -ba 0x40000 -ea HS -as 0 -hi 0xF -s Data.sx\n"
    "  TOLVANE -t df -m 220 -ea 327 -as 1 -ba 40000 -lo 2 -s Data.sx -o out.txt\n";

}  // namespace

// clang-format off
const OptionSpec OPTIONS[] = {
    // The options of a check, and --c-symbol, in the order in which the command line of a
    // checks run refuses them.
    {"-t", "--flash-type", CHECK, ValueRule::ENUM, &T::flashTypeText, "Flash type",
     &FLASH_TYPE_TEXTS, 3,
     "  -t,  --flash-type         Flash type, one of the below values.\n"},
    {"-m", "--mcr-value", CHECK, ValueRule::HEX, &T::mcrText, "MCR value", nullptr, 5,
     "  -m,  --mcr-value          16 most significant bits in MCR register in hexadecimal "
     "format.\n"},
    {"-i", "--interleaved", CHECK, ValueRule::FLAG, &T::interleavedText, "Interleave flag",
     &BOOL_TEXTS, 6,
     "  -i,  --interleaved        Flag to indicate if there is any block space interleaved.\n"},
    {"-bi", "--bank-index", CHECK, ValueRule::ENUM, &T::bankIndexText, "Bank index", &BANK_TEXTS, 7,
     "  -bi, --bank-index         Index of the bank to calculate MISR value. "
     "This parammeter is required in case the Interleaved flag is present as TRUE.\n"},
    {"-ea", "--ecc-algorithm", CHECK, ValueRule::ENUM, &T::eccText, "ECC algorithm", &ECC_TEXTS, 8,
     "  -ea, --ecc-algorithm      The algorithm applied to calculate ECC.\n"},
    {"-as", "--address-sequence", CHECK, ValueRule::ENUM, &T::sequenceText, "Address sequence",
     &SEQUENCE_TEXTS, 9,
     "  -as, --address-sequence   The address sequence to be used during array integrity "
     "checks.\n"},
    {"-lo", "--low-block-select", CHECK, ValueRule::HEX, &T::lowSelectText, "low block select",
     nullptr, 10,
     "  -lo, --low-block-select   This is a Bit-mapped value. Select the blocks in the low address "
     "space of single bank to be used for MISR generation by setting 1 to the appropriate bit.\n"},
    {"-mi", "--mid-block-select", CHECK, ValueRule::HEX, &T::midSelectText, "mid block select",
     nullptr, 11,
     "  -mi, --mid-block-select   Same as -lo but for the mid address space.\n"},
    {"-hi", "--high-block-select", CHECK, ValueRule::HEX, &T::highSelectText, "high block select",
     nullptr, 12,
     "  -hi, --high-block-select  Same as -lo and -mi but for the high address space.\n"},
    {"-ba", "--base-address", CHECK, ValueRule::HEX, &T::baseAddressText, "base address", nullptr, 4,
     "  -ba,  --base-addr         Base address of flash module compared to global address.\n"},
    {nullptr, "--insert-address", CHECK, ValueRule::STRICT_HEX, &T::insertAddressText,
     "insert address", nullptr, 0, nullptr},
    {nullptr, "--insert-symbol", CHECK, ValueRule::NAME, &T::insertSymbolText, "insert symbol",
     nullptr, 0, nullptr},
    {nullptr, "--c-symbol", OptionScope::SINGLE_RUN, ValueRule::NAME, &T::cSymbolText, "C symbol",
     nullptr, 0, nullptr},
    // The options of the whole run.
    {"-h", "--help", RUN, ValueRule::NONE, nullptr, "help", nullptr, 1,
     "  -h,  --help               Print this usage instructions.\n"},
    {"-s", "--srecord-file", RUN, ValueRule::PATH, &T::sRecordPath, "s-record file", nullptr, 2,
     "  -s,  --srecord-file       A file contains the data user wants to write to flash.\n"},
    // The outputs, in the order in which their names are checked against each other.
    {"-o", "--out-file", RUN, ValueRule::OUTPUT, &T::outPath, "output", nullptr, 13,
     "  -o,  --out-file           Output file name. This contains the MISR value generated.\n"},
    {nullptr, "--json-file", RUN, ValueRule::RECORD, &T::jsonPath, "JSON record", nullptr, 0,
     nullptr},
    {nullptr, "--map-file", RUN, ValueRule::OUTPUT, &T::mapPath, "block map", nullptr, 0, nullptr},
    {nullptr, "--c-file", RUN, ValueRule::RECORD, &T::cFilePath, "C file", nullptr, 0, nullptr},
    {nullptr, "--h-file", RUN, ValueRule::OUTPUT, &T::hFilePath, "C header", nullptr, 0, nullptr},
    {nullptr, "--patched-srecord-file", RUN, ValueRule::OUTPUT, &T::patchedPath,
     "patched s-record", nullptr, 0, nullptr},
    {nullptr, "--require-data", RUN, ValueRule::FLAG, &T::requireDataText, "Require data flag",
     &BOOL_TEXTS, 0, nullptr},
    {nullptr, "--quiet", RUN, ValueRule::FLAG, &T::quietText, "Quiet flag", &BOOL_TEXTS, 0,
     nullptr},
    {nullptr, "--input-format", RUN, ValueRule::ENUM, &T::inputFormatText, "Input format",
     &INPUT_FORMAT_TEXTS, 0, nullptr},
    {nullptr, "--binary-address", RUN, ValueRule::STRICT_HEX, &T::binaryAddressText,
     "binary address", nullptr, 0, nullptr},
    {nullptr, "--checks-file", RUN, ValueRule::PATH, &T::checksPath, "checks file", nullptr, 0,
     nullptr},
    {nullptr, "--expect", OptionScope::VERIFY, ValueRule::PATH, &T::expectPath, "expect file",
     nullptr, 0, nullptr},
    {nullptr, "--explain", OptionScope::VERIFY, ValueRule::WORDS, &T::explainText, "explain",
     nullptr, 0, nullptr},
};
// clang-format on

const std::size_t OPTION_COUNT = std::size(OPTIONS);

// Names are compared exactly, case included: -ba finds the base address, -BA finds nothing. name
// must not be null, as it goes straight to strcmp.
const OptionSpec* FindOption(const char* name) {
  for (const OptionSpec& option : OPTIONS) {
    // Long-only options such as --quiet have a null short name, which must be ruled out before
    // strcmp; a long name is present in every row and needs no test.
    if ((option.shortName != nullptr && std::strcmp(name, option.shortName) == 0) ||
        std::strcmp(name, option.longName) == 0) {
      return &option;
    }
  }
  return nullptr;
}

const OptionSpec* OptionOf(const char* OptionTexts::*text) {
  for (const OptionSpec& option : OPTIONS) {
    // Compares pointers to members, not texts, so no OptionTexts object is needed:
    // &OptionTexts::mcrText finds -m. A null pointer finds -h, the one row that sets no text.
    if (option.text == text) return &option;
  }
  return nullptr;
}

bool IsOutput(const OptionSpec& option) {
  // RECORD files are written too, so a test for OUTPUT alone would miss --json-file and --c-file.
  return option.rule == ValueRule::OUTPUT || option.rule == ValueRule::RECORD;
}

// Gives -o, --json-file, --map-file, --c-file, --h-file and --patched-srecord-file, in that order.
// The pointers lead into the static table, so the caller has nothing to free.
std::vector<const OptionSpec*> OutputOptions() {
  std::vector<const OptionSpec*> outputs;
  for (const OptionSpec& option : OPTIONS) {
    if (IsOutput(option)) outputs.push_back(&option);
  }
  return outputs;
}

const char* OptionName(const OptionSpec& option) {
  // The flash type is named -t, while the JSON record, which has no short name, is named
  // --json-file.
  return option.shortName != nullptr ? option.shortName : option.longName;
}

std::string UsageText() {
  std::string text = USAGE_HEAD;
  // Starts at 1 because 0 marks the options left out, whose usage is null. The ranks must run
  // without a gap: they now go from 1 to 13, so 14 finds no row and ends the loop, and an unused
  // rank in between would cut off all the options after it.
  for (unsigned rank = 1;; ++rank) {
    const OptionSpec* found = nullptr;
    for (const OptionSpec& option : OPTIONS) {
      // The scan does not stop at a match, so of two rows with the same rank the later one would
      // be printed and the earlier one lost.
      if (option.usageRank == rank) found = &option;
    }
    if (found == nullptr) break;
    const OptionSpec& option = *found;
    // An option with a rank above 0 needs a usage line, since appending a null pointer to a string
    // is undefined.
    text += option.usage;
    if (option.words == nullptr) continue;
    for (std::size_t k = 0; k < option.words->count; ++k) {
      const EnumText& word = option.words->rows[k];
      // A row that gets past this test must have a digit, because the digit is appended untested.
      if (word.usageMeaning == nullptr) continue;
      text += USAGE_WORD_INDENT;
      text += word.digit;
      // The row of FLASH_CF becomes "0 or CF - C Flash" after the indent; an address sequence has
      // no usage word, so its line goes from the digit straight to the dash.
      if (word.usageWord != nullptr) text += std::string(" or ") + word.usageWord;
      text += std::string(" - ") + word.usageMeaning + "\n";
    }
  }
  return text + USAGE_TAIL;
}
