#include "lib/input/file_chunks.h"

#include <memory>

#include "lib/input/chunk_pipeline.h"
#include "lib/input/formatted.h"

#if defined(__unix__) || defined(__APPLE__) || defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

// The text is read straight into one buffer, a few pages that stay in the processor's cache
// while the loader decodes them. The buffer is too small for the page cache's copy to cost much
// and large enough that the calls are few: 40 of them for a 5 MB file.
constexpr std::size_t CHUNK_SIZE = FILE_CHUNK_SIZE;
constexpr std::size_t CHUNK_ALIGNMENT = 64;

}  // namespace

sFileStamp TakeFileStamp(std::FILE* file) {
  sFileStamp stamp{};
#if defined(_WIN32)
  struct _stat64 status;
  const int descriptor = _fileno(file);
  if (descriptor >= 0 && _fstat64(descriptor, &status) == 0 &&
      (status.st_mode & _S_IFMT) == _S_IFREG) {
    stamp = sFileStamp{true,
                       static_cast<std::uint64_t>(status.st_size),
                       static_cast<std::int64_t>(status.st_mtime),
                       0,
                       static_cast<std::int64_t>(status.st_ctime),
                       0,
                       static_cast<std::uint64_t>(status.st_ino),
                       static_cast<std::uint64_t>(status.st_dev)};
  }
#elif defined(__unix__) || defined(__APPLE__)
  struct stat status;
  const int descriptor = fileno(file);
  if (descriptor >= 0 && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
#if defined(__APPLE__)
    const struct timespec modified = status.st_mtimespec;
    const struct timespec changed = status.st_ctimespec;
#else
    const struct timespec modified = status.st_mtim;
    const struct timespec changed = status.st_ctim;
#endif
    stamp = sFileStamp{true,
                       static_cast<std::uint64_t>(status.st_size),
                       static_cast<std::int64_t>(modified.tv_sec),
                       static_cast<long>(modified.tv_nsec),
                       static_cast<std::int64_t>(changed.tv_sec),
                       static_cast<long>(changed.tv_nsec),
                       static_cast<std::uint64_t>(status.st_ino),
                       static_cast<std::uint64_t>(status.st_dev)};
  }
#else
  (void)file;
#endif
  return stamp;
}

bool SameFileStamp(const sFileStamp& a, const sFileStamp& b) {
  return a.known == b.known && a.size == b.size && a.modified == b.modified &&
         a.modifiedNanoseconds == b.modifiedNanoseconds && a.changed == b.changed &&
         a.changedNanoseconds == b.changedNanoseconds && a.inode == b.inode && a.device == b.device;
}

FileReading ReadFileChunks(std::FILE* file, FileChunkConsumer consume, void* context, char* buffer,
                           sChunkPipeline* pipeline) {
  // Unbuffered: every request is a whole chunk, which the C library reads straight into it.
  std::setvbuf(file, nullptr, _IONBF, 0);
  const sFileStamp before = TakeFileStamp(file);
  // The chunk pipeline learns the size of a regular file, so that the outputs that take its
  // bytes start at once where it is larger than one chunk.
  if (before.known) ExpectChunks(pipeline, before.size);
  // The caller's buffer or the reading's own, for the chunks that no slot is lent for; the
  // reading's own is made at the first such.
  std::unique_ptr<char[]> own;
  std::uint64_t total = 0;
  for (;;) {
    // While outputs take the file's bytes, each chunk is read into a slot that they share.
    char* const lent = LendChunk(pipeline);
    if (lent == nullptr && buffer == nullptr) {
      own.reset(new char[CHUNK_SIZE + CHUNK_ALIGNMENT]);
      const auto at = reinterpret_cast<std::uintptr_t>(own.get());
      buffer = own.get() + (CHUNK_ALIGNMENT - at % CHUNK_ALIGNMENT) % CHUNK_ALIGNMENT;
    }
    char* const chunk = lent != nullptr ? lent : buffer;
    const std::size_t got = std::fread(chunk, 1, CHUNK_SIZE, file);
    if (got == 0) break;
    total += got;
    // Bytes past the size the file had are no part of what was read: a writer is at work.
    if (before.known && total > before.size) return FILE_CHANGED_WHILE;
    if (!consume(context, chunk, got)) return FILE_STOPPED;
  }
  if (std::ferror(file) != 0) return FILE_NOT_READ;
  if (before.known && (total != before.size || !SameFileStamp(before, TakeFileStamp(file)))) {
    return FILE_CHANGED_WHILE;
  }
  return FILE_READ_WHOLE;
}

bool ForEachFileChunk(std::FILE* file, FileChunkConsumer consume, void* context,
                      sChunkPipeline* pipeline) {
  return ReadFileChunks(file, consume, context, nullptr, pipeline) == FILE_READ_WHOLE;
}

Status ReadingStatus(FileReading reading, const char* path) {
  if (reading == FILE_NOT_READ) {
    return LineError(Formatted("Cannot read the s-record file: %s.\n", path));
  }
  if (reading == FILE_CHANGED_WHILE) {
    return LineError(Formatted("The s-record file changed while it was read: %s.\n", path));
  }
  return Status();
}
