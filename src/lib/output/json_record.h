// The JSON record of a run, for build scripts and audits.
#pragma once

#include <cstddef>
#include <cstdio>

#include "lib/base/check.h"
#include "lib/misr/misr.h"

// Writes text as a JSON string, quotes included. Well-formed UTF-8 is kept; quotes,
// backslashes and control characters are escaped; each byte that is not part of a
// well-formed UTF-8 sequence becomes U+FFFD.
void WriteJsonString(std::FILE* stream, const char* text);

// Writes the settings object of one check, from its "{" to its "}": every validated setting,
// the ECC code that the words hold beside the one given, the insert address and the path of
// every output, null where absent.
void WriteJsonSettings(std::FILE* stream, const sCheckSettings& check, const sRunFiles& files);

// Writes the record of a finished run of one check: settings, S-record file, every block of the
// layout, the load totals and the words of the report. Needs the source facts, the check's
// block map and its loaded image.
void WriteJsonRecord(std::FILE* stream, const sCheck& check, const sRunFiles& files,
                     const sMISR& misr);

// Writes the record of a run of a checks file: tool, version and srecord_file as a single run
// writes them, then checks, a list in file order of objects with name, settings, array_size,
// blocks, totals and misr, each as a single run of that check writes them.
void WriteJsonChecksRecord(std::FILE* stream, const sCheck* checks, const sMISR* misrs,
                           std::size_t count, const sRunFiles& files);
