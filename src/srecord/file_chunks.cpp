#include "srecord/file_chunks.h"

namespace {

// The text is read straight into this buffer, a few pages that stay in the processor's cache
// while the loader decodes them. The buffer is too small for the page cache's copy to cost much
// and large enough that the calls are few: 40 of them for a 5 MB file.
constexpr std::size_t CHUNK_SIZE = 1 << 17;
alignas(4096) char chunk[CHUNK_SIZE];

}  // namespace

bool ForEachFileChunk(std::FILE* file, FileChunkConsumer consume) {
  // Unbuffered: every request is a whole chunk, which the C library reads straight into it.
  std::setvbuf(file, nullptr, _IONBF, 0);
  std::size_t got;
  while ((got = std::fread(chunk, 1, CHUNK_SIZE, file)) > 0) consume(chunk, got);
  return std::ferror(file) == 0;
}
