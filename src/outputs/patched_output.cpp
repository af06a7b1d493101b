#include "outputs/patched_output.h"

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
#include "srecord/input_file.h"
#include "srecord/srecord_loader.h"

namespace {

// The patched copy, made before the report and written after it.
std::string patchedText;

std::uint32_t SlotSize() {
  return runSettings.flashType == FLASH_DFO ? 8 : 20;
}

bool InSelectedBlock(std::uint32_t offset) {
  for (std::uint32_t r = 0; r < blockMap.rangeCount; ++r) {
    if (offset >= blockMap.ranges[r].start && offset < blockMap.ranges[r].end) return true;
  }
  return false;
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
  const char* path = runSettings.sRecordPath;
  // Binary, so that the copy keeps every byte and line end of the file.
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) FailWithLine("Cannot open the s-record file for reading: %s.\n", path);
  std::string text;
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) FailWithLine("Cannot read the s-record file: %s.\n", path);

  // Each word most significant byte first, the order in which the array reads it.
  std::uint8_t slot[MAX_SLOT_BYTES];
  const std::uint32_t size = SlotSize();
  for (std::uint32_t i = 0; i < size; ++i) {
    slot[i] = static_cast<std::uint8_t>(misr.word[i / 4] >> (24 - 8 * (i % 4)));
  }
  sPatchedSRecord patched = PatchSRecordText(text, runSettings.insertAddress, slot, size);
  if (patched.fate == PATCH_RECORD_NOT_STRICT) {
    FailAtLine("Cannot patch the record at line %llu of the s-record file: %%s.\n", patched.line);
  }
  if (patched.fate == PATCH_COUNT_TOO_LARGE) {
    FailAtLine(
        "Cannot count the data records in the count record at line %llu of the s-record "
        "file: %%s.\n",
        patched.line);
  }
  patchedText.swap(patched.text);
}

void WritePatchedFile() {
  if (runSettings.patchedPath == nullptr) return;
  sNewOutput* output = BeginNewOutput(runSettings.patchedPath, "patched s-record", true);
  std::fwrite(patchedText.data(), 1, patchedText.size(), output->file);
  EndNewOutput(output);
}
