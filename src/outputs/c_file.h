// The C source file of a run: the expected MISR words as a definition that a firmware build
// compiles, or includes, without editing.
#pragma once

#include <cstddef>
#include <cstdio>

#include "core/check.h"
#include "misr/misr.h"

// Writes the C file for the check's settings and the given words to stream: a comment with the
// tool version, the settings and the S-record file's name and SHA-256 (from sourceFacts), the
// record type (sMISR, or sMISR_DFO for Optimized D Flash) behind #ifndef of its macro, which
// it then defines, and the array symbol (exp_MISR unless --c-symbol names another) with the
// words of the report. Checks no write result; the caller does.
void WriteCFile(std::FILE* stream, const sCheckSettings& settings, const sRunFiles& files,
                const sMISR& misr, const char* symbol);

// Writes the C file of the count checks of a checks file (misrs[k] the words of checks[k]):
// each check's array under its name, of type sMISR (five words, C Flash and D Flash) or
// sMISR_DFO (two words, Optimized D Flash); each type that is used behind #ifndef
// TOLVANE_HAVE_SMISR or TOLVANE_HAVE_SMISR_DFO, which it then defines.
void WriteChecksCFile(std::FILE* stream, const sCheck* checks, const sMISR* misrs,
                      std::size_t count, const sRunFiles& files);

void WriteCStringLiteral(std::FILE* stream, const char* text);
