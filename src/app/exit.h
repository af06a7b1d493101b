// The only ways a run ends.
#pragma once

#include <string>
#include <utility>

#include "lib/base/error.h"

inline constexpr const char* HINT_LINE =
    "Run TOLVANE without argument or with -h to see the usage.\n";

// Prints "\n<message>\n" and the hint line on standard output, then ends with status 1.
[[noreturn]] void FailWithHint(const char* message);

// Prints "<format with text>" alone (no blank line, no hint line) and ends with status 1.
// The format takes exactly one %s.
[[noreturn]] void FailWithLine(const char* format, const char* text);

// Prints error in its form, as the two functions above print theirs (the prefix before its
// text), and ends with status 1.
[[noreturn]] void FailWith(const Error& error);

// Ends the run with the error of a failed step; returns otherwise (with the value of a Result).
inline void OrFail(const Status& status) {
  if (!status.ok()) FailWith(status.error());
}
template <typename T>
T OrFail(Result<T> result) {
  if (!result.ok()) FailWith(result.error());
  return std::move(result).value();
}

// Puts prefix (copied; null or empty for none) before every message of the two functions
// above until it is changed: "checks.txt:3: " while a line of a checks file is validated.
void SetMessagePrefix(const char* prefix);

// Prints error as FailWith does, without ending the process.
void PrintError(const Error& error);

// error with prefix before its text, where SetMessagePrefix would put it: "checks.txt:3: " for a
// message about a line of a checks file.
Error PrefixedError(const std::string& prefix, Error error);

// The end of a run short of the end of the process, which main makes with the status returned:
// releases the flash images, then keeps the new outputs when keepOutputs (--explain ends with
// status 2, its files written, when the device's words differ) or takes them back. A run whose
// standard output could not be written, or whose outputs could not be kept, ends with status 1.
int EndRun(int status, bool keepOutputs);

// Releases the flash images and ends the process. A run whose standard output could not be
// written ends with status 1 whatever status was asked for. The new outputs are kept after
// status 0 and taken back after any other.
[[noreturn]] void ExitProgram(int status);
