#include "srecord/file_chunks.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#define TOLVANE_MAPPED_FILES 1
#else
#define TOLVANE_MAPPED_FILES 0
#endif

namespace {

#if TOLVANE_MAPPED_FILES
// A window a multiple of every page size: its offsets stay page aligned. Only the window being
// read is mapped, so memory stays flat in the file size.
constexpr std::size_t MAP_WINDOW = 1 << 20;

#if defined(MAP_POPULATE)
constexpr int MAP_FLAGS = MAP_PRIVATE | MAP_POPULATE;  // one call maps the whole window in
#else
constexpr int MAP_FLAGS = MAP_PRIVATE;
#endif

// Hands a regular file's text over through windows of a read-only map, which spares copying it
// out of the page cache. Returns how many bytes from the start were handed over: all of them,
// fewer when a window cannot be mapped, none for a file that is not regular (a pipe, a device).
off_t ConsumeMappedFile(std::FILE* file, FileChunkConsumer consume) {
  const int descriptor = fileno(file);
  struct stat status;
  if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  const off_t size = status.st_size;
  off_t offset = 0;
  while (offset < size) {
    const off_t rest = size - offset;
    const std::size_t length =
        rest < static_cast<off_t>(MAP_WINDOW) ? static_cast<std::size_t>(rest) : MAP_WINDOW;
    void* window = mmap(nullptr, length, PROT_READ, MAP_FLAGS, descriptor, offset);
    if (window == MAP_FAILED) break;
    consume(static_cast<const char*>(window), length);
    munmap(window, length);
    offset += static_cast<off_t>(length);
  }
  return offset;
}
#endif

}  // namespace

bool ForEachFileChunk(std::FILE* file, FileChunkConsumer consume) {
#if TOLVANE_MAPPED_FILES
  // Whatever the map did not hand over (the file grew, a window failed, or it is no regular
  // file) is read from where the map stopped.
  const off_t mapped = ConsumeMappedFile(file, consume);
  if (mapped > 0 && fseeko(file, mapped, SEEK_SET) != 0) return false;
#endif
  static char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) consume(buffer, got);
  return std::ferror(file) == 0;
}
