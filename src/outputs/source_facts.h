// What the outputs of a run say about the S-record file: its size and SHA-256.
#pragma once

#include <cstddef>
#include <cstdint>

#include "outputs/sha256.h"

struct sSourceFacts {
  bool wanted;         // an output of the run prints them; set before loading
  std::uint64_t size;  // bytes of the file
  char sha256[65];     // its SHA-256, lower-case hex, once FinishedSourceFacts has returned
  sSha256 hash;        // running hash while the file is read
};

// The facts of the run; zero at start.
extern sSourceFacts sourceFacts;

// The loader's side: it calls these with every byte that it reads from the S-record file, and
// they do nothing unless the facts are wanted, so that a run without such outputs pays nothing.
// From the second chunk of the file on, the bytes are hashed on a second thread while the loader
// and the signature engine go on, so AddSourceBytes keeps them until they are hashed, and
// FinishSourceFacts only says that the file has ended.
void StartSourceFacts();
void AddSourceBytes(const void* data, std::size_t size);
void FinishSourceFacts();

// While the facts are wanted, a buffer of SOURCE_CHUNK_SIZE bytes for the loader to read its
// next chunk into, which AddSourceBytes then keeps for the hash without a copy; null when the
// facts are not wanted, for the first chunk of a load (hashed where it is given, so that a
// small file starts no thread), and where no thread can be had. Waits while every buffer is
// taken.
inline constexpr std::size_t SOURCE_CHUNK_SIZE = std::size_t{1} << 17;
char* LendSourceChunk();

// The facts once every byte is hashed: waits for the hash of the loaded file.
const sSourceFacts& FinishedSourceFacts();
