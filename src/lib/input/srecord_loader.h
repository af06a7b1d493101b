// Loading the data records of an S-record file into the flash image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/base/check.h"
#include "lib/base/error.h"
#include "lib/base/hex_digit.h"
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

// Where the data bytes of one image go: the mapping of its check's settings, read once.
struct sPlacement {
  std::uint32_t base;  // global address of image offset 0
  std::uint64_t end;   // global address just past the image
  bool interleaved;    // C Flash with interleave: the banks split the addresses
  std::uint8_t bank;   // the bank whose bytes the interleaved mapping keeps
  bool highWindow;     // the array is mapped at 0x280000
};

sPlacement PlacementOf(const sCheckSettings& settings);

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

// Where the settings' mapping puts a data byte at a global address.
enum AddressFate : std::uint8_t { ADDRESS_IN_IMAGE, ADDRESS_OUTSIDE_ARRAY, ADDRESS_OTHER_BANK };
// The fate of the byte at address; *offset is its image offset when it is in the image.
AddressFate MapDataByteAddress(const sCheckSettings& settings, std::uint32_t address,
                               std::uint32_t* offset);
// The same as the mapping of the settings with the given bank index; for an interleaved
// C Flash, where the other bank is another image of the same file.
AddressFate MapDataByteAddressInBank(const sCheckSettings& settings, std::uint32_t address,
                                     std::uint8_t bank, std::uint32_t* offset);

// Which global addresses a run of image offsets holds: none (no global address lands there:
// with an interleaved C Flash, the part of bank 1 below 0x40000), every 16-byte line of a range
// of global addresses, or, where the lines alternate between the banks of an interleaved C
// Flash, every second one: the even lines (global address / 16 even) for bank 0, the odd lines
// for bank 1.
enum GlobalLines : std::uint8_t { LINES_NONE, LINES_ALL, LINES_EVEN, LINES_ODD };

struct sGlobalRun {
  std::uint32_t start;  // the image offsets of the run, from start up to end
  std::uint32_t end;
  GlobalLines lines;
  std::uint64_t globalStart;  // the global address whose byte lands at start (0 for none)
  std::uint64_t globalEnd;    // one past the global address whose byte lands at end - 1
};

inline constexpr std::uint32_t MAX_GLOBAL_RUNS = 3;

// The global addresses of the image offsets from start to end (start < end <= arraySize) by the
// settings' bank mapping, the one that loading uses: a byte at globalStart + k of a run of every
// line lands at offset start + k. Fills runs in offset order and returns their number. With the
// high window (base 0x280000) an offset also holds a byte from the window below 0x280000; the
// runs give the address at or above the base.
std::uint32_t ListGlobalRuns(const sCheckSettings& settings, std::uint32_t start, std::uint32_t end,
                             sGlobalRun runs[MAX_GLOBAL_RUNS]);

// Places count data bytes from the global address on by the image rules of every input format:
// the bank mapping, the high window, a 0xFF byte never overwriting, bytes outside the array
// counted and dropped, into the load's image. Counts them in its totals' dataBytes; the caller
// counts the records. The run may not reach past 0xFFFFFFFF.
void PlaceDataBytes(sImageLoad* load, std::uint32_t address, const std::uint8_t* bytes,
                    std::uint32_t count);

// Writes one data byte at a global address into the image, or drops it when the address
// lies outside the array.
void StoreImageByte(sImageLoad* load, std::uint32_t address, std::uint8_t byte);
