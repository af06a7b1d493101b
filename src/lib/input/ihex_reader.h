// Reading an Intel HEX file: its data records, placed by the extended segment (02) and extended
// linear (04) address records, every line checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What is wrong with a line that the reader refuses.
enum IhexFault : std::uint8_t {
  IHEX_FINE,
  IHEX_NO_COLON,      // a line that is neither blank nor starts with ':'
  IHEX_NOT_HEX,       // a character after the ':' that is no hex digit
  IHEX_LENGTH,        // the byte count disagrees with the characters of the line
  IHEX_TYPE_LENGTH,   // the byte count is not the one its record type has
  IHEX_CHECKSUM,      // the bytes do not sum to 0 modulo 256
  IHEX_UNKNOWN_TYPE,  // a record type other than 00 to 05
  IHEX_SEGMENT_END,   // data under a segment base that cross the end of its 64 KB segment
  IHEX_PAST_TOP,      // data whose addresses run past 0xFFFFFFFF
};

// The words that say what is wrong, for the message that names the line.
const char* IhexFaultText(IhexFault fault);

// Receives, with the context the reader was started with, the data bytes of one data record at
// the global address of the first; the bytes never run past 0xFFFFFFFF.
using IhexDataSink = void (*)(void* context, std::uint32_t address, const std::uint8_t* bytes,
                              std::uint32_t count);

// Data records that follow one another in the address space are handed to the sink together,
// up to this many bytes at a time.
inline constexpr std::uint32_t IHEX_STAGE_SIZE = 4096;

struct sIhexReader {
  IhexDataSink sink;
  void* context;                        // handed to sink
  std::uint8_t stage[IHEX_STAGE_SIZE];  // data of consecutive records not handed over yet
  std::uint32_t stageAddress;           // global address of stage[0]
  std::uint32_t stageCount;             // bytes in stage
  std::string partial;                  // the start of a line that continues in the next chunk
  std::uint64_t line;                   // the line being read, counted from 1
  std::uint32_t base;                   // added to the 16-bit address of a data record
  bool segmented;                       // base set by an 02 record: data may not cross its 64 KB
  bool ended;                           // the 01 record was read: nothing after it counts
  IhexFault fault;                      // IHEX_FINE until a line is refused
  std::uint64_t dataRecords;            // data records with at least one byte
};

// A reader at the start of a file, handing data to sink with context.
void StartIhexReader(sIhexReader* reader, IhexDataSink sink, void* context);

// Reads the next chunk of the file; false once a line is refused (reader->fault and
// reader->line say which and why), after which nothing more is read.
bool ReadIhexChunk(sIhexReader* reader, const char* data, std::size_t size);

// Reads the next chunk of a file whose every byte so far, this chunk's too, is a blank (space,
// tab, line end, vertical tab, form feed): the same as ReadIhexChunk, only a line at a time
// faster, and holding at most one character of a line that continues in the next chunk.
void ReadIhexBlanks(sIhexReader* reader, const char* data, std::size_t size);

// Reads a last line without a line end and hands over the last data; false when it is refused.
// A file without an 01 record is accepted.
bool FinishIhexReader(sIhexReader* reader);
