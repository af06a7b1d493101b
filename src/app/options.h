// The command line's option/value pairs and the usage text.
#pragma once

#include "lib/base/error.h"
#include "lib/settings/option_table.h"

// What the arguments ask for.
enum class eArguments : unsigned char {
  RUN,      // a run, with the option texts stored
  USAGE,    // no argument, or a lone "-h"/"--help" (or "/?" on Windows): the usage text
  VERSION,  // a lone "--version": "tolvane VERSION"
};

// Stores the text of every option pair of argv in texts (pointers to the arguments
// themselves). Refuses a wrong argument count and an unknown option name.
Result<eArguments> ReadArguments(int argc, const char* const* argv, OptionTexts* texts);

void PrintUsage();
