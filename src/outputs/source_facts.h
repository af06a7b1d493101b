// What the outputs of a run say about the S-record file: its size and SHA-256.
#pragma once

#include <cstddef>
#include <cstdint>

#include "outputs/sha256.h"

struct sSourceFacts {
  bool wanted;         // an output of the run prints them; set before loading
  std::uint64_t size;  // bytes of the file
  char sha256[65];     // its SHA-256, lower-case hex
  sSha256 hash;        // running hash while the file is read
};

// The facts of the run; zero at start.
extern sSourceFacts sourceFacts;

// The loader's side: it calls these with every byte that it reads from the S-record file, and
// they do nothing unless the facts are wanted, so that a run without such outputs pays nothing.
void StartSourceFacts();
void AddSourceBytes(const void* data, std::size_t size);
void FinishSourceFacts();
