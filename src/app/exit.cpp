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

void FailWithHint(const char* message) {
  std::printf("\n%s%s\n", messagePrefix.c_str(), message);
  std::fputs(HINT_LINE, stdout);
  ExitProgram(1);
}

void FailWithLine(const char* format, const char* text) {
  std::fputs(messagePrefix.c_str(), stdout);
  std::printf(format, text);
  ExitProgram(1);
}

void FailWith(const Error& error) {
  if (error.form == Error::Form::WITH_HINT) FailWithHint(error.text.c_str());
  std::fputs(messagePrefix.c_str(), stdout);
  std::fputs(error.text.c_str(), stdout);
  ExitProgram(1);
}

namespace {

[[noreturn]] void EndProcess(int status, bool keepOutputs) {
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
  std::exit(status);
}

}  // namespace

void ExitProgram(int status) {
  EndProcess(status, status == 0);
}

void ExitProgramWithOutputs(int status) {
  EndProcess(status, status != 1);
}
