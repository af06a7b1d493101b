// The chunks of the input file, handed from the loader to the outputs that take every byte of
// it: the SHA-256 of the file, and for the patched copy the scan for what it needs and the
// early copy itself. Each of them
// takes the chunks on a thread of its own, in file order, while the loader and the signature
// engine go on; a chunk read into a slot of the ring is shared by all of them without a copy,
// and its slot is free again once every one of them is done with it.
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
// file order, on the consumer's thread or, where it has none, on the loader's.
using ChunkTaker = void (*)(void* context, const char* data, std::size_t size);

// The size of the chunks that the loader reads, and of the slots of the ring.
inline constexpr std::size_t PIPELINE_CHUNK_SIZE = std::size_t{1} << 17;

struct sPipelineRing;  // the slots, and what the consumers' threads share
struct sPipelineLoad;  // the loader's side of a load

// The pipeline of one reading of the input file, for any number of loads one after the other.
// The ring and the threads are made by the first load that needs them; every thread has ended
// once the pipeline is destroyed.
struct sChunkPipeline {
  sChunkPipeline();
  ~sChunkPipeline();
  sChunkPipeline(const sChunkPipeline&) = delete;
  sChunkPipeline& operator=(const sChunkPipeline&) = delete;

  sPipelineRing* ring = nullptr;
  sPipelineLoad* load;
};

// Each function below takes the pipeline of the reading; ExpectChunks and LendChunk take null
// for none (nothing is expected, nothing is lent).

// Before a load: consumer takes the bytes passed to it (PassChunk) from now on, until
// EndChunks, each piece with context. Waits until it is done with those of an earlier load.
void JoinChunkPipeline(sChunkPipeline* pipeline, ChunkConsumer consumer, ChunkTaker take,
                       void* context);

// The loader's side. ExpectChunks gives the size of the file about to be read, when it is
// known: a file of more than one chunk starts the consumers' threads at once, before the first
// read. LendChunk gives the slot to read the next chunk into, or null: when nobody takes the
// file's bytes, for the first chunk of a file whose size was not known (taken where it is
// passed, so that a small file starts no thread), and where no thread can be had. It waits
// while every slot is taken.
void ExpectChunks(sChunkPipeline* pipeline, std::uint64_t fileSize);
char* LendChunk(sChunkPipeline* pipeline);

// Gives consumer the next size bytes of the file: without a copy when data is the slot that
// LendChunk gave last, copied into slots of their own otherwise. Does nothing for a consumer
// that has not joined.
void PassChunk(sChunkPipeline* pipeline, ChunkConsumer consumer, const char* data,
               std::size_t size);

// No byte of this load follows for consumer.
void EndChunks(sChunkPipeline* pipeline, ChunkConsumer consumer);

// Returns once consumer has taken every byte passed to it (its thread has ended); it takes no
// more until it joins again.
void AwaitConsumer(sChunkPipeline* pipeline, ChunkConsumer consumer);

// Lets every consumer's thread go, wherever it is, and waits for it: for a run that ends
// before the consumers are done, so that no thread outlives the process and no file is
// written while it is closed. Nothing is taken after it.
void StopChunkPipeline(sChunkPipeline* pipeline);
