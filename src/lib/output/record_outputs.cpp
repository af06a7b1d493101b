#include "lib/output/record_outputs.h"

#include <cstdio>

#include "app/new_output.h"
#include "lib/output/block_map_file.h"
#include "lib/output/c_file.h"
#include "lib/output/file_sha256_text.h"
#include "lib/output/json_record.h"

namespace {

enum eRecordOutput { RECORD_JSON, RECORD_MAP, RECORD_C, RECORD_H, RECORD_OUTPUTS };

constexpr const char* RECORD_WHAT[RECORD_OUTPUTS] = {"JSON record", "block map", "C file",
                                                     "C header"};

struct sRecordRun {
  const sCheck* checks;
  const sMISR* misrs;
  std::size_t count;
  const sRunFiles& files;
  const char* symbol;
};

const char* RecordPath(eRecordOutput kind, const sRunFiles& files) {
  if (kind == RECORD_JSON) return files.jsonPath;
  if (kind == RECORD_MAP) return files.mapPath;
  if (kind == RECORD_C) return files.cFilePath;
  return files.hFilePath;
}

void WriteRecord(eRecordOutput kind, std::FILE* stream, const sRecordRun& run) {
  // The checks of a checks file are named; the command line's one check is not.
  const bool checksFile = run.checks[0].name != nullptr;
  if (kind == RECORD_JSON) {
    if (checksFile) {
      WriteJsonChecksRecord(stream, run.checks, run.misrs, run.count, run.files);
    } else {
      WriteJsonRecord(stream, run.checks[0], run.files, run.misrs[0]);
    }
  } else if (kind == RECORD_MAP) {
    for (std::size_t k = 0; k < run.count; ++k) {
      // A section a check, headed by its name.
      if (checksFile) std::fprintf(stream, "%sCheck %s\n", k == 0 ? "" : "\n", run.checks[k].name);
      WriteBlockMapFile(stream, run.checks[k], run.files);
    }
  } else if (kind == RECORD_C) {
    if (checksFile) {
      WriteChecksCFile(stream, run.checks, run.misrs, run.count, run.files);
    } else {
      WriteCFile(stream, run.checks[0].settings, run.files, run.misrs[0], run.symbol);
    }
  } else if (checksFile) {
    WriteChecksHFile(stream, run.checks, run.count);
  } else {
    WriteHFile(stream, run.checks[0].settings.flashType, run.symbol);
  }
}

}  // namespace

void WriteRecordOutputs(const sCheck* checks, const sMISR* misrs, std::size_t count,
                        const sRunFiles& files, const char* symbol) {
  const sRecordRun run{checks, misrs, count, files, symbol};
  // First, while the SHA-256 of the file may still be running, each output that can be opened
  // without a word is opened and written in full, its SHA-256 left blank, and handed to the
  // system. Nothing is said here: an output that cannot be opened so is opened at its place
  // below, which says why when it fails; a run that fails removes them all.
  sNewOutput* early[RECORD_OUTPUTS] = {};
  StartLeavingSha256Blank();
  for (int k = 0; k < RECORD_OUTPUTS; ++k) {
    const auto kind = static_cast<eRecordOutput>(k);
    const char* path = RecordPath(kind, files);
    if (path == nullptr) continue;
    early[kind] = TryBeginNewOutput(path, RECORD_WHAT[kind], false);
    if (early[kind] == nullptr) continue;
    WriteRecord(kind, early[kind]->file, run);
    std::fflush(early[kind]->file);  // a failed write leaves its mark in the stream
  }
  StopLeavingSha256Blank();

  // Then each in its turn is opened (unless it is already), written and checked.
  for (int k = 0; k < RECORD_OUTPUTS; ++k) {
    const auto kind = static_cast<eRecordOutput>(k);
    const char* path = RecordPath(kind, files);
    if (path == nullptr) continue;
    sNewOutput* output = early[kind];
    if (output == nullptr) {
      output = BeginNewOutput(path, RECORD_WHAT[kind], false);
      WriteRecord(kind, output->file, run);
    } else if (!FillSha256Blanks(output->file)) {
      FailNewOutput(output);
    }
    EndNewOutput(output);
  }
}
