// The input file of a run in any of its formats: S-record, Intel HEX, ELF or a raw binary dump.
// The format is given by --input-format or, by default, recognised from the content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/base/error.h"
#include "lib/flash/run_memory.h"
#include "lib/input/elf_reader.h"
#include "lib/input/input_reading.h"
#include "lib/input/loaded_bytes.h"
#include "lib/input/srecord_loader.h"

// The format that content starting with these bytes has: ELF with the ELF magic at its start,
// Intel HEX when its first byte other than blanks is ':', S-record otherwise (an empty file,
// or blanks only, included). A binary dump is never recognised.
std::uint8_t DetectInputFormat(const char* start, std::size_t size);

// Whether the bytes are all blanks (so that the format is not decided by them yet).
bool AllBlanks(const char* start, std::size_t size);

// The ELF file that was loaded (its sections, machine, byte order and entry point); null for
// the other formats.
const sElfContent* LoadedElfFile(const sInputReading& reading);

// Where execution starts, for the termination record of S-records written from the loaded
// bytes: the entry point of an ELF file, 0 for the other formats.
std::uint32_t LoadedEntryAddress(const sInputReading& reading);

// Reads the file at path (null: no -s given) once, in the format *format (INPUT_AUTO: as its
// content says), into each of the count images, and sets *format to the format read. A binary
// file starts at binaryAddress. S-record content goes through the S-record loader exactly as
// LoadSRecordFile reads it. Refused when the file cannot be opened or read, when its content
// is refused, and when an Intel HEX, ELF or binary file gives no data byte at all.
Status LoadInputFile(sInputReading* reading, const char* path, std::uint8_t* format,
                     std::uint32_t binaryAddress, sImageLoad* loads, std::size_t count);
