#include "app/options.h"

#include <cstdio>
#include <cstring>

#include "app/exit.h"
#include "app/run_settings.h"
#include "lib/output/report.h"
#include "platform/paths.h"

namespace {

struct sOptionName {
  const char* shortName;
  const char* longName;
  const char* sRunSettings::*field;
};

// Names are compared in this order, short name before long name.
constexpr sOptionName OPTION_TABLE[] = {
    {"-s", "--srecord-file", &sRunSettings::sRecordPath},
    {"-t", "--flash-type", &sRunSettings::flashTypeText},
    {"-m", "--mcr-value", &sRunSettings::mcrText},
    {"-as", "--address-sequence", &sRunSettings::sequenceText},
    {"-ea", "--ecc-algorithm", &sRunSettings::eccText},
    {"-i", "--interleaved", &sRunSettings::interleavedText},
    {"-bi", "--bank-index", &sRunSettings::bankIndexText},
    {"-hi", "--high-block-select", &sRunSettings::highSelectText},
    {"-mi", "--mid-block-select", &sRunSettings::midSelectText},
    {"-lo", "--low-block-select", &sRunSettings::lowSelectText},
    {"-o", "--out-file", &sRunSettings::outPath},
    {"-ba", "--base-address", &sRunSettings::baseAddressText},
};

struct sExtensionName {
  const char* longName;
  const char* sRunSettings::*field;
};

// The extensions have long names only; they are compared after the twelve names above. The
// usage text shows none of them.
constexpr sExtensionName EXTENSION_TABLE[] = {
    {"--json-file", &sRunSettings::jsonPath},
    {"--map-file", &sRunSettings::mapPath},
    {"--require-data", &sRunSettings::requireDataText},
    {"--c-file", &sRunSettings::cFilePath},
    {"--insert-address", &sRunSettings::insertAddressText},
    {"--patched-srecord-file", &sRunSettings::patchedPath},
    {"--input-format", &sRunSettings::inputFormatText},
    {"--binary-address", &sRunSettings::binaryAddressText},
    {"--c-symbol", &sRunSettings::cSymbolText},
    {"--checks-file", &sRunSettings::checksPath},
    {"--quiet", &sRunSettings::quietText},
    {"--expect", &sRunSettings::expectPath},
    {"--explain", &sRunSettings::explainText},
    {"--h-file", &sRunSettings::hFilePath},
    {"--insert-symbol", &sRunSettings::insertSymbolText},
};

// The field that the option name sets, or null for a name that no table knows.
const char* sRunSettings::*FindOptionField(const char* name) {
  for (const sOptionName& option : OPTION_TABLE) {
    if (std::strcmp(name, option.shortName) == 0 || std::strcmp(name, option.longName) == 0) {
      return option.field;
    }
  }
  for (const sExtensionName& option : EXTENSION_TABLE) {
    if (std::strcmp(name, option.longName) == 0) return option.field;
  }
  return nullptr;
}

const char USAGE_TEXT[] =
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
    "  -m,  --mcr-value          16 most significant bits in MCR register in hexadecimal "
    "format.\n"
    "  -i,  --interleaved        Flag to indicate if there is any block space interleaved.\n"
    "                               0 or False - no interleave\n"
    "                               1 or True - have interleave\n"
    "  -bi, --bank-index         Index of the bank to calculate MISR value. "
    "This parammeter is required in case the Interleaved flag is present as TRUE.\n"
    "  -ea, --ecc-algorithm      The algorithm applied to calculate ECC.\n"
    "                               0 or HM - old Hamming code algorithm\n"
    "                               1 or HS - Hsiao algorithm\n"
    "                               2 or 327 - 32+7ECC algorithm\n"
    "  -as, --address-sequence   The address sequence to be used during array integrity "
    "checks.\n"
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

}  // namespace

void PrintUsage() {
  std::fputs(USAGE_TEXT, stdout);
}

void ParseArguments(int argc, const char* const* argv) {
  const int count = argc - 1;
  if (count <= 0) {
    PrintUsage();
    ExitProgram(0);
  }
  if (count == 1) {
    if (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0 ||
        IsPlatformHelpRequest(argv[1])) {
      PrintUsage();
      ExitProgram(0);
    }
    if (std::strcmp(argv[1], "--version") == 0) {
      std::printf("tolvane %s\n", TOLVANE_VERSION);
      ExitProgram(0);
    }
    FailWithHint("Wrong number of arguments.");
  }
  if (count % 2 != 0) {
    FailWithHint("Wrong number of arguments.");
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    const char* name = argv[i];
    const char* sRunSettings::*field = FindOptionField(name);
    if (field == nullptr) {
      std::printf("Unexpected argument: %s.\n", name);
      std::fputs(HINT_LINE, stdout);
      ExitProgram(1);
    }
    runSettings.*field = argv[i + 1];
  }
}
