// The chunks of the input file, handed from the loader to the outputs that take every byte of
// it: the SHA-256 of the file, and for the patched copy the scan for what it needs and the
// early copy itself. Each of them takes the chunks in file order, on the loader's thread, as
// they are passed. (Threads of their own, with a ring of slots shared between them, made no
// whole run faster: bench/speed_table.md.)
#pragma once

#include <cstddef>
#include <cstdint>

enum ChunkConsumer : std::size_t {
  CONSUMER_HASH = 0,
  CONSUMER_SCAN = 1,
  CONSUMER_COPY = 2,
  CONSUMER_COUNT = 3
};

// What a consumer does with a piece of the file, with the context it joined with: called in
// file order.
using ChunkTaker = void (*)(void* context, const char* data, std::size_t size);

// The size of the chunks that the loader reads.
inline constexpr std::size_t PIPELINE_CHUNK_SIZE = std::size_t{1} << 17;

// The consumers of one reading of the input file, for any number of loads one after the other.
struct sChunkPipeline {
  ChunkTaker take[CONSUMER_COUNT] = {};
  void* context[CONSUMER_COUNT] = {};
  bool joined[CONSUMER_COUNT] = {};  // takes the bytes of this load
};

// Before a load: consumer takes the bytes passed to it (PassChunk) from now on, until
// EndChunks, each piece with context.
void JoinChunkPipeline(sChunkPipeline* pipeline, ChunkConsumer consumer, ChunkTaker take,
                       void* context);

// Gives consumer the next size bytes of the file. Does nothing for a consumer that has not
// joined.
void PassChunk(sChunkPipeline* pipeline, ChunkConsumer consumer, const char* data,
               std::size_t size);

// No byte of this load follows for consumer.
void EndChunks(sChunkPipeline* pipeline, ChunkConsumer consumer);

// Returns once consumer has taken every byte passed to it; it takes no more until it joins
// again.
void AwaitConsumer(sChunkPipeline* pipeline, ChunkConsumer consumer);
