// Loading the data records of an S-record file into the flash image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/base/check.h"
#include "lib/base/error.h"
#include "lib/base/hex_digit.h"
#include "lib/flash/address_map.h"
#include "lib/input/input_reading.h"

// The most characters a record's byte count can reach (byte count 0xFF): the rest of a
// longer token is never looked at, so it is not kept.
inline constexpr std::size_t SRECORD_TOKEN_KEEP = 4 + 2 * 255;

// Splits a character stream into whitespace-separated tokens across chunk boundaries.
struct sTokenReader {
  char token[SRECORD_TOKEN_KEEP];
  std::size_t kept;  // characters of the current token held in token
  bool inToken;
};

// The loading of the file into one image: the image, its mapping, what was counted, and the
// tokenizer's state between chunks.
struct sImageLoad {
  std::uint8_t* image;
  sPlacement place;
  sLoadTotals totals;
  sTokenReader reader;
};

// Prepares the loading into image (arraySize bytes of the settings) by the settings' mapping,
// with the totals zero.
void StartImageLoad(sImageLoad* load, const sCheckSettings& settings, std::uint8_t* image);

// Opens the S-record file at path (null: no -s given), reads it once and loads all its data
// records into each of the count images; a UTF-8 byte-order mark at its start is skipped.
// The text taker and the facts of reading, when given, take every byte of the file.
// Refused when no file is named, it cannot be opened, it is UTF-16 or UTF-32 encoded, or it
// cannot be read to its end.
Status LoadSRecordFile(const char* path, sImageLoad* loads, std::size_t count,
                       sInputReading* reading = nullptr);

// Whether the path names something that can be read as an input file: a regular file, a
// character device or a pipe (a directory opens on some platforms and then reads nothing).
bool IsLoadableFile(const char* path);

// Feeds a chunk of file text; every token that ends in it is loaded as a record.
void LoadSRecordChunk(sImageLoad* load, const char* data, std::size_t size);

// Feeds the same chunk of file text to each of the count loads, which have all been fed the same
// text before: each image ends as LoadSRecordChunk leaves it.
void LoadSRecordChunks(sImageLoad* loads, std::size_t count, const char* data, std::size_t size);

// Loads the token still open at the end of the text, if any.
void FinishSRecordTokens(sImageLoad* load);

// Loads one token: an S1, S2 or S3 data record by the character at position 1, anything else
// is skipped. Only the first length characters are read.
void LoadSRecordToken(sImageLoad* load, const char* token, std::size_t length);

// Places count data bytes from the global address on by the image rules of every input format:
// the bank mapping, the high window, a 0xFF byte never overwriting, bytes outside the array
// counted and dropped, into the load's image. Counts them in its totals' dataBytes; the caller
// counts the records. The run may not reach past 0xFFFFFFFF.
void PlaceDataBytes(sImageLoad* load, std::uint32_t address, const std::uint8_t* bytes,
                    std::uint32_t count);

// Writes one data byte at a global address into the image, or drops it when the address
// lies outside the array.
void StoreImageByte(sImageLoad* load, std::uint32_t address, std::uint8_t byte);
