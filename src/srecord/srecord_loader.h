// Loading the data records of an S-record file into the flash image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "srecord/hex_digit.h"

// The most characters a record's byte count can reach (byte count 0xFF): the rest of a
// longer token is never looked at, so it is not kept.
inline constexpr std::size_t SRECORD_TOKEN_KEEP = 4 + 2 * 255;

// Splits a character stream into whitespace-separated tokens across chunk boundaries.
struct sTokenReader {
  char token[SRECORD_TOKEN_KEEP];
  std::size_t kept;  // characters of the current token held in token
  bool inToken;
};

// Opens the S-record file named by -s and loads all its data records. Ends the run when no
// file is named, it cannot be opened, or it cannot be read to its end.
void LoadSRecordFile();

// Whether the path names something that can be read as an input file: a regular file, a
// character device or a pipe (a directory opens on some platforms and then reads nothing).
bool IsLoadableFile(const char* path);

// Feeds a chunk of file text; every token that ends in it is loaded as a record.
void LoadSRecordChunk(sTokenReader* reader, const char* data, std::size_t size);

// Loads the token still open at the end of the text, if any.
void FinishSRecordTokens(sTokenReader* reader);

// Loads one token: an S1, S2 or S3 data record by the character at position 1, anything else
// is skipped. Only the first length characters are read.
void LoadSRecordToken(const char* token, std::size_t length);

// What the loader counted in the file it loaded. A data byte is counted whatever its value,
// 0xFF too; data bytes minus the two kinds of dropped bytes is what reached the image.
struct sLoadTotals {
  std::uint64_t dataRecords;   // S1, S2 and S3 records that carry at least one data byte
  std::uint64_t dataBytes;     // the data bytes they carry
  std::uint64_t outsideArray;  // data bytes whose mapped address lies outside the array
  std::uint64_t otherBank;     // data bytes that the bank mapping gives to the other bank
};

// The totals of the run, zeroed when loading starts.
extern sLoadTotals loadTotals;

// Where the run's mapping puts a data byte at a global address.
enum AddressFate : std::uint8_t { ADDRESS_IN_IMAGE, ADDRESS_OUTSIDE_ARRAY, ADDRESS_OTHER_BANK };
// The fate of the byte at address; *offset is its image offset when it is in the image.
AddressFate MapDataByteAddress(std::uint32_t address, std::uint32_t* offset);
// The same as the mapping of a run of this one's settings with the given bank index; for an
// interleaved C Flash, where the other bank is another image of the same file.
AddressFate MapDataByteAddressInBank(std::uint32_t address, std::uint8_t bank,
                                     std::uint32_t* offset);

// Places count data bytes from the global address on by the image rules of every input format:
// the bank mapping, the high window, a 0xFF byte never overwriting, bytes outside the array
// counted and dropped. Counts them in loadTotals.dataBytes; the caller counts the records. The
// run may not reach past 0xFFFFFFFF.
void PlaceDataBytes(std::uint32_t address, const std::uint8_t* bytes, std::uint32_t count);

// Writes one data byte at a global address into the image, or drops it when the address
// lies outside the array.
void StoreImageByte(std::uint32_t address, std::uint8_t byte);
