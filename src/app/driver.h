// One run of the tool, from the arguments to the exit.
#pragma once

#include <cstddef>
#include <cstdio>

#include "lib/base/check.h"
#include "lib/misr/misr.h"

// Runs the phases in their fixed order and ends the process; never returns.
[[noreturn]] void RunTolvane(int argc, const char* const* argv);

// True when the two paths name the same file: the same file on disk where both exist,
// otherwise the same path once made absolute and normalised (on Windows as Windows reads the
// names: trailing dots and blanks, \\?\ and \\.\ do not matter). Never for a device.
bool IsSameFile(const char* first, const char* second);

// Ends the run when an output file of the run names the S-record file or the file of another
// output, before any of them is opened; notes whether the outputs need the source facts.
void RefuseOutputClashes();

// Ends the run when an output file of the run names the file at inputPath, which the run reads
// (what names it in the message: "the expect file").
void RefuseOutputsOnFile(const char* inputPath, const char* what);

// Opens the -o file, if one is named, after refusing clashes between the files of the run;
// an existing file is left as it is until the report replaces it.
void OpenOutputFile();

// --c-symbol of a single run: a name that IsArrayName takes, and a C file to name it in; a
// name refused is told apart as no identifier or a keyword, or as a name reserved or taken.
void ValidateCSymbol(const char* text);

// Writes the report of each of the count checks (misrs[k] the words of checks[k]) to stream:
// a check with a name is headed by the line "Check NAME".
void PrintReports(std::FILE* stream, const sCheck* checks, const sMISR* misrs, std::size_t count);

// Writes the reports to the -o file and closes it, to be put in place with the new outputs;
// a write that fails ends the run.
void WriteOutputFile(const sCheck* checks, const sMISR* misrs, std::size_t count);

// Writes the new output files that the run names, after the report, and puts them in place
// once all of them are complete.
void WriteNewOutputs(const sCheck* checks, const sMISR* misrs, std::size_t count);
