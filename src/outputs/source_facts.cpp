#include "outputs/source_facts.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "flash/run_memory.h"

sSourceFacts sourceFacts;

namespace {

// SHA-256 takes the file several times slower than the loader reads and decodes it, so the
// hash runs on a second thread beside the loader and the signature engine. The loader reads
// its chunks into the slots of a ring, and each slot waits there for the hash. When the ring
// is full the loader waits until half of it is free again (one wake for several slots); the
// last slots of the file then take the hash longer than the engine takes the signatures, so
// the engine runs while the hash ends. The ring shares the 2 MB page of the engine's weights.
constexpr std::size_t SLOT_SIZE = SOURCE_CHUNK_SIZE;
constexpr std::size_t SLOT_COUNT = 10;
constexpr std::size_t SLOTS_TO_RESUME = SLOT_COUNT / 2;  // taken slots at which the loader resumes

struct sHasher {
  std::mutex lock;
  std::condition_variable filled;   // the thread waits for a slot or for the end
  std::condition_variable emptied;  // the loader waits for free slots
  std::uint8_t* slots = nullptr;
  std::size_t slotBytes[SLOT_COUNT] = {};
  std::uint64_t published = 0;  // slots handed to the thread so far
  std::uint64_t hashed = 0;     // slots it is done with
  bool ended = false;           // no slot comes after the published ones
  bool stopped = false;         // the process is ending: the hash is not wanted any more
  bool loaderWaits = false;     // the ring was full when the loader wanted a slot
  std::thread thread;
};

// Made once and never destroyed, so that nothing the thread uses is torn down under it.
sHasher* hasher = nullptr;
bool hashing = false;          // this load's bytes go to the thread
bool loading = false;          // between the start and the end of the file
bool threadTried = false;      // this load has asked for the thread
std::uint8_t* lent = nullptr;  // the slot that the loader is reading into, if any

void HashSlots() {
  sHasher& h = *hasher;
  std::unique_lock<std::mutex> guard(h.lock);
  for (;;) {
    h.filled.wait(guard, [&h] { return h.hashed < h.published || h.ended || h.stopped; });
    if (h.stopped || h.hashed == h.published) break;
    const std::size_t slot = h.hashed % SLOT_COUNT;
    const std::size_t bytes = h.slotBytes[slot];
    guard.unlock();
    Sha256Add(&sourceFacts.hash, h.slots + slot * SLOT_SIZE, bytes);
    guard.lock();
    ++h.hashed;
    if (h.loaderWaits && h.published - h.hashed <= SLOTS_TO_RESUME) h.emptied.notify_all();
  }
  if (!h.stopped) {
    guard.unlock();
    Sha256Finish(&sourceFacts.hash, sourceFacts.sha256);
  }
}

// A run that ends before the hash is done (a later step failed) lets the thread go and waits
// for it, so that no thread outlives the process's exit.
void StopHasher() {
  {
    const std::lock_guard<std::mutex> guard(hasher->lock);
    hasher->stopped = true;
    hasher->filled.notify_all();
  }
  if (hasher->thread.joinable()) hasher->thread.join();
}

// Starts the thread for a new load; false when no memory or thread can be had, and the bytes
// are then hashed where they are given.
bool StartHasher() {
  if (hasher == nullptr) {
    void* slots = TakeRunMemory(SLOT_SIZE * SLOT_COUNT);
    if (slots == nullptr) return false;
    hasher = new sHasher;
    hasher->slots = static_cast<std::uint8_t*>(slots);
    std::atexit(StopHasher);
  }
  sHasher& h = *hasher;
  h.published = h.hashed = 0;
  h.ended = false;
  try {
    h.thread = std::thread(HashSlots);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

// The next slot, once the thread is done with it.
std::uint8_t* FreeSlot() {
  sHasher& h = *hasher;
  std::unique_lock<std::mutex> guard(h.lock);
  if (h.published - h.hashed == SLOT_COUNT) {
    h.loaderWaits = true;
    h.emptied.wait(guard, [&h] { return h.published - h.hashed <= SLOTS_TO_RESUME; });
    h.loaderWaits = false;
  }
  return h.slots + h.published % SLOT_COUNT * SLOT_SIZE;
}

// Hands the next slot, holding size bytes, to the thread.
void PublishSlot(std::size_t size) {
  sHasher& h = *hasher;
  const std::lock_guard<std::mutex> guard(h.lock);
  h.slotBytes[h.published % SLOT_COUNT] = size;
  ++h.published;
  h.filled.notify_one();
}

}  // namespace

void StartSourceFacts() {
  if (!sourceFacts.wanted) return;
  FinishedSourceFacts();  // an earlier load of the same process is done with the facts
  sourceFacts.size = 0;
  Sha256Start(&sourceFacts.hash);
  lent = nullptr;
  hashing = false;
  threadTried = false;
  loading = true;
}

char* LendSourceChunk() {
  if (!sourceFacts.wanted || !loading) return nullptr;
  // The first chunk is hashed where it is read: a file of one chunk is hashed in less time
  // than a thread takes to start. The thread takes over from the second chunk on.
  if (!hashing) {
    if (threadTried || sourceFacts.size == 0) return nullptr;
    threadTried = true;
    hashing = StartHasher();
    if (!hashing) return nullptr;
  }
  lent = FreeSlot();
  return reinterpret_cast<char*>(lent);
}

void AddSourceBytes(const void* data, std::size_t size) {
  if (!sourceFacts.wanted) return;
  sourceFacts.size += size;
  if (!hashing) {
    Sha256Add(&sourceFacts.hash, data, size);
    return;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (bytes == lent && size <= SLOT_SIZE) {
    // Read into the slot itself: it only has to be handed over.
    lent = nullptr;
    if (size > 0) PublishSlot(size);
    return;
  }
  lent = nullptr;
  while (size > 0) {
    const std::size_t take = size < SLOT_SIZE ? size : SLOT_SIZE;
    // The slot is the loader's alone until it is published.
    std::memcpy(FreeSlot(), bytes, take);
    PublishSlot(take);
    bytes += take;
    size -= take;
  }
}

void FinishSourceFacts() {
  if (!sourceFacts.wanted) return;
  lent = nullptr;
  loading = false;
  if (!hashing) {
    Sha256Finish(&sourceFacts.hash, sourceFacts.sha256);
    return;
  }
  const std::lock_guard<std::mutex> guard(hasher->lock);
  hasher->ended = true;
  hasher->filled.notify_one();
}

const sSourceFacts& FinishedSourceFacts() {
  if (hashing) {
    hasher->thread.join();  // the thread ends when the hash is complete
    hashing = false;
  }
  return sourceFacts;
}
