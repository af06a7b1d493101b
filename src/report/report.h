// The result report: parameter summary and the sMISR initializer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "misr/misr.h"

// The tool's version, as the usage text shows it and the build outputs record it.
inline constexpr const char* TOLVANE_VERSION = "0.2.6";

// The report's names of a flash type ("C Flash", "D Flash", "Optimized D Flash") and of an ECC
// algorithm ("Hamming code", "Hsiao", "32+7ECC").
const char* FlashTypeName(std::uint8_t flashType);
const char* EccName(std::uint8_t eccAlgorithm);

// The number of MISR words that the report prints for the run's flash type: 5 for C Flash and
// D Flash, 2 for Optimized D Flash.
unsigned ReportedWordCount();

// Writes the report for the run's settings and the given words to stream.
void PrintReport(std::FILE* stream, sMISR misr);
