// Where the outputs that record a finished run go: each one that the run names is staged as a
// new output, to be put in place with the others.
#pragma once

#include <cstddef>

#include "lib/base/check.h"
#include "lib/base/error.h"
#include "lib/misr/misr.h"
#include "lib/output/verdict_record.h"

// What --expect and --explain found in this run, for the JSON record.
extern sVerdictRecord verdictRecord;

// Writes each of them that files names, for the checks of the run (named ones: of a checks
// file); the C file's array of a single check is called symbol. The error of the run's
// OutputSet when one cannot be opened or written. They are put in place later, with
// the other new outputs.
Status WriteRecordOutputs(const sCheck* checks, const sMISR* misrs, std::size_t count,
                          const sRunFiles& files, const char* symbol);
