#include "srecord/file_chunks.h"

#include "flash/run_memory.h"
#include "outputs/chunk_pipeline.h"

#if defined(__unix__) || defined(__APPLE__) || defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

// The text is read straight into one buffer, a few pages that stay in the processor's cache
// while the loader decodes them. The buffer is too small for the page cache's copy to cost much
// and large enough that the calls are few: 40 of them for a 5 MB file.
constexpr std::size_t CHUNK_SIZE = PIPELINE_CHUNK_SIZE;
alignas(64) char spareChunk[CHUNK_SIZE];  // when no run memory can be had

char* ChunkBuffer() {
  static char* const chunk = [] {
    void* memory = TakeRunMemory(CHUNK_SIZE);
    return memory != nullptr ? static_cast<char*>(memory) : spareChunk;
  }();
  return chunk;
}

// Tells the chunk pipeline the size of a regular file, so that the outputs that take its bytes
// start at once where it is larger than one chunk.
void ExpectFileChunks(std::FILE* file) {
#if defined(_WIN32)
  struct _stat64 status;
  const int descriptor = _fileno(file);
  if (descriptor >= 0 && _fstat64(descriptor, &status) == 0 &&
      (status.st_mode & _S_IFMT) == _S_IFREG) {
    ExpectChunks(static_cast<std::uint64_t>(status.st_size));
  }
#elif defined(__unix__) || defined(__APPLE__)
  struct stat status;
  const int descriptor = fileno(file);
  if (descriptor >= 0 && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    ExpectChunks(static_cast<std::uint64_t>(status.st_size));
  }
#else
  (void)file;
#endif
}

}  // namespace

bool ForEachFileChunk(std::FILE* file, FileChunkConsumer consume) {
  // Unbuffered: every request is a whole chunk, which the C library reads straight into it.
  std::setvbuf(file, nullptr, _IONBF, 0);
  ExpectFileChunks(file);
  for (;;) {
    // While outputs take the file's bytes, each chunk is read into a slot that they share.
    char* lent = LendChunk();
    char* const chunk = lent != nullptr ? lent : ChunkBuffer();
    const std::size_t got = std::fread(chunk, 1, CHUNK_SIZE, file);
    if (got == 0) break;
    consume(chunk, got);
  }
  return std::ferror(file) == 0;
}
