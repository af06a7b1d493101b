// The text of an open file, handed over in chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "lib/base/error.h"
#include "lib/input/chunk_pipeline.h"

// Takes a chunk of the file with the context it was given; false stops the reading there.
using FileChunkConsumer = bool (*)(void* context, const char* text, std::size_t size);

// What the file system says of an open regular file, taken before and after it is read: a file
// that gives other bytes than it held when its reading began (written, truncated, replaced)
// shows it in one of these. known is false for anything but a regular file (a pipe, a device),
// which has no stable size.
struct sFileStamp {
  bool known;
  std::uint64_t size;
  std::int64_t modified;  // seconds
  long modifiedNanoseconds;
  std::int64_t changed;  // status change (Windows: creation), seconds
  long changedNanoseconds;
  std::uint64_t inode;
  std::uint64_t device;
};

sFileStamp TakeFileStamp(std::FILE* file);
bool SameFileStamp(const sFileStamp& a, const sFileStamp& b);

// How a reading ended.
enum FileReading : std::uint8_t {
  FILE_READ_WHOLE,     // every byte, once, and the file is as it was when the reading began
  FILE_NOT_READ,       // a read failed
  FILE_CHANGED_WHILE,  // a regular file gave fewer or more bytes than its size, or its size,
                       // times or identity changed while it was read
  FILE_STOPPED         // the consumer stopped the reading (and knows why)
};

// Hands every byte of file from its start to its end to consume, in order, in chunks of at
// most a few megabytes, each but the last as large as a chunk can be (so the first holds the
// file's first few bytes, or all of it); the chunks are only valid during the call. The file is
// read once, never again and never seeked. The reading stops at the first chunk that runs past
// the size the file had at its start, and at the first chunk that consume refuses.
// The file must be freshly opened in binary mode, nothing read from it yet. The chunks are read
// into buffer, FILE_CHUNK_SIZE bytes of the caller's scratch memory (null: a buffer of the
// reading's own), or, while consumers of pipeline (null: none) take the file's bytes, into a
// slot of its ring, which they share without a copy.
inline constexpr std::size_t FILE_CHUNK_SIZE = std::size_t{1} << 17;
FileReading ReadFileChunks(std::FILE* file, FileChunkConsumer consume, void* context,
                           char* buffer = nullptr, sChunkPipeline* pipeline = nullptr);

// The same, true when the file was read whole and did not change.
bool ForEachFileChunk(std::FILE* file, FileChunkConsumer consume, void* context,
                      sChunkPipeline* pipeline = nullptr);

// The error of a reading that failed or met a changed file: "Cannot read the s-record file:
// PATH." or "The s-record file changed while it was read: PATH."; none for FILE_READ_WHOLE
// (and for FILE_STOPPED, whose consumer holds its own).
Status ReadingStatus(FileReading reading, const char* path);
