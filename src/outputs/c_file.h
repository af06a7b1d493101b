// The C source file of a run: the expected MISR words as a definition that a firmware build
// compiles, or includes, without editing.
#pragma once

#include <cstdio>

#include "core/check.h"
#include "misr/misr.h"

// Writes the C file for the check's settings and the given words to stream: a comment with the
// tool version, the settings and the S-record file's name and SHA-256 (from sourceFacts), the
// sMISR type behind #ifndef TOLVANE_HAVE_SMISR, and exp_MISR with the words of the report.
// Checks no write result; the caller does.
void WriteCFile(std::FILE* stream, const sCheckSettings& settings, const sRunFiles& files,
                const sMISR& misr);

// Writes text as a C string literal, quotes included, that is also safe inside a /* */
// comment: printable ASCII stays as it is, except that a backslash is written \\, a double
// quote \", and '*', '?', control characters, DEL and every byte from 0x80 on as a three-digit
// octal escape (\052 for '*'). Without '*' no comment can end or begin, without '?' no trigraph
// forms, and without control bytes no line ends.
void WriteCStringLiteral(std::FILE* stream, const char* text);
