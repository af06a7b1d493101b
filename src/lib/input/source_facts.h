// What the outputs of a run say about the S-record file: its size and SHA-256.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/hash/sha256.h"
#include "lib/input/chunk_pipeline.h"

struct sSourceFacts {
  bool wanted = false;     // an output of the run prints them; set before loading
  std::uint64_t size = 0;  // bytes of the file
  char sha256[65] = {};    // its SHA-256, lower-case hex, once FinishedSourceFacts has returned
  sSha256 hash{};          // running hash while the file is read
  sChunkPipeline* pipeline = nullptr;  // where the bytes are hashed; set before loading
  bool loading = false;                // between the start and the end of the file
  bool hashPending = false;            // the file has ended, its hash is not yet read off
};

// The loader's side: it calls these with every byte that it reads from the S-record file, and
// they do nothing unless the facts are wanted (or facts is null), so that a run without such
// outputs pays nothing. The bytes are hashed on a thread of the facts' chunk pipeline while the
// loader and the signature engine go on (where the file is small, or no thread can be had,
// where they are given), so FinishSourceFacts only says that the file has ended.
void StartSourceFacts(sSourceFacts* facts);
void AddSourceBytes(sSourceFacts* facts, const void* data, std::size_t size);
void FinishSourceFacts(sSourceFacts* facts);

// While the facts of a load are wanted, the pipeline's slot for the loader to read its next
// chunk into (LendChunk), which AddSourceBytes then hands to the hash without a copy; null when
// the facts are not wanted and where the pipeline lends none.
inline constexpr std::size_t SOURCE_CHUNK_SIZE = PIPELINE_CHUNK_SIZE;
char* LendSourceChunk(sSourceFacts* facts);

// The facts once every byte is hashed: waits for the hash of the loaded file.
const sSourceFacts& FinishedSourceFacts(sSourceFacts* facts);
