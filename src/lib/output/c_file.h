// The C source file of a run: the expected MISR words as a definition that a firmware build
// compiles, or includes, without editing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/base/check.h"
#include "lib/misr/misr.h"
#include "lib/output/file_sha256_text.h"

// Appends the C file for the check's settings and the given words to out: a comment with the
// tool version, the settings and the S-record file's name and SHA-256 (as sha gives it), the
// record type (sMISR, or sMISR_DFO for Optimized D Flash) behind #ifndef of its macro, which
// it then defines, the placement macros (as the header has them) and the array symbol
// (exp_MISR unless --c-symbol names another) with the words of the report, of external and,
// in C++, C linkage whatever the qualifiers.
void WriteCFile(std::string& out, const sCheckSettings& settings, const sRunFiles& files,
                const sMISR& misr, const char* symbol, sSha256Text& sha);

// Appends the C file of the count checks of a checks file (misrs[k] the words of checks[k]):
// each check's array under its name, of type sMISR (five words, C Flash and D Flash) or
// sMISR_DFO (two words, Optimized D Flash); each type that is used behind #ifndef
// TOLVANE_HAVE_SMISR or TOLVANE_HAVE_SMISR_DFO, which it then defines.
void WriteChecksCFile(std::string& out, const sCheck* checks, const sMISR* misrs, std::size_t count,
                      const sRunFiles& files, sSha256Text& sha);

// Appends the header of the C file of a single run: behind the include guard TOLVANE_H_<symbol>,
// the record type of the flash type as the C file declares it, the placement macros
// TOLVANE_MISR_QUALIFIERS and TOLVANE_MISR_ATTRIBUTES (empty unless defined), and an extern
// declaration of the array, of C linkage in C++, with the macros where the definition has them.
void WriteHFile(std::string& out, std::uint8_t flashType, const char* symbol);

// The same for the C file of the count checks of a checks file: the guard is named after the
// first check, and each check's array is declared under its name.
void WriteChecksHFile(std::string& out, const sCheck* checks, std::size_t count);

// Appends text as a C string literal: a backslash and a double quote escaped, '*', '?', control
// characters, DEL and every byte from 0x80 on as three octal digits.
void WriteCStringLiteral(std::string& out, const char* text);
