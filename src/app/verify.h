// --expect and --explain: the words of a run compared, after the report, with those that a
// file holds or with those that a device gave.
#pragma once

#include <cstddef>

#include "lib/base/check.h"
#include "lib/flash/flash_image.h"
#include "lib/input/srecord_loader.h"
#include "lib/misr/misr.h"

// Reads and checks the values of --expect and --explain for the count checks of the run, whose
// settings are validated: --explain for a single check only and not with --expect; the expect
// file with the words of the same checks, in the same order, as many as each report has; as
// many observed words as the report has. Refuses every output that would write over the file
// read. Ends the run with a message on any of these; nothing without the two options.
void ValidateVerifyOptions(const sCheck* checks, std::size_t count);

inline constexpr std::size_t MAX_EXPLAIN_LOADS = 2;

// For --explain: starts the loads of the images that the bank changes of the check need, where
// they map the input otherwise, into loads, their images made in images; returns their number
// (0 without --explain).
std::size_t StartExplainLoads(const sCheck& check, sImageLoad loads[MAX_EXPLAIN_LOADS],
                              FlashImages* images);

// After the report and -o: prints the verdict of --expect or --explain on standard output and
// returns the status that the run ends with, once its new outputs are written: 0 when the
// words match (or neither option is given), 2 when the observed words differ. When the words
// of the expect file differ, ends the run with status 2 itself, before any new output.
int PrintVerdict(const sCheck* checks, const sMISR* misrs, std::size_t count);
