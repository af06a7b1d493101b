// --insert-address and --patched-srecord-file: the S-record file written again with the
// signature words stored in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/base/check.h"
#include "lib/base/error.h"
#include "lib/misr/misr.h"
#include "lib/output/patched_srecord.h"

// The bytes of a check's slot: 20, 8 for Optimized D Flash.
std::uint32_t SlotSize(std::uint8_t flashType);

// Checks the slot options of a check and the patched file of the run, after the base address
// and before anything is opened: --insert-address or --insert-symbol (not both) with the
// patched file, or none of the three; the S-record file must be a regular file, whose size
// shows that it was read whole.
// An insert address is checked at once (ValidateSlotAddress); an insert symbol must be a name
// (IsSymbolName), and is kept in insertSymbol for ResolveInsertSymbol, hasSlot left 0. Builds
// the block map of a check with a slot.
Status ValidateInsertAddress(const char* addressText, const char* symbolText,
                             const sRunFiles& files, sCheck* check);

// The slot of a check at address: it may not run past 0xFFFFFFFF, nor lie, through the check's
// address mapping, in a block that the check selects (for an interleaved C Flash, in either
// bank). Sets hasSlot and insertAddress of the check's settings and builds its block map. The
// messages say "insert symbol" where the check's slot is named by a symbol.
Status ValidateSlotAddress(std::uint32_t address, sCheck* check);

// "insert symbol" for a check whose slot a symbol names, "insert address" otherwise: the option
// that the messages about the slot name.
const char* SlotOptionWords(const sCheckSettings& settings);

// Before loading: with a patched file and exactly one of the count checks with a slot, the
// loading of an S-record file reads what the copy needs of it (below), and, where the patched
// file goes through a temporary file, writes the copy into it as it reads; with several slots,
// or a patched file that does not go through a temporary file, the loading keeps the text
// that it reads. The file is read once.
void WantPatchSource(const sRunFiles& files, const sCheck* checks, std::size_t count);

// The loader's side: it calls these with every byte that it reads from the S-record file, and
// they do nothing unless WantPatchSource asked for it. What the copy needs of the file is read
// then, so that the copy itself takes no step per record.
void StartPatchSource();
void AddPatchSourceBytes(const char* data, std::size_t size);
void FinishPatchSource();

// A slot whose words would overwrite data that the input file gives there: the check, and
// what the file gives at its slot.
struct sSlotRefusal {
  std::size_t check;  // index among the checks; their count when every slot is free
  sSlotContent found;
};

// Plans the patched copy, with the words of each of the count checks that has a slot
// (misrs[k] those of checks[k]) stored at it, before the report, so that a record that cannot
// be patched ends the run without one. Returns the first check, in check order, whose slot
// holds data that is neither 0xFF nor zero nor already its words (SlotOverwritesData); the
// caller refuses it with SlotRefusalMessage. Does nothing without a patched file. Refused when
// a record at a slot cannot be patched.
Result<sSlotRefusal> PreparePatchedFile(const sRunFiles& files, const sCheck* checks,
                                        const sMISR* misrs, std::size_t count);

// "Invalid input of insert address: the N bytes at 0x........ hold program data, which the
// signatures would overwrite: 4e 80 -- ..." with each byte that the file gives at the slot,
// -- for one that it does not give ("insert symbol" for a slot that a symbol names).
std::string SlotRefusalMessage(const sCheckSettings& settings, const sSlotContent& found);

// Writes the patched copy after the report as a new output, which OutputSet::Place puts in
// place with the others: over the copy that the loading wrote, the planned changes, and from
// the first one that moves what follows it the rest taken back from that copy; or, where the
// copy could not be begun early (a device, a pipe, a path that cannot be created, several
// slots), the text that the loading kept with the changes. The S-record file is not opened
// again. A failed run leaves no patched file behind. Refused when the copy cannot be made.
Status WritePatchedFile(const sRunFiles& files);
