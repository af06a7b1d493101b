// A run of checks: every check computed from one reading of the input file, its report, its
// files and its verdict. The command line's single check is a run of one check without a name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/checks_file.h"
#include "app/run_settings.h"
#include "lib/base/check.h"
#include "lib/base/error.h"
#include "lib/flash/flash_image.h"
#include "lib/output/insert_symbol.h"

// The checks of a run, their settings validated, and how the messages name each one.
struct sRunChecks {
  // The option texts of the command line and the run-wide settings read from them.
  sRunSettings settings{};
  sChecksFile file;  // the checks file read, whose words the names and texts point into
  std::vector<sCheck> checks;
  // What comes before a message about each check: "PATH:LINE: " for a line of a checks file,
  // nothing for the command line's check.
  std::vector<std::string> prefixes;
  // The images of the checks, freed with the run once it has ended.
  FlashImages images;
  // The image of the first check where it was created as the check was validated (the command
  // line's check); null when the run creates it.
  std::uint8_t* firstImage = nullptr;
  // The ELF file that the insert symbols were resolved in, which the loading checks again.
  sInsertSymbols symbols;
};

// How a run ends: its status, and whether its new outputs are kept.
struct sRunEnd {
  int status;
  bool keepOutputs;
};

// Whether two checks read the same array: the same flash type, array size, effective base
// address, interleave flag and bank, so that the input file gives them the same image.
bool ShareImage(const sCheckSettings& first, const sCheckSettings& second);

// The check of checks (count of them) that reads, through its own mapping, a selected line
// holding one of the size bytes from address on; null when none does. The check at skip is
// left out.
const sCheck* CheckReadingSlot(const sCheck* checks, std::size_t count, std::size_t skip,
                               std::uint32_t address, std::uint32_t size);

// --require-data and --quiet into the run-wide settings, for every check of the run.
Status ReadRunFlags(sRunSettings& settings);

// The checks of the checks file of --checks-file, each line validated as the command line's
// options are, its messages after "PATH:LINE: ", its hexadecimal values strictly; with the
// run-wide options of the command line, which may not give the options of a check.
Status ReadChecksOfFile(sRunChecks* run);

// Runs the checks of run, validated up to their slots and the input format: --expect and
// --explain, the slots that symbols name, the outputs; then loads the input file once for all of
// them, computes them, prints their reports and verdict and writes the files of the run. A slot
// whose words would overwrite data of the input file is refused before the report. The images
// are created here (but firstImage), one for the checks that read the same array.
Result<sRunEnd> RunChecks(sRunChecks* run);
