#include "lib/input/source_facts.h"

#include "lib/input/chunk_pipeline.h"

namespace {

void HashBytes(void* context, const char* data, std::size_t size) {
  Sha256Add(&static_cast<sSourceFacts*>(context)->hash, data, size);
}

bool Wanted(const sSourceFacts* facts) {
  return facts != nullptr && facts->wanted;
}

}  // namespace

void StartSourceFacts(sSourceFacts* facts) {
  if (!Wanted(facts)) return;
  FinishedSourceFacts(facts);  // an earlier load of the same reading is done with the facts
  facts->size = 0;
  Sha256Start(&facts->hash);
  JoinChunkPipeline(facts->pipeline, CONSUMER_HASH, HashBytes, facts);
  facts->loading = true;
}

char* LendSourceChunk(sSourceFacts* facts) {
  if (!Wanted(facts) || !facts->loading) return nullptr;
  return LendChunk(facts->pipeline);
}

void AddSourceBytes(sSourceFacts* facts, const void* data, std::size_t size) {
  if (!Wanted(facts)) return;
  facts->size += size;
  PassChunk(facts->pipeline, CONSUMER_HASH, static_cast<const char*>(data), size);
}

void FinishSourceFacts(sSourceFacts* facts) {
  if (!Wanted(facts)) return;
  facts->loading = false;
  EndChunks(facts->pipeline, CONSUMER_HASH);
  facts->hashPending = true;
}

const sSourceFacts& FinishedSourceFacts(sSourceFacts* facts) {
  if (facts->hashPending) {
    AwaitConsumer(facts->pipeline, CONSUMER_HASH);
    Sha256Finish(&facts->hash, facts->sha256);
    facts->hashPending = false;
  }
  return *facts;
}
