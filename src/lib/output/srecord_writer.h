// S-records of loaded bytes: the patched file of an input that is not an S-record file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/base/sink.h"
#include "lib/input/loaded_bytes.h"

inline constexpr std::uint32_t WRITTEN_RECORD_BYTES = 32;  // data bytes per S3 record at most

// An S-record file of every byte of loaded, in ascending address order, with the slotSize bytes
// of slot in place of what loaded holds from slotAddress on (the slot may not run past
// 0xFFFFFFFF): an S0 header without text, S3 records of at most WRITTEN_RECORD_BYTES bytes that
// never cross a multiple of that size, and an S7 record with the start address entryAddress.
// Every line ends in lineEnd.
std::string WriteLoadedSRecords(const sLoadedBytes& loaded, std::uint32_t entryAddress,
                                std::uint32_t slotAddress, const std::uint8_t* slot,
                                std::size_t slotSize, const char* lineEnd);

// The same text written to sink in pieces of some kilobytes, in order, so that a file of any
// size is written without being held. Stops at the first write that fails, and then gives false.
bool StreamLoadedSRecords(const sLoadedBytes& loaded, std::uint32_t entryAddress,
                          std::uint32_t slotAddress, const std::uint8_t* slot, std::size_t slotSize,
                          const char* lineEnd, const Sink& sink);
