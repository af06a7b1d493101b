// --insert-address and --patched-srecord-file: the S-record file written again with the
// signature words stored in it.
#pragma once

#include <cstddef>

#include "misr/misr.h"

// Checks the two options, after the base address and before anything is opened: both or
// neither; the slot (20 bytes, 8 for Optimized D Flash) may not run past 0xFFFFFFFF, nor
// lie, through the run's address mapping, in a block that the run selects; the S-record file
// must be one that can be read twice. Builds the block map for the last check.
void ValidateInsertAddress();

// The loader's side: it calls these with every byte that it reads from the S-record file, and
// they do nothing without the options. What the copy needs of the file is read then, so that
// the copy itself takes no step per record.
void StartPatchSource();
void AddPatchSourceBytes(const char* data, std::size_t size);
void FinishPatchSource();

// Plans the patched copy from what the loading read and the words, before the report, so that
// a record that cannot be patched ends the run without one. Does nothing without the options.
void PreparePatchedFile(const sMISR& misr);

// Writes the patched copy after the report as a new output, which PlaceNewOutputs puts in
// place with the others: the S-record file read again in large pieces and written with the
// planned changes between them. A failed run leaves no patched file behind.
void WritePatchedFile();
