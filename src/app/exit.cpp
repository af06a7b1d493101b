#include "app/exit.h"

#include <cstdio>
#include <string>

#include "app/output_set.h"
#include "app/run_settings.h"
#include "lib/input/chunk_pipeline.h"

void PrintError(const Error& error) {
  if (error.form == Error::Form::WITH_HINT) {
    std::printf("\n%s\n", error.text.c_str());
    std::fputs(HINT_LINE, stdout);
  } else {
    std::fputs(error.text.c_str(), stdout);
  }
}

Error PrefixedError(const std::string& prefix, Error error) {
  error.text.insert(0, prefix);
  return error;
}

int EndRun(int status, bool keepOutputs) {
  // From here on a signal waits for the end: the outputs are kept or taken back below.
  OutputSet::HoldSignals();
  // The threads that hash or copy the input file go first: the outputs that they write into
  // are closed below.
  StopChunkPipeline(&runInput.pipeline);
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
