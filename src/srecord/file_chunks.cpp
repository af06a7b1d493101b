#include "srecord/file_chunks.h"

#include "flash/run_memory.h"
#include "outputs/source_facts.h"

namespace {

// The text is read straight into one buffer, a few pages that stay in the processor's cache
// while the loader decodes them. The buffer is too small for the page cache's copy to cost much
// and large enough that the calls are few: 40 of them for a 5 MB file.
constexpr std::size_t CHUNK_SIZE = SOURCE_CHUNK_SIZE;
alignas(64) char spareChunk[CHUNK_SIZE];  // when no run memory can be had

char* ChunkBuffer() {
  static char* const chunk = [] {
    void* memory = TakeRunMemory(CHUNK_SIZE);
    return memory != nullptr ? static_cast<char*>(memory) : spareChunk;
  }();
  return chunk;
}

}  // namespace

bool ForEachFileChunk(std::FILE* file, FileChunkConsumer consume) {
  // Unbuffered: every request is a whole chunk, which the C library reads straight into it.
  std::setvbuf(file, nullptr, _IONBF, 0);
  for (;;) {
    // While the file is hashed, each chunk is read into a buffer that the hash keeps.
    char* lent = LendSourceChunk();
    char* const chunk = lent != nullptr ? lent : ChunkBuffer();
    const std::size_t got = std::fread(chunk, 1, CHUNK_SIZE, file);
    if (got == 0) break;
    consume(chunk, got);
  }
  return std::ferror(file) == 0;
}
