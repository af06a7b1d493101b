// One check's options as a line of a checks file gives them after the check's name, read and
// validated into the check's settings.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "lib/base/check.h"
#include "lib/base/error.h"
#include "lib/settings/option_table.h"

// Reads the option words of one check, name and value by turns: each name one of a check's
// options (short or long), given at most once, and followed by its value. Stores the value
// words in texts (their pointers, which must outlive texts); the options of the whole run and
// unknown names are refused.
Status ReadCheckWords(const std::vector<const char*>& words, OptionTexts* texts);

struct CheckOptions {
  sCheckSettings settings;  // validated; hasSlot and insertAddress are left 0
  // The slot options as given, checked against the patched file only: "" when absent.
  std::string insertAddress;
  std::string insertSymbol;
};

// Reads text, the options of one check as on a line of a checks file after the check's name
// (for example "-m 0x000F1A3C -t 1 -ba 0x08000000 -lo 0xFFF"): words separated by blanks and
// tabs, read by ReadCheckWords, and their values validated as a checks file's are, the
// hexadecimal ones strictly; a null text is an empty one. The error is the message of the command
// line without the "PATH:LINE: " that it puts before a checks file's messages.
Result<CheckOptions> ParseCheckOptions(const char* text);
