// The only ways a run ends.
#pragma once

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

// Releases the flash images and ends the process. A run whose standard output could not be
// written ends with status 1 whatever status was asked for. The new outputs are kept after
// status 0 and taken back after any other.
[[noreturn]] void ExitProgram(int status);

// The same, but the new outputs are kept after any status but 1: --explain ends with status 2
// when the device's words differ, its files written.
[[noreturn]] void ExitProgramWithOutputs(int status);
