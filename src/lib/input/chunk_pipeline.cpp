#include "lib/input/chunk_pipeline.h"

void JoinChunkPipeline(sChunkPipeline* pipeline, ChunkConsumer consumer, ChunkTaker take,
                       void* context) {
  pipeline->take[consumer] = take;
  pipeline->context[consumer] = context;
  pipeline->joined[consumer] = true;
}

void PassChunk(sChunkPipeline* pipeline, ChunkConsumer consumer, const char* data,
               std::size_t size) {
  if (!pipeline->joined[consumer] || size == 0) return;
  pipeline->take[consumer](pipeline->context[consumer], data, size);
}

void EndChunks(sChunkPipeline* pipeline, ChunkConsumer consumer) {
  pipeline->joined[consumer] = false;
}

void AwaitConsumer(sChunkPipeline* pipeline, ChunkConsumer consumer) {
  // Every byte passed was taken where it was passed.
  EndChunks(pipeline, consumer);
}
