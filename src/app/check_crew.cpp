#include "app/check_crew.h"

#include <new>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "lib/misr/sequences.h"

namespace {

void ComputeQueuedChecks(sCheckCrew* crew) {
  MisrWorkspace workspace(&crew->memory);  // this thread's
  for (std::size_t k; (k = crew->next.fetch_add(1)) < crew->count;) {
    crew->outcomes[k] = ComputeMisrs(&crew->checks[k], &crew->misrs[k], workspace);
    if (crew->done.fetch_add(1) + 1 == crew->count) {
      // Taken once, the mutex puts the count before the main thread's look at it: the wake-up
      // cannot fall between that look and its wait.
      { const std::lock_guard<std::mutex> lock(crew->mutex); }
      crew->finished.notify_one();
    }
  }
}

void RunHelper(sCheckCrew* crew, std::size_t later);

// Starts a helper that starts later more after it. One that cannot be started ends the chain
// there: the checks that no helper takes are computed by the others and the main thread.
void StartHelper(sCheckCrew* crew, std::size_t later) {
  try {
    std::thread(RunHelper, crew, later).detach();
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

void RunHelper(sCheckCrew* crew, std::size_t later) {
  crew->started.fetch_add(1);
  if (later > 0) StartHelper(crew, later - 1);
  {
    std::unique_lock<std::mutex> lock(crew->mutex);
    crew->released.wait(lock, [crew] { return crew->go; });
  }
  ComputeQueuedChecks(crew);
  crew->ended.fetch_add(1);  // the last touch of the crew
}

}  // namespace

unsigned UsableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int usable = CPU_COUNT(&set);
    if (usable > 0) return static_cast<unsigned>(usable);
  }
#endif
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : processors;
}

void StartCheckCrew(sCheckCrew* crew, sCheck* checks, sMISR* misrs, std::size_t count) {
  crew->checks = checks;
  crew->misrs = misrs;
  crew->count = count;
  crew->outcomes.assign(count, Status());
  const std::size_t threads = count < UsableProcessors() ? count : UsableProcessors();
  if (threads > 1) StartHelper(crew, threads - 2);
}

Status ComputeCheckCrew(sCheckCrew* crew) {
  {
    const std::lock_guard<std::mutex> lock(crew->mutex);
    crew->go = true;
  }
  crew->released.notify_all();
  ComputeQueuedChecks(crew);
  // the checks that helpers took and are still computing
  std::unique_lock<std::mutex> lock(crew->mutex);
  crew->finished.wait(lock, [crew] { return crew->done.load() == crew->count; });
  for (const Status& outcome : crew->outcomes) {
    if (!outcome.ok()) return outcome;
  }
  return {};
}
