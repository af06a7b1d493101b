#include "app/record_outputs.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/output_set.h"
#include "app/run_settings.h"
#include "lib/input/input_file.h"
#include "lib/input/source_facts.h"
#include "lib/output/file_sha256_text.h"
#include "lib/output/record_outputs.h"

sVerdictRecord verdictRecord;

namespace {

// An output begun early and the places in its file of the blanks left for the SHA-256.
struct sEarlyRecord {
  sNewOutput* output = nullptr;
  std::vector<long> blanks;  // as ftell gives them, also for a text stream
  bool placeLost = false;    // the file could not tell the place of a blank
};

// Writes size bytes to file unless an earlier write failed: writing stops at the first failure,
// which stays in the stream for OutputSet::End.
void WriteBytes(std::FILE* file, const char* bytes, std::size_t size) {
  if (size != 0 && std::ferror(file) == 0) std::fwrite(bytes, 1, size, file);
}

// Writes text to the early output's file, keeping the place of each blank of sha.
void WriteLeavingBlanks(sEarlyRecord& record, const std::string& text, const sSha256Text& sha) {
  std::FILE* file = record.output->file;
  std::size_t at = 0;
  for (const std::size_t blank : sha.blanks) {
    WriteBytes(file, text.data() + at, blank - at);
    const long position = std::ftell(file);
    if (position < 0) record.placeLost = true;
    record.blanks.push_back(position);
    at = blank;
  }
  WriteBytes(file, text.data() + at, text.size() - at);
}

// Waits for the hash and writes it over every blank of the record's file; false when the file
// could not tell or take the place of one of them.
bool FillBlanks(const sEarlyRecord& record) {
  if (record.placeLost) return false;
  std::FILE* file = record.output->file;
  for (const long position : record.blanks) {
    const char* digits = FinishedSourceFacts(&runInput.facts).sha256;
    if (std::fseek(file, position, SEEK_SET) != 0) return false;
    WriteBytes(file, digits, std::strlen(digits));
  }
  return true;
}

}  // namespace

Status WriteRecordOutputs(const sCheck* checks, const sMISR* misrs, std::size_t count,
                          const sRunFiles& files, const char* symbol) {
  sInputFacts input;
  // The size is counted as the file is read; only the hash may still be running.
  input.size = runInput.facts.size;
  input.elf = LoadedElfFile(runInput);
  input.sections = input.elf != nullptr ? &input.elf->sections : nullptr;
  const sRecordRun run{checks, misrs, count, files, symbol, verdictRecord, input};
  // First, while the SHA-256 of the file may still be running, each output that can be opened
  // without a word is opened and written in full, its SHA-256 left blank, and handed to the
  // system. Nothing is said here: an output that cannot be opened so is opened at its place
  // below, which says why when it fails; a run that fails removes them all.
  sEarlyRecord early[RECORD_OUTPUTS];
  for (int k = 0; k < RECORD_OUTPUTS; ++k) {
    const auto kind = static_cast<eRecordOutput>(k);
    const char* path = RecordPath(kind, files);
    if (path == nullptr) continue;
    early[kind].output = RunOutputs().TryBegin(path, RECORD_WHAT[kind], false);
    if (early[kind].output == nullptr) continue;
    std::string text;
    sSha256Text sha;
    WriteRecord(text, kind, run, sha);
    WriteLeavingBlanks(early[kind], text, sha);
    std::fflush(early[kind].output->file);  // a failed write leaves its mark in the stream
  }

  // Then each in its turn is opened (unless it is already), written and checked.
  for (int k = 0; k < RECORD_OUTPUTS; ++k) {
    const auto kind = static_cast<eRecordOutput>(k);
    const char* path = RecordPath(kind, files);
    if (path == nullptr) continue;
    sNewOutput* output = early[kind].output;
    if (output == nullptr) {
      Result<sNewOutput*> begun = RunOutputs().Begin(path, RECORD_WHAT[kind], false);
      TOLVANE_TRY(begun);
      output = *begun;
      std::string text;
      sSha256Text sha;
      WriteRecord(text, kind, run, sha);
      if (!sha.blanks.empty())
        FillSha256Blanks(text, sha, FinishedSourceFacts(&runInput.facts).sha256);
      WriteBytes(output->file, text.data(), text.size());
    } else if (!FillBlanks(early[kind])) {
      return OutputSet::WriteError(*output);
    }
    TOLVANE_TRY(RunOutputs().End(output));
  }
  return {};
}
