// --expect and --explain: the words of a run compared, after the report, with those that a
// file holds or with those that a device gave.
#pragma once

#include <cstddef>

#include "app/run_settings.h"
#include "lib/base/check.h"
#include "lib/base/error.h"
#include "lib/flash/flash_image.h"
#include "lib/input/srecord_loader.h"
#include "lib/misr/misr.h"

// Reads and checks the values of --expect and --explain for the count checks of the run, whose
// settings are validated: --explain for a single check only and not with --expect; the expect
// file with the words of the same checks, in the same order, as many as each report has; as
// many observed words as the report has. Refuses every output that would write over the file
// read. Returns the message of the first of these that fails; nothing without the two options.
Status ValidateVerifyOptions(const sRunSettings& settings, const sCheck* checks, std::size_t count);

inline constexpr std::size_t MAX_EXPLAIN_LOADS = 2;

// For --explain: starts the loads of the images that the bank changes of the check need, where
// they map the input otherwise, into loads, their images made in images; returns their number
// (0 without --explain).
Result<std::size_t> StartExplainLoads(const sRunSettings& settings, const sCheck& check,
                                      sImageLoad loads[MAX_EXPLAIN_LOADS], FlashImages* images);

// How a run goes on after its verdict: the status that it ends with, and whether it writes and
// keeps its new outputs.
struct sVerdict {
  int status;
  bool keepOutputs;
};

// After the report and -o: prints the verdict of --expect or --explain on standard output and
// returns how the run ends: status 0 when the words match (or neither option is given), 2 when
// the observed words differ, the new outputs written and kept in both cases; status 2 when the
// words of the expect file differ, before any new output and with every output taken back. The
// error of a change of --explain that cannot be computed.
Result<sVerdict> PrintVerdict(const sRunSettings& settings, const sCheck* checks,
                              const sMISR* misrs, std::size_t count);
