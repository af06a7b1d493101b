// A run of a checks file: every check of the file computed from one reading of the input file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/base/check.h"

// Whether two checks read the same array: the same flash type, array size, effective base
// address, interleave flag and bank, so that the input file gives them the same image.
bool ShareImage(const sCheckSettings& first, const sCheckSettings& second);

// The check of checks (count of them) that reads, through its own mapping, a selected line
// holding one of the size bytes from address on; null when none does. The check at skip is
// left out.
const sCheck* CheckReadingSlot(const sCheck* checks, std::size_t count, std::size_t skip,
                               std::uint32_t address, std::uint32_t size);

// Runs the checks file of --checks-file with the run-wide options of the command line and
// ends the process; never returns.
[[noreturn]] void RunChecksFile();
