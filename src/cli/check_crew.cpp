#include "cli/check_crew.h"

#include <new>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#endif

#include "misr/sequences.h"

namespace {

void ComputeQueuedChecks(sCheckCrew* crew) {
  for (std::size_t k; (k = crew->next.fetch_add(1)) < crew->count;) {
    ComputeMisrs(&crew->checks[k], &crew->misrs[k]);
  }
}

void RunHelper(sCheckCrew* crew, std::size_t slot);

// A helper that cannot be started leaves its slot empty, and the chain ends there: the checks
// that no helper takes are computed by the others and the main thread.
void StartHelper(sCheckCrew* crew, std::size_t slot) {
  try {
    crew->helpers[slot] = std::thread(RunHelper, crew, slot);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

void RunHelper(sCheckCrew* crew, std::size_t slot) {
  if (slot + 1 < crew->helpers.size()) StartHelper(crew, slot + 1);
  {
    std::unique_lock<std::mutex> lock(crew->mutex);
    crew->released.wait(lock, [crew] { return crew->go; });
  }
  ComputeQueuedChecks(crew);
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
  const std::size_t threads = count < UsableProcessors() ? count : UsableProcessors();
  crew->helpers.resize(threads == 0 ? 0 : threads - 1);
  if (!crew->helpers.empty()) StartHelper(crew, 0);
}

void ComputeCheckCrew(sCheckCrew* crew) {
  {
    const std::lock_guard<std::mutex> lock(crew->mutex);
    crew->go = true;
  }
  crew->released.notify_all();
  ComputeQueuedChecks(crew);
  for (std::thread& helper : crew->helpers) {
    if (!helper.joinable()) break;  // the chain ended before this slot
    helper.join();
  }
}
