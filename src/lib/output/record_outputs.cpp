#include "lib/output/record_outputs.h"

#include "lib/output/append_format.h"
#include "lib/output/block_map_file.h"
#include "lib/output/c_file.h"
#include "lib/output/json_record.h"

const char* RecordPath(eRecordOutput kind, const sRunFiles& files) {
  if (kind == RECORD_JSON) return files.jsonPath;
  if (kind == RECORD_MAP) return files.mapPath;
  if (kind == RECORD_C) return files.cFilePath;
  return files.hFilePath;
}

void WriteRecord(std::string& out, eRecordOutput kind, const sRecordRun& run, sSha256Text& sha) {
  // The checks of a checks file are named; the command line's one check is not.
  const bool checksFile = run.checks[0].name != nullptr;
  if (kind == RECORD_JSON) {
    if (checksFile) {
      WriteJsonChecksRecord(out, run.checks, run.misrs, run.count, run.files, run.input, sha,
                            run.verdict);
    } else {
      WriteJsonRecord(out, run.checks[0], run.files, run.input, run.misrs[0], sha, run.verdict);
    }
  } else if (kind == RECORD_MAP) {
    for (std::size_t k = 0; k < run.count; ++k) {
      // A section a check, headed by its name.
      if (checksFile) AppendFormat(out, "%sCheck %s\n", k == 0 ? "" : "\n", run.checks[k].name);
      WriteBlockMapFile(out, run.checks[k], run.files);
    }
  } else if (kind == RECORD_C) {
    if (checksFile) {
      WriteChecksCFile(out, run.checks, run.misrs, run.count, run.files, sha);
    } else {
      WriteCFile(out, run.checks[0].settings, run.files, run.misrs[0], run.symbol, sha);
    }
  } else if (checksFile) {
    WriteChecksHFile(out, run.checks, run.count);
  } else {
    WriteHFile(out, run.checks[0].settings.flashType, run.symbol);
  }
}
