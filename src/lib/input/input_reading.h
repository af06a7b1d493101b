// One reading of the input file: what the caller asks of it (the outputs that take the file's
// bytes as it is read, the checks it must pass) and what it gives. The caller owns it for the
// whole run; it cannot be copied.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/flash/run_memory.h"
#include "lib/input/chunk_pipeline.h"
#include "lib/input/elf_reader.h"
#include "lib/input/file_chunks.h"
#include "lib/input/loaded_bytes.h"
#include "lib/input/source_facts.h"

// What takes the text of an S-record file as the loader reads it, every byte once and in order
// (the scan and the early copy of a patched file), each call with the context; none is called
// that is null.
struct sTextTaker {
  void* context = nullptr;
  void (*start)(void* context) = nullptr;  // before the first byte
  void (*take)(void* context, const char* data, std::size_t size) = nullptr;
  void (*finish)(void* context) = nullptr;  // after the last byte of a file read whole
};

inline void StartText(const sTextTaker& taker) {
  if (taker.start != nullptr) taker.start(taker.context);
}
inline void TakeText(const sTextTaker& taker, const char* data, std::size_t size) {
  if (taker.take != nullptr) taker.take(taker.context, data, size);
}
inline void FinishText(const sTextTaker& taker) {
  if (taker.finish != nullptr) taker.finish(taker.context);
}

// Whether the file that the loading read (elf: its bytes, null when it was read in another
// format) still gives the objects that an earlier reading of its symbol table found, with the
// context; none asked: it does.
struct sSymbolCheck {
  const void* context = nullptr;
  bool (*agrees)(const void* context, const std::uint8_t* elf, std::size_t size) = nullptr;
};

inline bool SymbolsAgree(const sSymbolCheck& check, const std::uint8_t* elf, std::size_t size) {
  return check.agrees == nullptr || check.agrees(check.context, elf, size);
}

// One reading of the input file: what the caller asks of it, and what it gives.
struct sInputReading {
  sInputReading() { facts.pipeline = &pipeline; }

  // Asked before the reading.
  bool keepLoadedBytes = false;  // every data byte kept in loadedBytes (for a patched file)
  sTextTaker text;               // takes every byte of an S-record file
  sSymbolCheck symbols;          // the slots that symbols named are still theirs
  sSourceFacts facts;            // the size and SHA-256 of the file, when wanted
  // Where the hash and the patched file take the file's bytes, on threads of their own.
  sChunkPipeline pipeline;
  RunMemory memory;             // where a file read whole is kept, as long as the reading
  char* chunkBuffer = nullptr;  // the chunks of a file read as a stream; see ChunkBufferOf
  // Given by the reading.
  sLoadedBytes loadedBytes;
  sElfContent elf{};  // the ELF file read: its sections in section-table order, machine, ...
  bool elfLoaded = false;
};

// The buffer that the reading reads the chunks of a file into, FILE_CHUNK_SIZE bytes taken from
// its memory at the first call (where the kernel backs it with a huge page, one page fault
// instead of 32); null where no memory can be had.
inline char* ChunkBufferOf(sInputReading* reading) {
  if (reading->chunkBuffer == nullptr) {
    reading->chunkBuffer = static_cast<char*>(reading->memory.Take(FILE_CHUNK_SIZE));
  }
  return reading->chunkBuffer;
}
