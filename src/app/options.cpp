/*
 * Tells a usage or version request from a run by the argument count first, then stores each value
 * of a run, unparsed, through the member pointer of its option's table entry.
 */
#include "app/options.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/exit.h"
#include "app/run_settings.h"
#include "lib/input/formatted.h"
#include "lib/output/report.h"
#include "platform/paths.h"

Result<eArguments> ReadArguments(int argc, const char* const* argv, OptionTexts* texts) {
  const int count = argc - 1;
  // An argc of 0 gives -1 and ends here too.
  if (count <= 0) return eArguments::USAGE;
  if (count == 1) {
    if (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0 ||
        IsPlatformHelpRequest(argv[1])) {
      return eArguments::USAGE;
    }
    if (std::strcmp(argv[1], "--version") == 0) return eArguments::VERSION;
    return HintError("Wrong number of arguments.");
  }
  // Names and values alternate: "-as 1 -lo" counts 3 and leaves a name without its value.
  if (count % 2 != 0) return HintError("Wrong number of arguments.");
  for (int i = 1; i + 1 < argc; i += 2) {
    const char* name = argv[i];
    const OptionSpec* option = FindOption(name);
    // -h stands alone: as the name of a pair it is no option.
    if (option == nullptr || option->text == nullptr) {
      return LineError(Formatted("Unexpected argument: %s.\n", name) + HINT_LINE);
    }
    // A repeated option overwrites its earlier text, so the last one counts.
    texts->*(option->text) = argv[i + 1];
  }
  return eArguments::RUN;
}

void PrintUsage() {
  std::fputs(UsageText().c_str(), stdout);
}
