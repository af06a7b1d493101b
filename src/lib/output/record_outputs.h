// The outputs that record a finished run, in the order in which they are opened and checked:
// the JSON record, the block map, the C file and its header.
#pragma once

#include <cstddef>
#include <string>

#include "lib/base/check.h"
#include "lib/misr/misr.h"
#include "lib/output/file_sha256_text.h"
#include "lib/output/json_record.h"
#include "lib/output/verdict_record.h"

enum eRecordOutput { RECORD_JSON, RECORD_MAP, RECORD_C, RECORD_H, RECORD_OUTPUTS };

// How the messages name each of them.
inline constexpr const char* RECORD_WHAT[RECORD_OUTPUTS] = {"JSON record", "block map", "C file",
                                                            "C header"};

// What they record: the checks of the run (named ones: of a checks file) and their words, the
// run's files, the C file's array name of a single check, what the verdict found, and the
// facts of the input file.
struct sRecordRun {
  const sCheck* checks;
  const sMISR* misrs;
  std::size_t count;
  const sRunFiles& files;
  const char* symbol;
  const sVerdictRecord& verdict;
  const sInputFacts& input;
};

// The path of one of them in files; null when the run does not write it.
const char* RecordPath(eRecordOutput kind, const sRunFiles& files);

// Appends the content of one of them to out, the SHA-256 of the input as sha gives it.
void WriteRecord(std::string& out, eRecordOutput kind, const sRecordRun& run, sSha256Text& sha);
