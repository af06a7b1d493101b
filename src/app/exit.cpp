#include "app/exit.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/output_set.h"
#include "lib/input/chunk_pipeline.h"

namespace {

std::string messagePrefix;

}  // namespace

void SetMessagePrefix(const char* prefix) {
  messagePrefix = prefix != nullptr ? prefix : "";
}

void PrintError(const Error& error) {
  if (error.form == Error::Form::WITH_HINT) {
    std::printf("\n%s%s\n", messagePrefix.c_str(), error.text.c_str());
    std::fputs(HINT_LINE, stdout);
  } else {
    std::fputs(messagePrefix.c_str(), stdout);
    std::fputs(error.text.c_str(), stdout);
  }
}

Error PrefixedError(const std::string& prefix, Error error) {
  error.text.insert(0, prefix);
  return error;
}

void FailWithHint(const char* message) {
  PrintError(HintError(message));
  ExitProgram(1);
}

void FailWithLine(const char* format, const char* text) {
  std::fputs(messagePrefix.c_str(), stdout);
  std::printf(format, text);
  ExitProgram(1);
}

void FailWith(const Error& error) {
  PrintError(error);
  ExitProgram(1);
}

int EndRun(int status, bool keepOutputs) {
  // From here on a signal waits for the end: the outputs are kept or taken back below.
  OutputSet::HoldSignals();
  // The threads that hash or copy the input file go first: the outputs that they write into
  // are closed below.
  StopChunkPipeline();
  // A report or usage text that never reached its reader must not end with status 0.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    status = 1;
    keepOutputs = false;
  }
  if (keepOutputs) {
    const Status kept = RunOutputs().Keep();
    if (!kept) {
      std::fputs(kept.error().text.c_str(), stdout);
      status = 1;
      keepOutputs = false;
    }
  }
  if (!keepOutputs) RunOutputs().Discard();
  return status;
}

void ExitProgram(int status) {
  std::exit(EndRun(status, status == 0));
}
