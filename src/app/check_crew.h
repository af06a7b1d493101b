// The threads that compute the checks of a checks file beside the main thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "lib/base/check.h"
#include "lib/base/error.h"
#include "lib/flash/run_memory.h"
#include "lib/misr/misr.h"

// The processors that this process may run on: those of its affinity mask where the platform
// has one, otherwise all of them; at least 1.
unsigned UsableProcessors();

// Helpers started before the images are loaded, so that they are waiting, ready, when the
// computing begins. The main thread starts the first; each one starts the next before it waits.
// The helpers are detached: the main thread waits for the checks, not for the threads, so that
// a helper that starts late on a busy machine holds up nothing. The crew must therefore live
// until the process ends.
struct sCheckCrew {
  sCheck* checks;
  sMISR* misrs;
  std::size_t count;
  std::vector<Status> outcomes;         // of each check, once computed
  std::atomic<std::size_t> next{0};     // the next check to compute
  std::atomic<std::size_t> done{0};     // the checks computed
  std::atomic<std::size_t> started{0};  // helpers that have started
  std::atomic<std::size_t> ended{0};    // helpers that are done with the crew
  std::mutex mutex;
  std::condition_variable released;  // go is set
  std::condition_variable finished;  // done reached count
  bool go = false;
  RunMemory memory;  // the line weights of the computing threads
};

// Starts the helpers for count checks: one fewer than the checks, and fewer than the usable
// processors, and only as many as can be started. They wait until ComputeCheckCrew.
void StartCheckCrew(sCheckCrew* crew, sCheck* checks, sMISR* misrs, std::size_t count);

// Computes the words of every check, here and on the helpers, and returns once all are done:
// the error of the first check, in check order, that could not be computed. The checks are
// independent of each other and each computation keeps its working memory to its thread.
Status ComputeCheckCrew(sCheckCrew* crew);
