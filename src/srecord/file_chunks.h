// The text of an open file, handed over in chunks.
#pragma once

#include <cstddef>
#include <cstdio>

using FileChunkConsumer = void (*)(const char* text, std::size_t size);

// Hands every byte of file from its start to its end to consume, in order, in chunks of at
// most a few megabytes, each but the last as large as a chunk can be (so the first holds the
// file's first few bytes, or all of it); the chunks are only valid during the call. False when
// reading fails.
// The file must be freshly opened in binary mode, nothing read from it yet.
bool ForEachFileChunk(std::FILE* file, FileChunkConsumer consume);
