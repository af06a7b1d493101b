// The one table of the options: their names, where they may be given, how their values are
// read, and the usage text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "lib/settings/enum_texts.h"

// The text of every option, as given (null when absent): the command line's, or those of one
// line of a checks file.
struct OptionTexts {
  const char* sRecordPath;
  const char* flashTypeText;
  const char* mcrText;
  const char* interleavedText;
  const char* bankIndexText;
  const char* eccText;
  const char* sequenceText;
  const char* lowSelectText;
  const char* midSelectText;
  const char* highSelectText;
  const char* outPath;
  const char* baseAddressText;

  const char* jsonPath;
  const char* mapPath;
  const char* cFilePath;
  const char* requireDataText;
  const char* insertAddressText;
  const char* patchedPath;
  const char* inputFormatText;
  const char* binaryAddressText;
  const char* cSymbolText;  // the name of the array in the C file
  const char* checksPath;
  const char* quietText;         // true: a run that succeeds prints nothing on standard output
  const char* expectPath;        // a file of the words that the run must give
  const char* explainText;       // the words that a device gave, or a file of them
  const char* hFilePath;         // the header of the C file's arrays
  const char* insertSymbolText;  // the ELF symbol of the slot, instead of --insert-address
};

// Where an option may be given.
enum class OptionScope : unsigned char {
  // A check's own: on its line of a checks file, or on the command line of a single run.
  CHECK,
  // The whole run's: on the command line, with or without a checks file; a checks-file line
  // refuses it as the run's.
  RUN,
  // The single run's: on the command line without a checks file only; a checks-file line
  // refuses it as the run's.
  SINGLE_RUN,
  // The words that the run is compared with: on the command line; a checks-file line does not
  // know the name.
  VERIFY,
};

// How an option's value is read.
enum class ValueRule : unsigned char {
  NONE,        // no value: -h stands alone
  HEX,         // hexadecimal: the trailing digit run on the command line, strictly in a checks file
  STRICT_HEX,  // one to eight hexadecimal digits after an optional 0x, wherever given
  ENUM,        // a word or a digit of its enumeration's table
  FLAG,        // true or false (any case), 1 or 0
  PATH,        // a file that the run reads
  OUTPUT,      // a file that the run writes
  RECORD,      // a file that the run writes, which records the input file's size and SHA-256
  NAME,        // a name: a C identifier, an ELF symbol, an input format
  WORDS,       // words, or a file of them
};

struct OptionSpec {
  const char* shortName;  // null for a long name only
  const char* longName;
  OptionScope scope;
  ValueRule rule;
  const char* OptionTexts::*text;  // what the option sets; null for -h
  const char* what;                // how the messages name the value (an output: the file)
  const EnumTexts* words;          // the accepted words of ENUM and FLAG values; else null
  unsigned char usageRank;         // its place in the usage text, from 1; 0 when omitted
  const char* usage;               // its line of the usage text; null when omitted
};

// Every option: those of a check first, in the order in which a checks run refuses them on the
// command line; the outputs in the order in which their names are checked. Names are unique.
extern const OptionSpec OPTIONS[];
extern const std::size_t OPTION_COUNT;

// The option with this short or long name; null for none.
const OptionSpec* FindOption(const char* name);

// The option that sets text; null for none.
const OptionSpec* OptionOf(const char* OptionTexts::*text);

// Whether the option names a file that the run writes (OUTPUT or RECORD).
bool IsOutput(const OptionSpec& option);

// The options that name a file that the run writes, in the table's order.
std::vector<const OptionSpec*> OutputOptions();

// The name that messages give an option by: its short name, or its long one when it has none.
const char* OptionName(const OptionSpec& option);

// The usage text, printed for no argument or -h.
std::string UsageText();
