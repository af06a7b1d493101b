#include "app/driver.h"

#include <cstdio>
#include <new>
#include <string>

#include "app/checks_run.h"
#include "app/exit.h"
#include "app/options.h"
#include "app/output_set.h"
#include "app/run_settings.h"
#include "lib/flash/flash_image.h"
#include "lib/input/formatted.h"
#include "lib/input/input_file.h"
#include "lib/output/c_names.h"
#include "lib/output/patched_output.h"
#include "lib/output/report.h"
#include "lib/settings/check_settings.h"

namespace {

// --c-symbol of a single run: a name that IsArrayName takes, and a C file to name it in; a
// name refused is told apart as no identifier or a keyword, or as a name reserved or taken.
Status ValidateCSymbol(const sRunSettings& settings, const char* text) {
  if (text == nullptr) return {};
  const eArrayName kind = ClassifyArrayName(text);
  if (kind == ARRAY_NAME_NOT_IDENTIFIER || kind == ARRAY_NAME_KEYWORD) {
    return HintError(
        "Invalid input of C symbol: not a C identifier of at most 63 characters, nor a keyword.");
  }
  if (kind == ARRAY_NAME_RESERVED) {
    return HintError(
        "Invalid input of C symbol: a name reserved by C or C++, or declared by <stdint.h>, "
        "<stddef.h> or the C file.");
  }
  if (settings.cFilePath == nullptr && settings.hFilePath == nullptr) {
    return HintError(
        "Invalid input of C symbol: it names the array of --c-file, which is not given.");
  }
  return {};
}

// The command line's one check, without a name, validated up to its slot, its image created.
Status ReadCommandLineCheck(sRunChecks* run) {
  sRunSettings& settings = run->settings;
  const sRunFiles files = RunFiles(settings);
  run->checks.assign(1, sCheck{});
  run->prefixes.assign(1, std::string());
  sCheck& check = run->checks[0];
  const OptionTexts& texts = settings;
  TOLVANE_TRY(ValidateCheckTexts(texts, LAX_HEX, &check.settings));
  const Result<std::uint8_t*> image = run->images.Create(check.settings.arraySize);
  if (!image.ok()) return image.error();
  run->firstImage = *image;
  TOLVANE_TRY(ReadRunFlags(settings));
  check.settings.requireData = settings.requireData;
  TOLVANE_TRY(
      ValidateInsertAddress(texts.insertAddressText, texts.insertSymbolText, files, &check));
  TOLVANE_TRY(ValidateInputFormat(settings.inputFormatText, settings.binaryAddressText,
                                  &settings.inputFormat, &settings.binaryAddress));
  return ValidateCSymbol(settings, settings.cSymbolText);
}

Result<sRunEnd> RunPhases(int argc, const char* const* argv, sRunChecks* run) {
  sRunSettings& settings = run->settings;
  const Result<eArguments> asked = ReadArguments(argc, argv, &settings);
  if (!asked.ok()) return asked.error();
  if (*asked == eArguments::USAGE) {
    PrintUsage();
    return sRunEnd{0, true};
  }
  if (*asked == eArguments::VERSION) {
    std::printf("tolvane %s\n", TOLVANE_VERSION);
    return sRunEnd{0, true};
  }
  TOLVANE_TRY(settings.checksPath != nullptr ? ReadChecksOfFile(run) : ReadCommandLineCheck(run));
  return RunChecks(run);
}

Result<sRunEnd> RunPhasesInMemory(int argc, const char* const* argv, sRunChecks* run) {
  sRunSettings& settings = run->settings;
  try {
    return RunPhases(argc, argv, run);
  } catch (const std::bad_alloc&) {
    // Beyond the images, what a run holds grows with its input file: the pages of its data,
    // the text of a patched copy. The outputs are taken back like after any failed run.
    return LineError(Formatted("Not enough memory to read the s-record file: %s.\n",
                               settings.sRecordPath != nullptr ? settings.sRecordPath : ""));
  }
}

}  // namespace

int RunTolvane(int argc, const char* const* argv) {
  RunOutputs().CatchSignals();
  // The checks outlive the end of the run: the threads that read the input file into their
  // images are stopped there.
  sRunChecks run;
  const Result<sRunEnd> end = RunPhasesInMemory(argc, argv, &run);
  // The one place where a run that fails is told: its message, then status 1, every new
  // output taken back.
  if (!end.ok()) {
    PrintError(end.error());
    return EndRun(1, false);
  }
  return EndRun(end->status, end->keepOutputs);
}
