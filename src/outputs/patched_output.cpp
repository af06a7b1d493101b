#include "outputs/patched_output.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/exit.h"
#include "cli/paths.h"
#include "cli/run_settings.h"
#include "cli/validate.h"
#include "flash/block_map.h"
#include "outputs/new_output.h"
#include "outputs/patched_srecord.h"
#include "outputs/srecord_writer.h"
#include "srecord/file_chunks.h"
#include "srecord/input_file.h"
#include "srecord/srecord_loader.h"

#if defined(__linux__)
#include <fcntl.h>
#endif

namespace {

// The patched file of an input in another format, made before the report.
std::string patchedText;

// The S-record file as read by the loader, and the changes that the copy makes to it.
sPatchScan sourceScan;
sPatchPlan patchPlan;

// The copy being written: the file's text, piece by piece, with the edits of the plan.
struct sCopyState {
  std::FILE* file;
  std::uint64_t offset;   // of the next character of the S-record file
  std::size_t nextEdit;   // the first edit not yet written
  std::uint64_t skip;     // characters still to leave out, of an edit begun in an earlier piece
  std::uint64_t written;  // characters of the copy
  bool consistent;        // the file is as it was when it was read
};
sCopyState copy;

void Emit(const char* data, std::size_t size) {
  if (size == 0) return;
  std::fwrite(data, 1, size, copy.file);  // a failed write leaves its mark in the stream
  copy.written += size;
}

void CopyChunk(const char* text, std::size_t size) {
  std::size_t at = 0;  // within text, of the character at copy.offset
  if (copy.skip > 0) {
    // The rest of characters that an edit of an earlier piece replaced.
    const std::size_t skipped = static_cast<std::size_t>(std::min<std::uint64_t>(copy.skip, size));
    copy.skip -= skipped;
    copy.offset += skipped;
    at = skipped;
  }
  const std::uint64_t start = copy.offset - at;  // of text[0]
  const std::uint64_t end = start + size;
  // Edits at the end of the piece wait for the next one, or for the end of the file.
  while (copy.nextEdit < patchPlan.edits.size() && patchPlan.edits[copy.nextEdit].position < end) {
    const sPatchEdit& edit = patchPlan.edits[copy.nextEdit++];
    if (edit.position < copy.offset) {
      copy.consistent = false;  // only when the file changed since it was read
      return;
    }
    Emit(text + at, static_cast<std::size_t>(edit.position - copy.offset));
    Emit(edit.text.data(), edit.text.size());
    const std::uint64_t editEnd = edit.position + edit.length;
    if (editEnd > end) {
      copy.skip = editEnd - end;
      copy.offset = end;
      return;
    }
    at = static_cast<std::size_t>(editEnd - start);
    copy.offset = editEnd;
  }
  Emit(text + at, size - at);
  copy.offset = end;
}

std::uint32_t SlotSize() {
  return runSettings.flashType == FLASH_DFO ? 8 : 20;
}

bool InSelectedBlock(std::uint32_t offset) {
  for (std::uint32_t r = 0; r < blockMap.rangeCount; ++r) {
    if (offset >= blockMap.ranges[r].start && offset < blockMap.ranges[r].end) return true;
  }
  return false;
}

// Asks the file system for the room of the whole file at once, which on Linux makes writing
// it in pieces about twice as fast; where it cannot, the writes take the room as they go.
void ReserveFileSpace(std::FILE* file, std::uint64_t size) {
#if defined(__linux__)
  if (size > 0) (void)fallocate(fileno(file), 0, 0, static_cast<off_t>(size));
#else
  (void)file;
  (void)size;
#endif
}

// Ends the run with a message about the given line of the S-record file.
[[noreturn]] void FailAtLine(const char* format, std::size_t line) {
  char message[160];
  std::snprintf(message, sizeof message, format, static_cast<unsigned long long>(line));
  FailWithLine(message, runSettings.sRecordPath);
}

}  // namespace

void ValidateInsertAddress() {
  const char* text = runSettings.insertAddressText;
  if (text == nullptr && runSettings.patchedPath == nullptr) return;
  if (runSettings.patchedPath == nullptr) FailWithHint("Missing patched SRecord file argument.");
  if (text == nullptr) FailWithHint("Missing insert address argument.");
  // The words are written at this address: a text that is not plainly a number is refused,
  // never read as some number.
  std::uint32_t address = 0;
  if (!ParseStrictHex(text, &address)) FailWithHint("Invalid input of insert address.");
  const std::uint32_t size = SlotSize();
  if (address > 0xFFFFFFFFu - (size - 1)) {
    FailWithHint("Invalid input of insert address: the signatures would run past 0xFFFFFFFF.");
  }
  BuildBlockMap(runSettings.mcrValue);
  for (std::uint32_t i = 0; i < size; ++i) {
    std::uint32_t offset;
    if (MapDataByteAddress(address + i, &offset) == ADDRESS_IN_IMAGE && InSelectedBlock(offset)) {
      FailWithHint("Invalid input of insert address: the signatures would cover themselves.");
    }
  }
  // An interleaved C Flash holds both banks' lines, and one patched file programs them both:
  // words put into the other bank's lines that its check reads would change that bank's
  // signatures. Its check is taken to select the same blocks as this run's.
  if (runSettings.flashType == FLASH_CF && runSettings.interleaved == 1) {
    const std::uint8_t otherBank = runSettings.bankIndex == 0 ? 1 : 0;
    for (std::uint32_t i = 0; i < size; ++i) {
      std::uint32_t offset;
      if (MapDataByteAddressInBank(address + i, otherBank, &offset) == ADDRESS_IN_IMAGE &&
          InSelectedBlock(offset)) {
        FailWithHint(
            "Invalid input of insert address: the signatures would lie in a selected block of "
            "the other bank.");
      }
    }
  }
  runSettings.insertAddress = address;
  // The file is read once to load it and once more to copy it: a pipe or a device would give
  // its data to the first reading only.
  std::error_code error;
  const char* source = runSettings.sRecordPath;
  if (source != nullptr) {
    const std::filesystem::file_status status =
        std::filesystem::status(DecodeArgumentPath(source), error);
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status)) {
      FailWithLine("Cannot patch an s-record file that is not a regular file: %s.\n", source);
    }
  }
}

void StartPatchSource() {
  if (runSettings.patchedPath == nullptr) return;
  StartPatchScan(&sourceScan, runSettings.insertAddress, SlotSize());
}

void AddPatchSourceBytes(const char* data, std::size_t size) {
  if (runSettings.patchedPath == nullptr) return;
  ScanPatchText(&sourceScan, data, size);
}

void FinishPatchSource() {
  if (runSettings.patchedPath == nullptr) return;
  FinishPatchScan(&sourceScan);
}

void PreparePatchedFile(const sMISR& misr) {
  if (runSettings.patchedPath == nullptr) return;
  if (runSettings.inputFormat >= INPUT_IHEX) {
    // Intel HEX, ELF or binary: S-records of every byte that the file gave, and the slot.
    std::uint8_t slot[MAX_SLOT_BYTES];
    const std::uint32_t size = SlotSize();
    for (std::uint32_t i = 0; i < size; ++i) {
      slot[i] = static_cast<std::uint8_t>(misr.word[i / 4] >> (24 - 8 * (i % 4)));
    }
    patchedText = WriteLoadedSRecords(loadedBytes, runSettings.insertAddress, slot, size);
    return;
  }
  // Each word most significant byte first, the order in which the array reads it.
  std::uint8_t slot[MAX_SLOT_BYTES];
  const std::uint32_t size = SlotSize();
  for (std::uint32_t i = 0; i < size; ++i) {
    slot[i] = static_cast<std::uint8_t>(misr.word[i / 4] >> (24 - 8 * (i % 4)));
  }
  patchPlan = PlanPatch(sourceScan, slot);
  if (patchPlan.fate == PATCH_RECORD_NOT_STRICT) {
    FailAtLine("Cannot patch the record at line %llu of the s-record file: %%s.\n", patchPlan.line);
  }
  if (patchPlan.fate == PATCH_COUNT_TOO_LARGE) {
    FailAtLine(
        "Cannot count the data records in the count record at line %llu of the s-record "
        "file: %%s.\n",
        patchPlan.line);
  }
}

void WritePatchedFile() {
  if (runSettings.patchedPath == nullptr) return;
  sNewOutput* output = BeginNewOutput(runSettings.patchedPath, "patched s-record", true);
  if (runSettings.inputFormat >= INPUT_IHEX) {
    std::fwrite(patchedText.data(), 1, patchedText.size(), output->file);
    EndNewOutput(output);
    return;
  }
  // The S-record file again, binary, so that the copy keeps every byte and line end of it.
  const char* path = runSettings.sRecordPath;
  std::FILE* source = std::fopen(path, "rb");
  if (source == nullptr) FailWithLine("Cannot open the s-record file for reading: %s.\n", path);
  copy = sCopyState{output->file, 0, 0, 0, 0, true};
  // Every piece goes straight to the file: the pieces are large, and the edits are few.
  std::setvbuf(output->file, nullptr, _IONBF, 0);
  ReserveFileSpace(output->file, patchPlan.size);
  const bool read = ForEachFileChunk(source, CopyChunk);
  std::fclose(source);
  if (!read) FailWithLine("Cannot read the s-record file: %s.\n", path);
  // The rest of the edits lie at the end of the file.
  for (; copy.nextEdit < patchPlan.edits.size(); ++copy.nextEdit) {
    const sPatchEdit& edit = patchPlan.edits[copy.nextEdit];
    if (edit.position != copy.offset || edit.length != 0) copy.consistent = false;
    Emit(edit.text.data(), edit.text.size());
  }
  // A file that changed between the two readings would give a copy of neither.
  if (copy.offset != sourceScan.position || copy.skip != 0 || copy.written != patchPlan.size) {
    copy.consistent = false;
  }
  if (!copy.consistent && std::ferror(output->file) == 0) {
    FailWithLine("Cannot read the s-record file: %s.\n", path);
  }
  EndNewOutput(output);
}
