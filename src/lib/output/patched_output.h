// --insert-address and --patched-srecord-file: the S-record file written again with the
// signature words stored in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/base/check.h"
#include "lib/base/error.h"
#include "lib/base/sink.h"
#include "lib/input/input_file.h"
#include "lib/misr/misr.h"
#include "lib/output/patched_srecord.h"

// The file that the patched file is written into, as the command line stages it, each call with
// the context: a sink that writes at the current position, which each write moves on (a write
// that fails makes it refuse every other one), and what the copy begun while the file is loaded
// needs besides.
struct sPatchFile {
  void* context = nullptr;
  Sink sink;
  // Where the next write goes, from the start of the file.
  bool (*seek)(void* context, std::uint64_t position) = nullptr;
  // The size bytes written from position on, into text; false when they cannot be read.
  bool (*readBack)(void* context, std::uint64_t position, std::uint64_t size,
                   std::string* text) = nullptr;
  // Ends the file after its first size bytes; false when it cannot be.
  bool (*truncate)(void* context, std::uint64_t size) = nullptr;
  // Before the first write: the writes are few and large, and go straight to the file.
  void (*unbuffer)(void* context) = nullptr;
  // Room for about size bytes asked for at once, where the system can give it (0: none).
  void (*reserve)(void* context, std::uint64_t size) = nullptr;
};

// The copy being written: the file's text, piece by piece, with the edits of the plan.
struct sPatchCopy {
  const sPatchFile* file;
  std::uint64_t offset;   // of the next character of the S-record file
  std::size_t nextEdit;   // the first edit not yet written
  std::uint64_t skip;     // characters still to leave out, of an edit begun in an earlier piece
  std::uint64_t written;  // characters of the copy
  bool consistent;        // the file is as it was when it was read
};

// The patched file of a run, from the wish for one before the loading to its writing after the
// report; the caller keeps it for the whole run. Its members are the business of the functions
// below.
struct sPatchedFile {
  // The patched file of an S-record input with several slots, made before the report.
  std::string patchedText;
  // The patched file of an input in another format: S-records of the loaded bytes, written
  // after the report with the last slot laid over them (the others are in the loaded bytes).
  bool patchedFromLoaded = false;
  std::uint32_t lastSlotAddress = 0;
  std::uint8_t lastSlot[MAX_SLOT_BYTES] = {};
  std::uint32_t lastSlotSize = 0;
  // The S-record file as read by the loader, and the changes that the copy makes to it.
  sPatchScan sourceScan{};
  sPatchPlan patchPlan{};
  sPatchCopy copy{};
  // The slot that the loading scans the S-record file for, when the run has exactly one.
  bool scanWanted = false;
  std::uint32_t scanAddress = 0;
  std::uint32_t scanSize = 0;
  // The patched file is patchedText, made in memory (another input format, or several slots),
  // rather than the S-record file copied with the edits of patchPlan.
  bool patchedInMemory = false;
  // With one slot and a patched file that goes through a temporary file, the copy is begun
  // while the file is loaded: every piece that the loading reads is written into it as it
  // comes, and the edits are then written over it; the part from the first edit that moves
  // what follows it on is taken back from the copy itself. The file is read once.
  bool early = false;
  sPatchFile earlyFile;
  std::uint64_t streamedBytes = 0;
  bool writeFailed = false;  // a write into the patched file failed
  // Otherwise (several slots, or a patched file that is no temporary one) the loading keeps
  // the text that it reads, and the copy is made from it.
  bool keepWanted = false;
  std::string keptText;
  std::size_t keepRoom = 0;
  // The room that the early copy asks for before its first write (0: none), and whether the
  // scan of the loaded file has yet to be finished.
  std::uint64_t reserveBytes = 0;
  bool scanPending = false;
  sChunkPipeline* pipeline = nullptr;  // where the scan and the early copy take the bytes
};

// The bytes of a check's slot: 20, 8 for Optimized D Flash.
std::uint32_t SlotSize(std::uint8_t flashType);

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
// that it reads. The file is read once. early is the copy begun, where WantsEarlyCopy and the
// patched file could be opened early.
bool WantsEarlyCopy(const sRunFiles& files, const sCheck* checks, std::size_t count);
void WantPatchSource(sPatchedFile* patched, const sRunFiles& files, const sCheck* checks,
                     std::size_t count, const sPatchFile* early);

// What the loader hands every byte that it reads from the S-record file to: nothing is done
// unless WantPatchSource asked for it. What the copy needs of the file is read then, so that
// the copy itself takes no step per record.
// The scan and the early copy take the bytes on threads of pipeline, the reading's.
sTextTaker PatchTextTaker(sPatchedFile* patched, sChunkPipeline* pipeline);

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
// The bytes that reading loaded (an input in another format) get the slots but the last.
Result<sSlotRefusal> PreparePatchedFile(sPatchedFile* patched, sInputReading* reading,
                                        const sRunFiles& files, const sCheck* checks,
                                        const sMISR* misrs, std::size_t count);

// "Invalid input of insert address: the N bytes at 0x........ hold program data, which the
// signatures would overwrite: 4e 80 -- ..." with each byte that the file gives at the slot,
// -- for one that it does not give ("insert symbol" for a slot that a symbol names).
std::string SlotRefusalMessage(const sCheckSettings& settings, const sSlotContent& found);

// Writes the patched copy after the report into target, the early copy where there is one:
// over the copy that the loading wrote, the planned changes, and from the first one that moves
// what follows it the rest taken back from that copy; or, where the copy could not be begun
// early (a device, a pipe, a path that cannot be created, several slots), into a fresh file
// the text that the loading kept with the changes. The S-record file is not opened again.
// Refused when the copy cannot be made; the caller then leaves no patched file behind.
Status WritePatchedFile(sPatchedFile* patched, const sInputReading& reading, const sRunFiles& files,
                        const sPatchFile& target);
