#include "lib/input/chunk_pipeline.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "lib/flash/run_memory.h"

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace {

// A new thread tends to be placed on the CPU of the thread that creates it, where it waits
// until the loader blocks, up to milliseconds later. So it is moved to the other CPUs of the
// process as soon as it is made, and may run on all of them again once it takes its first
// slot (which is published after the move).
#if defined(__linux__)
struct sProcessCpus {
  cpu_set_t cpus;  // where the consumers may run
  bool known = false;
};

void LearnProcessCpus(sProcessCpus* process) {
  process->known = sched_getaffinity(0, sizeof process->cpus, &process->cpus) == 0;
}

void PlaceAwayFromHere(const sProcessCpus& process, std::thread& thread) {
  const int here = sched_getcpu();
  if (!process.known || here < 0 || here >= CPU_SETSIZE) return;
  cpu_set_t others = process.cpus;
  CPU_CLR(here, &others);
  if (CPU_COUNT(&others) > 0)
    pthread_setaffinity_np(thread.native_handle(), sizeof others, &others);
}

void RunAnywhere(const sProcessCpus& process) {
  if (process.known) pthread_setaffinity_np(pthread_self(), sizeof process.cpus, &process.cpus);
}
#else
struct sProcessCpus {};
void LearnProcessCpus(sProcessCpus*) {}
void PlaceAwayFromHere(const sProcessCpus&, std::thread&) {}
void RunAnywhere(const sProcessCpus&) {}
#endif

// SHA-256 takes the file slower than the loader reads and decodes it (about 1.6 GB/s against
// 2.4 GB/s), so on a file of a few megabytes the hash falls behind by about a third of the
// file. The ring holds up to 4 MB, so that the loader of such a file never waits for it, and
// no more, so that a larger file costs no more memory: its loader waits for free slots.
constexpr std::size_t SLOT_SIZE = PIPELINE_CHUNK_SIZE;
constexpr std::size_t MAX_SLOTS = 32;
// A ring for a file whose size is not known beforehand.
constexpr std::size_t UNKNOWN_SIZE_SLOTS = 10;

}  // namespace

struct sPipelineRing {
  std::mutex lock;
  std::condition_variable filled[CONSUMER_COUNT];     // a consumer waits for a slot or its end
  std::condition_variable emptied;                    // the loader waits for free slots
  RunMemory slotMemory;                               // where the slots are
  char* memory = nullptr;                             // MAX_SLOTS slots
  std::size_t count = 0;                              // slots used by this load, 2 to MAX_SLOTS
  std::size_t bytes[MAX_SLOTS][CONSUMER_COUNT] = {};  // what each consumer takes of a slot
  ChunkTaker take[CONSUMER_COUNT] = {};
  void* context[CONSUMER_COUNT] = {};        // handed to take
  bool active[CONSUMER_COUNT] = {};          // has a thread in this load
  bool waiting[CONSUMER_COUNT] = {};         // sleeps until ready grows or its end
  bool ended[CONSUMER_COUNT] = {};           // no slot comes after the ready ones
  bool placed[CONSUMER_COUNT] = {};          // its thread has been moved off the loader's CPU
  std::uint64_t ready[CONSUMER_COUNT] = {};  // slots whose bytes for the consumer are known
  std::uint64_t done[CONSUMER_COUNT] = {};   // slots the consumer is done with
  std::uint64_t taken = 0;                   // slots handed out to the loader so far
  bool loaderWaits = false;
  bool stopped = false;  // the process is ending: nothing more is wanted
  std::thread threads[CONSUMER_COUNT];
  sProcessCpus process;
};

// The loader's side, used by its thread only.
struct sPipelineLoad {
  ChunkTaker take[CONSUMER_COUNT];
  void* context[CONSUMER_COUNT];
  bool joined[CONSUMER_COUNT];    // takes this load's bytes
  bool threaded[CONSUMER_COUNT];  // on its thread, through the ring
  bool anyThreaded;
  bool started;   // the threads of this load have been asked for
  bool anyBytes;  // bytes have been passed in this load
  char* lent;     // the slot that the loader reads into, if any
  std::uint64_t lentIndex;
  bool lentTaken[CONSUMER_COUNT];  // the consumer has been given the lent slot
};

namespace {

using sRing = sPipelineRing;

bool AnyJoined(const sPipelineLoad& load) {
  for (std::size_t c = 0; c < CONSUMER_COUNT; ++c) {
    if (load.joined[c]) return true;
  }
  return false;
}

// Under the lock: whether the loader may take the slot that lies ahead slots after the next
// one, that is whether every consumer is done with what the slot held last or does not take
// it. A consumer takes the slots from its done one up to its ready one, and, until its end,
// the slots not yet known for it too.
bool SlotFree(const sRing& r, std::uint64_t ahead) {
  const std::uint64_t index = r.taken + ahead;
  if (index < r.count) return true;
  const std::uint64_t held = index - r.count;  // what the slot held last
  for (std::size_t c = 0; c < CONSUMER_COUNT; ++c) {
    if (r.active[c] && r.done[c] <= held && (!r.ended[c] || held < r.ready[c])) return false;
  }
  return true;
}

// When the ring is full the loader waits until half of it is free again: one wake for
// several slots. (A consumer that has ended may hold the next slot but not those after it.)
bool HalfFree(const sRing& r) {
  return r.stopped || (SlotFree(r, 0) && SlotFree(r, r.count / 2 - 1));
}

void ConsumeSlots(sRing* ring, std::size_t consumer) {
  sRing& r = *ring;
  const ChunkTaker take = r.take[consumer];
  void* const context = r.context[consumer];
  bool anywhere = false;
  std::unique_lock<std::mutex> guard(r.lock);
  for (;;) {
    while (r.done[consumer] == r.ready[consumer] && !r.ended[consumer] && !r.stopped) {
      r.waiting[consumer] = true;
      r.filled[consumer].wait(guard);
      r.waiting[consumer] = false;
    }
    if (r.stopped || r.done[consumer] == r.ready[consumer]) break;
    if (!anywhere && r.placed[consumer]) {
      anywhere = true;
      RunAnywhere(r.process);
    }
    const std::size_t slot = static_cast<std::size_t>(r.done[consumer] % r.count);
    const std::size_t size = r.bytes[slot][consumer];
    if (size > 0) {
      guard.unlock();
      take(context, r.memory + slot * SLOT_SIZE, size);
      guard.lock();
    }
    ++r.done[consumer];
    if (r.loaderWaits && HalfFree(r)) r.emptied.notify_one();
  }
}

// Under the lock: the consumer learns that every slot before index is known.
void MarkReady(sRing& r, std::size_t consumer, std::uint64_t index) {
  if (r.ready[consumer] >= index) return;
  r.ready[consumer] = index;
  if (r.waiting[consumer]) r.filled[consumer].notify_one();
}

// Starts the threads of this load, with a ring of slots for a file of fileSize bytes (0: not
// known); false when neither memory nor any thread can be had, and every byte is then taken
// where it is passed.
bool StartThreads(sChunkPipeline& p, std::uint64_t fileSize) {
  sPipelineLoad& load = *p.load;
  sRing*& ring = p.ring;
  if (ring == nullptr) {
    auto* fresh = new sRing;
    void* memory = fresh->slotMemory.Take(SLOT_SIZE * MAX_SLOTS);
    if (memory == nullptr) {
      delete fresh;
      return false;
    }
    ring = fresh;
    ring->memory = static_cast<char*>(memory);
  }
  sRing& r = *ring;
  std::size_t count = UNKNOWN_SIZE_SLOTS;
  if (fileSize > 0) {
    const std::uint64_t chunks = (fileSize + SLOT_SIZE - 1) / SLOT_SIZE;
    count = chunks < MAX_SLOTS ? static_cast<std::size_t>(chunks) : MAX_SLOTS;
    if (count < 2) count = 2;
  }
  {
    const std::lock_guard<std::mutex> guard(r.lock);
    r.count = count;
    r.taken = 0;
    r.loaderWaits = false;
    for (std::size_t c = 0; c < CONSUMER_COUNT; ++c) {
      r.take[c] = load.take[c];
      r.context[c] = load.context[c];
      r.active[c] = load.joined[c];
      r.ready[c] = r.done[c] = 0;
      r.ended[c] = false;
      r.placed[c] = false;
    }
  }
  LearnProcessCpus(&r.process);
  for (std::size_t c = 0; c < CONSUMER_COUNT; ++c) {
    if (!load.joined[c]) continue;
    bool started = false;
    try {
      r.threads[c] = std::thread(ConsumeSlots, ring, c);
      PlaceAwayFromHere(r.process, r.threads[c]);
      started = true;
    } catch (const std::system_error&) {
      // No thread: this consumer takes its bytes where they are passed.
    }
    const std::lock_guard<std::mutex> guard(r.lock);
    r.placed[c] = started;
    r.active[c] = started;
    load.threaded[c] = started;
    load.anyThreaded = load.anyThreaded || started;
  }
  return load.anyThreaded;
}

// The next slot of the ring, once every consumer is done with what it held; the slot lent
// before it is given back.
char* NextSlot(sChunkPipeline& p) {
  sPipelineLoad& load = *p.load;
  sRing& r = *p.ring;
  std::unique_lock<std::mutex> guard(r.lock);
  if (!SlotFree(r, 0)) {
    r.loaderWaits = true;
    r.emptied.wait(guard, [&r] { return HalfFree(r); });
    r.loaderWaits = false;
  }
  const std::uint64_t index = r.taken++;
  // What a consumer was not given of the slots before this one, it does not take; one that
  // has ended takes no slot from now on.
  for (std::size_t c = 0; c < CONSUMER_COUNT; ++c) {
    if (r.active[c] && !r.ended[c]) MarkReady(r, c, index);
  }
  const std::size_t slot = static_cast<std::size_t>(index % r.count);
  for (std::size_t c = 0; c < CONSUMER_COUNT; ++c) r.bytes[slot][c] = 0;
  load.lentIndex = index;
  for (bool& taken : load.lentTaken) taken = false;
  return r.memory + slot * SLOT_SIZE;
}

// Hands the slot at index, holding size bytes for consumer, over to it.
void Publish(sRing& r, std::size_t consumer, std::uint64_t index, std::size_t size) {
  const std::lock_guard<std::mutex> guard(r.lock);
  r.bytes[static_cast<std::size_t>(index % r.count)][consumer] = size;
  MarkReady(r, consumer, index + 1);
}

// Waits for the thread of consumer, if it has one, to take all that it was given.
void JoinThread(sChunkPipeline& p, std::size_t consumer) {
  sPipelineLoad& load = *p.load;
  if (!load.threaded[consumer]) return;
  sRing& r = *p.ring;
  {
    const std::lock_guard<std::mutex> guard(r.lock);
    if (!r.ended[consumer]) {
      r.ended[consumer] = true;
      MarkReady(r, consumer, r.taken);
      r.filled[consumer].notify_one();
    }
  }
  if (r.threads[consumer].joinable()) r.threads[consumer].join();
  const std::lock_guard<std::mutex> guard(r.lock);
  r.active[consumer] = false;
  load.threaded[consumer] = false;
}

}  // namespace

sChunkPipeline::sChunkPipeline() : load(new sPipelineLoad{}) {}

sChunkPipeline::~sChunkPipeline() {
  StopChunkPipeline(this);
  delete ring;
  delete load;
}

void JoinChunkPipeline(sChunkPipeline* pipeline, ChunkConsumer consumer, ChunkTaker take,
                       void* context) {
  sChunkPipeline& p = *pipeline;
  sPipelineLoad& load = *p.load;
  JoinThread(p, consumer);  // its thread of an earlier load has taken all of it
  if (!AnyJoined(load)) {
    // A new load: the threads of the one before have taken all of it first.
    for (std::size_t c = 0; c < CONSUMER_COUNT; ++c) JoinThread(p, c);
    load = sPipelineLoad{};
  }
  load.take[consumer] = take;
  load.context[consumer] = context;
  load.joined[consumer] = true;
}

void ExpectChunks(sChunkPipeline* pipeline, std::uint64_t fileSize) {
  if (pipeline == nullptr) return;
  sPipelineLoad& load = *pipeline->load;
  if (!AnyJoined(load) || load.started) return;
  // A file of one chunk is taken in less time than a thread takes to start.
  load.started = true;
  if (fileSize > SLOT_SIZE) StartThreads(*pipeline, fileSize);
}

char* LendChunk(sChunkPipeline* pipeline) {
  if (pipeline == nullptr) return nullptr;
  sPipelineLoad& load = *pipeline->load;
  if (!AnyJoined(load)) return nullptr;
  if (!load.started) {
    // The first chunk is taken where it is passed: a file of one chunk starts no thread.
    if (!load.anyBytes) return nullptr;
    load.started = true;
    StartThreads(*pipeline, 0);
  }
  if (!load.anyThreaded) return nullptr;
  load.lent = NextSlot(*pipeline);
  return load.lent;
}

void PassChunk(sChunkPipeline* pipeline, ChunkConsumer consumer, const char* data,
               std::size_t size) {
  sPipelineLoad& load = *pipeline->load;
  if (!load.joined[consumer] || size == 0) return;
  load.anyBytes = true;
  if (!load.threaded[consumer]) {
    load.take[consumer](load.context[consumer], data, size);
    return;
  }
  if (data == load.lent && size <= SLOT_SIZE && !load.lentTaken[consumer]) {
    // Read into the slot itself: it only has to be handed over.
    load.lentTaken[consumer] = true;
    Publish(*pipeline->ring, consumer, load.lentIndex, size);
    return;
  }
  // Bytes from elsewhere go into slots of their own; the lent slot is the loader's no more.
  load.lent = nullptr;
  while (size > 0) {
    const std::size_t piece = size < SLOT_SIZE ? size : SLOT_SIZE;
    // The slot is the loader's alone until it is published.
    std::memcpy(NextSlot(*pipeline), data, piece);
    Publish(*pipeline->ring, consumer, load.lentIndex, piece);
    data += piece;
    size -= piece;
  }
}

void EndChunks(sChunkPipeline* pipeline, ChunkConsumer consumer) {
  sPipelineLoad& load = *pipeline->load;
  if (!load.joined[consumer]) return;
  load.joined[consumer] = false;
  if (!AnyJoined(load)) load.lent = nullptr;
  if (!load.threaded[consumer]) return;
  sRing& r = *pipeline->ring;
  const std::lock_guard<std::mutex> guard(r.lock);
  r.ended[consumer] = true;
  MarkReady(r, consumer, r.taken);
  r.filled[consumer].notify_one();
}

void AwaitConsumer(sChunkPipeline* pipeline, ChunkConsumer consumer) {
  EndChunks(pipeline, consumer);
  JoinThread(*pipeline, consumer);
}

void StopChunkPipeline(sChunkPipeline* pipeline) {
  if (pipeline->ring == nullptr) return;
  sRing& r = *pipeline->ring;
  {
    const std::lock_guard<std::mutex> guard(r.lock);
    r.stopped = true;
    for (std::condition_variable& filled : r.filled) filled.notify_all();
  }
  for (std::thread& thread : r.threads) {
    if (thread.joinable()) thread.join();
  }
  // A loader that still passes bytes finds no consumer to wait for.
  const std::lock_guard<std::mutex> guard(r.lock);
  for (bool& active : r.active) active = false;
  r.emptied.notify_all();
}
