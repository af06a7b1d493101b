// The files that a run writes: that none of them names a file that the run reads or another
// of them, and the -o file opened before the input is read.
#pragma once

#include "app/run_settings.h"
#include "lib/base/error.h"

// True when the two paths name the same file: the same file on disk where both exist,
// otherwise the same path once made absolute and normalised (on Windows as Windows reads the
// names: trailing dots and blanks, \\?\ and \\.\ do not matter). Never for a device.
bool IsSameFile(const char* first, const char* second);

// Refuses an output file of the run that names the file at inputPath, which the run reads
// (what names it in the message: "the expect file").
Status RefuseOutputsOnFile(const sRunSettings& settings, const char* inputPath, const char* what);

// Refuses an output file of the run that names the S-record file or the file of another
// output, before any of them is opened, and an existing output file that may not be written;
// notes whether the outputs need the source facts. Then opens the -o file, if one is named: an
// existing file is left as it is until the report replaces it.
Status OpenOutputFile(sRunSettings& settings);
