// The end of a run: its message, when it fails, and its outputs kept or taken back.
#pragma once

#include <string>

#include "lib/base/error.h"

inline constexpr const char* HINT_LINE =
    "Run TOLVANE without argument or with -h to see the usage.\n";

// Prints error on standard output in its form: "\n<text>\n" and the hint line, or the text alone.
void PrintError(const Error& error);

// error with prefix before its text: "checks.txt:3: " for a message about a line of a checks
// file.
Error PrefixedError(const std::string& prefix, Error error);

// The end of a run short of the end of the process, which main makes with the status returned:
// stops the threads that read the input file, then keeps the new outputs when keepOutputs
// (--explain ends with status 2, its files written, when the device's words differ) or takes
// them back. A run whose standard output could not be written, or whose outputs could not be
// kept, ends with status 1.
int EndRun(int status, bool keepOutputs);
