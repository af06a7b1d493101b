// The patched file of the run as one of its new outputs: the loading begins its copy early
// where it can, and the patched file is written after the report and put in place with the
// others.
#pragma once

#include <cstddef>

#include "lib/base/check.h"
#include "lib/base/error.h"

// Before loading: the patched file that the files name (if any) wished for, for the count
// checks; with one slot its copy is begun as the file is read, where it can be opened so.
void WantPatchedOutput(const sRunFiles& files, const sCheck* checks, std::size_t count);

// After the report: the patched file written and ended as a new output ("Cannot open file for
// writing patched s-record: <path>." and the like when it cannot be).
Status WritePatchedOutput(const sRunFiles& files);
