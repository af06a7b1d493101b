// The result report: parameter summary and the sMISR initializer.
#pragma once

#include <cstdint>
#include <string>

#include "lib/base/check.h"
#include "lib/misr/misr.h"

// The project's version (CMakeLists.txt), as --version prints it, the build outputs record it
// and the usage text shows it.
inline constexpr const char* TOLVANE_VERSION = TOLVANE_PROJECT_VERSION;

// The report's names of a flash type ("C Flash", "D Flash", "Optimized D Flash") and of an ECC
// algorithm ("Hamming code", "Hsiao", "32+7ECC").
const char* FlashTypeName(std::uint8_t flashType);
const char* EccName(std::uint8_t eccAlgorithm);

// The number of MISR words that the report prints for a flash type: 5 for C Flash and
// D Flash, 2 for Optimized D Flash.
unsigned ReportedWordCount(std::uint8_t flashType);

// Appends the report for the check's settings, the run's files and the given words to out.
void WriteReport(std::string& out, const sCheckSettings& settings, const sRunFiles& files,
                 sMISR misr);
