#include "lib/input/source_facts.h"

#include "lib/input/chunk_pipeline.h"

sSourceFacts sourceFacts;

namespace {

bool loading = false;      // between the start and the end of the file
bool hashPending = false;  // the file has ended, its hash is not yet read off

void HashBytes(void*, const char* data, std::size_t size) {
  Sha256Add(&sourceFacts.hash, data, size);
}

}  // namespace

void StartSourceFacts() {
  if (!sourceFacts.wanted) return;
  FinishedSourceFacts();  // an earlier load of the same process is done with the facts
  sourceFacts.size = 0;
  Sha256Start(&sourceFacts.hash);
  JoinChunkPipeline(CONSUMER_HASH, HashBytes, nullptr);
  loading = true;
}

char* LendSourceChunk() {
  if (!sourceFacts.wanted || !loading) return nullptr;
  return LendChunk();
}

void AddSourceBytes(const void* data, std::size_t size) {
  if (!sourceFacts.wanted) return;
  sourceFacts.size += size;
  PassChunk(CONSUMER_HASH, static_cast<const char*>(data), size);
}

void FinishSourceFacts() {
  if (!sourceFacts.wanted) return;
  loading = false;
  EndChunks(CONSUMER_HASH);
  hashPending = true;
}

const sSourceFacts& FinishedSourceFacts() {
  if (hashPending) {
    AwaitConsumer(CONSUMER_HASH);
    Sha256Finish(&sourceFacts.hash, sourceFacts.sha256);
    hashPending = false;
  }
  return sourceFacts;
}
