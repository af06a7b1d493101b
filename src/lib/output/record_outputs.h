// The outputs that record a finished run, in the order in which they are opened and checked:
// the JSON record, the block map, the C file and its header.
#pragma once

#include <cstddef>

#include "lib/base/check.h"
#include "lib/misr/misr.h"

// Writes each of them that files names, for the checks of the run (named ones: of a checks
// file); the C file's array of a single check is called symbol. Ends the run as BeginNewOutput
// and EndNewOutput do when one cannot be opened or written. They are put in place later, with
// the other new outputs.
void WriteRecordOutputs(const sCheck* checks, const sMISR* misrs, std::size_t count,
                        const sRunFiles& files, const char* symbol);
