#include "lib/output/patched_output.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "lib/base/values.h"
#include "lib/flash/block_map.h"
#include "lib/input/chunk_pipeline.h"
#include "lib/input/file_chunks.h"
#include "lib/input/formatted.h"
#include "lib/input/input_file.h"
#include "lib/input/srecord_loader.h"
#include "lib/output/patched_srecord.h"
#include "lib/output/srecord_writer.h"
#include "platform/paths.h"

namespace {

// The patched file of an input in another format is written fresh, as a text file of the
// platform like every other output: its lines end in CR LF on Windows. (A copy of an
// S-record file keeps the file's own line ends.)
#if defined(_WIN32)
constexpr char WRITTEN_LINE_END[] = "\r\n";
#else
constexpr char WRITTEN_LINE_END[] = "\n";
#endif

void Emit(sPatchedFile& f, const char* data, std::size_t size) {
  // After a failed write the file refuses every other one: the writing stops there.
  if (!f.copy.file->sink.Write(data, size)) f.writeFailed = true;
  f.copy.written += size;
}

void CopyChunk(sPatchedFile& f, const char* text, std::size_t size) {
  std::size_t at = 0;  // within text, of the character at f.copy.offset
  if (f.copy.skip > 0) {
    // The rest of characters that an edit of an earlier piece replaced.
    const std::size_t skipped =
        static_cast<std::size_t>(std::min<std::uint64_t>(f.copy.skip, size));
    f.copy.skip -= skipped;
    f.copy.offset += skipped;
    at = skipped;
  }
  const std::uint64_t start = f.copy.offset - at;  // of text[0]
  const std::uint64_t end = start + size;
  // Edits at the end of the piece wait for the next one, or for the end of the file.
  while (f.copy.nextEdit < f.patchPlan.edits.size() &&
         f.patchPlan.edits[f.copy.nextEdit].position < end) {
    const sPatchEdit& edit = f.patchPlan.edits[f.copy.nextEdit++];
    if (edit.position < f.copy.offset) {
      f.copy.consistent = false;  // only when the file changed since it was read
      return;
    }
    Emit(f, text + at, static_cast<std::size_t>(edit.position - f.copy.offset));
    Emit(f, edit.text.data(), edit.text.size());
    const std::uint64_t editEnd = edit.position + edit.length;
    if (editEnd > end) {
      f.copy.skip = editEnd - end;
      f.copy.offset = end;
      return;
    }
    at = static_cast<std::size_t>(editEnd - start);
    f.copy.offset = editEnd;
  }
  Emit(f, text + at, size - at);
  f.copy.offset = end;
}

bool InSelectedBlock(const sBlockMap& blockMap, std::uint32_t offset) {
  for (std::uint32_t r = 0; r < blockMap.rangeCount; ++r) {
    if (offset >= blockMap.ranges[r].start && offset < blockMap.ranges[r].end) return true;
  }
  return false;
}

Error CannotWrite(const char* path) {
  return LineError(Formatted("Cannot write patched s-record: %s.\n", path));
}

// The copy of the file from offset on, with the edits from nextEdit on, written from offset
// on. The bytes are those that the loading read: the early copy holds them from offset to its
// end, and they are taken back from it before it is written over.
Status CopyEarlyCopyFrom(sPatchedFile& f, const char* path, std::uint64_t offset,
                         std::size_t nextEdit) {
  const sPatchFile& early = f.earlyFile;
  std::string tail;
  if (!early.readBack(early.context, offset, f.streamedBytes - offset, &tail)) {
    return CannotWrite(path);
  }
  early.seek(early.context, offset);
  f.copy.offset = offset;
  f.copy.nextEdit = nextEdit;
  f.copy.written = offset;  // the copy before offset is the file, edits of the same length only
  CopyChunk(f, tail.data(), tail.size());
  return Status();
}

// The bytes of a check's slot: each word most significant byte first, the order in which the
// array reads it. Returns their number.
std::uint32_t SlotBytes(std::uint8_t flashType, const sMISR& misr,
                        std::uint8_t slot[MAX_SLOT_BYTES]) {
  const std::uint32_t size = SlotSize(flashType);
  for (std::uint32_t i = 0; i < size; ++i) {
    slot[i] = static_cast<std::uint8_t>(misr.word[i / 4] >> (24 - 8 * (i % 4)));
  }
  return size;
}

// Puts the slot's bytes in place of what loaded holds at them.
void OverlaySlot(sLoadedBytes* loaded, std::uint32_t address, const std::uint8_t* slot,
                 std::uint32_t size) {
  for (std::uint32_t s = 0; s < size; ++s) {
    const std::uint32_t at = address + s;
    std::unique_ptr<sLoadedPage>& page = loaded->pages[at & ~(LOADED_PAGE_SIZE - 1)];
    if (!page) page = NewLoadedPage();
    page->byte[at & (LOADED_PAGE_SIZE - 1)] = slot[s];
    page->Hold(at & (LOADED_PAGE_SIZE - 1));
  }
}

// What loaded gives at the size bytes from address on.
sSlotContent LoadedSlotContent(const sLoadedBytes& loaded, std::uint32_t address,
                               std::uint32_t size) {
  sSlotContent found{};
  for (std::uint32_t s = 0; s < size; ++s) {
    const std::uint32_t at = address + s;
    const auto page = loaded.pages.find(at & ~(LOADED_PAGE_SIZE - 1));
    if (page == loaded.pages.end() || !page->second->Holds(at & (LOADED_PAGE_SIZE - 1))) continue;
    found.byte[s] = page->second->byte[at & (LOADED_PAGE_SIZE - 1)];
    found.given[s] = true;
  }
  return found;
}

// What the loading hands over of the S-record file, each on a thread of the chunk pipeline
// while the loader goes on: the scan for what the copy needs, and the early copy.
void ScanLoadedText(void* context, const char* data, std::size_t size) {
  sPatchedFile& f = *static_cast<sPatchedFile*>(context);
  ScanPatchText(&f.sourceScan, data, size);
}

void CopyLoadedText(void* context, const char* data, std::size_t size) {
  sPatchedFile& f = *static_cast<sPatchedFile*>(context);
  if (f.reserveBytes > 0) {
    f.earlyFile.reserve(f.earlyFile.context, f.reserveBytes);
    f.reserveBytes = 0;
  }
  // After a failed write the file refuses every other one: the writing stops there.
  if (!f.earlyFile.sink.Write(data, size)) f.writeFailed = true;
}

// Waits until the loaded file is scanned and copied; before anything reads the scan or
// touches the early copy.
void AwaitPatchSource(sPatchedFile& f) {
  if (!f.scanPending) return;
  AwaitConsumer(f.pipeline, CONSUMER_SCAN);
  AwaitConsumer(f.pipeline, CONSUMER_COPY);
  FinishPatchScan(&f.sourceScan);
  f.scanPending = false;
}

// The copy's end where it is shorter than what was written into it.
Status EndCopyAt(const sPatchFile& file, const char* path, std::uint64_t size) {
  if (!file.truncate(file.context, size)) return CannotWrite(path);
  return Status();
}

// Refuses a patch that stopped at a record.
Status PatchStatus(PatchFate fate, std::size_t line, const char* path) {
  if (fate == PATCH_RECORD_NOT_STRICT) {
    return LineError(Formatted("Cannot patch the record at line %llu of the s-record file: %s.\n",
                               static_cast<unsigned long long>(line), path));
  }
  if (fate == PATCH_COUNT_TOO_LARGE) {
    return LineError(
        Formatted("Cannot count the data records in the count record at line %llu of the s-record "
                  "file: %s.\n",
                  static_cast<unsigned long long>(line), path));
  }
  return Status();
}

// Stores the slot in text as the plan says, in place: the edits from the last to the first, so
// that each one's position still holds.
void ApplyPatchPlanInPlace(std::string* text, const sPatchPlan& plan) {
  for (std::size_t e = plan.edits.size(); e-- > 0;) {
    const sPatchEdit& edit = plan.edits[e];
    text->replace(static_cast<std::size_t>(edit.position), static_cast<std::size_t>(edit.length),
                  edit.text);
  }
}

}  // namespace

std::uint32_t SlotSize(std::uint8_t flashType) {
  return flashType == FLASH_DFO ? 8 : 20;
}

const char* SlotOptionWords(const sCheckSettings& settings) {
  return settings.insertSymbol != nullptr ? "insert symbol" : "insert address";
}

Status ValidateSlotAddress(std::uint32_t address, sCheck* check) {
  const char* words = SlotOptionWords(check->settings);
  char message[200];
  const std::uint32_t size = SlotSize(check->settings.flashType);
  if (address > 0xFFFFFFFFu - (size - 1)) {
    std::snprintf(message, sizeof message,
                  "Invalid input of %s: the signatures would run past 0xFFFFFFFF.", words);
    return HintError(message);
  }
  TOLVANE_TRY(BuildBlockMap(check));
  const sCheckSettings& settings = check->settings;
  for (std::uint32_t i = 0; i < size; ++i) {
    std::uint32_t offset;
    if (MapDataByteAddress(settings, address + i, &offset) == ADDRESS_IN_IMAGE &&
        InSelectedBlock(check->map, offset)) {
      std::snprintf(message, sizeof message,
                    "Invalid input of %s: the signatures would cover themselves.", words);
      return HintError(message);
    }
  }
  // An interleaved C Flash holds both banks' lines, and one patched file programs them both:
  // words put into the other bank's lines that its check reads would change that bank's
  // signatures. Its check is taken to select the same blocks as this run's.
  if (settings.flashType == FLASH_CF && settings.interleaved == 1) {
    const std::uint8_t otherBank = settings.bankIndex == 0 ? 1 : 0;
    for (std::uint32_t i = 0; i < size; ++i) {
      std::uint32_t offset;
      if (MapDataByteAddressInBank(settings, address + i, otherBank, &offset) == ADDRESS_IN_IMAGE &&
          InSelectedBlock(check->map, offset)) {
        std::snprintf(message, sizeof message,
                      "Invalid input of %s: the signatures would lie in a selected block of "
                      "the other bank.",
                      words);
        return HintError(message);
      }
    }
  }
  check->settings.hasSlot = 1;
  check->settings.insertAddress = address;
  return Status();
}

namespace {

std::size_t SlotCount(const sCheck* checks, std::size_t count) {
  std::size_t slots = 0;
  for (std::size_t k = 0; k < count; ++k) slots += checks[k].settings.hasSlot == 1 ? 1 : 0;
  return slots;
}

}  // namespace

bool WantsEarlyCopy(const sRunFiles& files, const sCheck* checks, std::size_t count) {
  return files.patchedPath != nullptr && SlotCount(checks, count) == 1;
}

void WantPatchSource(sPatchedFile* patched, const sRunFiles& files, const sCheck* checks,
                     std::size_t count, const sPatchFile* early) {
  sPatchedFile& f = *patched;
  f.scanWanted = false;
  if (files.patchedPath == nullptr) return;
  const std::size_t slots = SlotCount(checks, count);
  for (std::size_t k = 0; k < count; ++k) {
    if (checks[k].settings.hasSlot != 1) continue;
    f.scanAddress = checks[k].settings.insertAddress;
    f.scanSize = SlotSize(checks[k].settings.flashType);
  }
  f.scanWanted = slots == 1;
  f.streamedBytes = 0;
  f.reserveBytes = 0;
  f.writeFailed = false;
  f.early = f.scanWanted && early != nullptr;
  if (f.early) f.earlyFile = *early;
  f.keptText = std::string();
  std::error_code error;
  const std::uintmax_t size =
      std::filesystem::file_size(DecodeArgumentPath(files.sRecordPath), error);
  // Without an early copy the patched file is opened again after the report, which then says
  // why it cannot be.
  f.keepWanted = !f.early;
  if (f.keepWanted) {
    // Room for the file and for the records that the slots add, taken once the file is known
    // to be an S-record file.
    f.keepRoom = !error && size < (std::uintmax_t{1} << 40)
                     ? static_cast<std::size_t>(size) + 4096 * (slots + 1)
                     : 0;
    return;
  }
  // Every piece goes straight to the file: the pieces are large, and the edits are few.
  f.earlyFile.unbuffer(f.earlyFile.context);
  if (!error) f.reserveBytes = size + 4096;  // asked for by the first write
}

namespace {

void StartPatchSource(void* context) {
  sPatchedFile& f = *static_cast<sPatchedFile*>(context);
  f.keptText.clear();
  if (!f.scanWanted) return;
  AwaitPatchSource(f);  // an earlier load of the same process
  StartPatchScan(&f.sourceScan, f.scanAddress, f.scanSize);
  JoinChunkPipeline(f.pipeline, CONSUMER_SCAN, ScanLoadedText, &f);
  if (f.early) JoinChunkPipeline(f.pipeline, CONSUMER_COPY, CopyLoadedText, &f);
  f.scanPending = true;
}

void AddPatchSourceBytes(void* context, const char* data, std::size_t size) {
  sPatchedFile& f = *static_cast<sPatchedFile*>(context);
  if (f.keepWanted) {
    if (f.keptText.capacity() < f.keepRoom) f.keptText.reserve(f.keepRoom);
    f.keptText.append(data, size);
  }
  if (!f.scanWanted) return;
  PassChunk(f.pipeline, CONSUMER_SCAN, data, size);
  if (!f.early) return;
  f.streamedBytes += size;
  PassChunk(f.pipeline, CONSUMER_COPY, data, size);
}

void FinishPatchSource(void* context) {
  sPatchedFile& f = *static_cast<sPatchedFile*>(context);
  if (!f.scanWanted) return;
  EndChunks(f.pipeline, CONSUMER_SCAN);
  EndChunks(f.pipeline, CONSUMER_COPY);
}

}  // namespace

sTextTaker PatchTextTaker(sPatchedFile* patched, sChunkPipeline* pipeline) {
  patched->pipeline = pipeline;
  return sTextTaker{patched, StartPatchSource, AddPatchSourceBytes, FinishPatchSource};
}

Result<sSlotRefusal> PreparePatchedFile(sPatchedFile* patched, sInputReading* reading,
                                        const sRunFiles& files, const sCheck* checks,
                                        const sMISR* misrs, std::size_t count) {
  sPatchedFile& f = *patched;
  sSlotRefusal refusal{count, {}};
  if (files.patchedPath == nullptr) return refusal;
  AwaitPatchSource(f);
  std::uint8_t slot[MAX_SLOT_BYTES];
  if (files.inputFormat >= INPUT_IHEX) {
    // Intel HEX, ELF or binary: S-records of every byte that the file gave, and the slots.
    for (std::size_t k = 0; k < count; ++k) {
      const sCheckSettings& settings = checks[k].settings;
      if (settings.hasSlot != 1) continue;
      const std::uint32_t size = SlotBytes(settings.flashType, misrs[k], slot);
      const sSlotContent found =
          LoadedSlotContent(reading->loadedBytes, settings.insertAddress, size);
      if (SlotOverwritesData(found, slot, size)) return sSlotRefusal{k, found};
    }
    f.patchedInMemory = true;
    const sCheck* last = nullptr;
    std::uint32_t size = 0;
    for (std::size_t k = 0; k < count; ++k) {
      if (checks[k].settings.hasSlot != 1) continue;
      if (last != nullptr)
        OverlaySlot(&reading->loadedBytes, last->settings.insertAddress, slot, size);
      last = &checks[k];
      size = SlotBytes(last->settings.flashType, misrs[k], slot);
    }
    if (last != nullptr) {
      f.patchedFromLoaded = true;
      f.lastSlotAddress = last->settings.insertAddress;
      std::copy(slot, slot + size, f.lastSlot);
      f.lastSlotSize = size;
    }
    return refusal;
  }
  const char* path = files.sRecordPath;
  if (!f.scanWanted) {
    // Several slots: each one stored in the copy that the ones before it made. The slots do
    // not overlap, so each one finds there what the file itself gives.
    f.patchedInMemory = true;
    for (std::size_t k = 0; k < count; ++k) {
      const sCheckSettings& settings = checks[k].settings;
      if (settings.hasSlot != 1) continue;
      const std::uint32_t size = SlotBytes(settings.flashType, misrs[k], slot);
      sPatchScan scan;
      StartPatchScan(&scan, settings.insertAddress, size);
      ScanPatchText(&scan, f.keptText.data(), f.keptText.size());
      FinishPatchScan(&scan);
      const sPatchPlan plan = PlanPatch(scan, slot);
      TOLVANE_TRY(PatchStatus(plan.fate, plan.line, path));
      if (SlotOverwritesData(plan.found, slot, size)) return sSlotRefusal{k, plan.found};
      ApplyPatchPlanInPlace(&f.keptText, plan);
    }
    f.patchedText.swap(f.keptText);
    return refusal;
  }
  std::size_t slotCheck = count;  // the one check with a slot
  std::uint32_t size = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (checks[k].settings.hasSlot != 1) continue;
    size = SlotBytes(checks[k].settings.flashType, misrs[k], slot);
    slotCheck = k;
  }
  f.patchPlan = PlanPatch(f.sourceScan, slot);
  TOLVANE_TRY(PatchStatus(f.patchPlan.fate, f.patchPlan.line, path));
  if (SlotOverwritesData(f.patchPlan.found, slot, size)) refusal = {slotCheck, f.patchPlan.found};
  return refusal;
}

std::string SlotRefusalMessage(const sCheckSettings& settings, const sSlotContent& found) {
  const std::uint32_t size = SlotSize(settings.flashType);
  std::string bytes;
  for (std::uint32_t s = 0; s < size; ++s) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>(found.byte[s]));
    bytes += s == 0 ? "" : " ";
    bytes += found.given[s] ? byte : "--";
  }
  char message[200];
  std::snprintf(message, sizeof message,
                "Invalid input of %s: the %u bytes at 0x%08x hold program data, which the "
                "signatures would overwrite: %s.",
                SlotOptionWords(settings), static_cast<unsigned>(size),
                static_cast<unsigned>(settings.insertAddress), bytes.c_str());
  return message;
}

// The copy holds what the loading read, which the plan was made from: any other end would be a
// fault of the copy, never kept as a patched file.
Status CheckCopyEnd(sPatchedFile& f, const char* path) {
  if (f.copy.offset != f.sourceScan.position || f.copy.skip != 0 ||
      f.copy.written != f.patchPlan.size) {
    f.copy.consistent = false;
  }
  if (!f.copy.consistent && !f.writeFailed) return ReadingStatus(FILE_NOT_READ, path);
  return Status();
}

Status WritePatchedFile(sPatchedFile* patched, const sInputReading& reading, const sRunFiles& files,
                        const sPatchFile& target) {
  sPatchedFile& f = *patched;
  if (files.patchedPath == nullptr) return Status();
  AwaitPatchSource(f);
  // The target is the early copy where there is one.
  if (f.patchedInMemory) {
    if (f.early) target.seek(target.context, 0);
    std::uint64_t size = f.patchedText.size();
    if (f.patchedFromLoaded) {
      // Written as it is made: the text of S-records is twice the bytes it holds.
      struct sCount {
        const Sink* sink;
        std::uint64_t size;
      } written{&target.sink, 0};
      StreamLoadedSRecords(reading.loadedBytes, LoadedEntryAddress(reading), f.lastSlotAddress,
                           f.lastSlot, f.lastSlotSize, WRITTEN_LINE_END,
                           Sink{&written, [](void* context, const char* text, std::size_t length) {
                                  auto* into = static_cast<sCount*>(context);
                                  into->size += length;
                                  return into->sink->Write(text, length);
                                }});
      size = written.size;
    } else {
      target.sink.Write(f.patchedText);
    }
    if (f.early && size < f.streamedBytes) {
      TOLVANE_TRY(EndCopyAt(target, files.patchedPath, size));
    }
    return Status();
  }
  const char* path = files.sRecordPath;
  if (f.early) {
    // The file is there as it was read: the edits that keep the length go over it in place;
    // from the first one that does not, the rest is written again.
    f.copy = sPatchCopy{&target, f.sourceScan.position, 0,
                        0,       f.streamedBytes,       f.streamedBytes == f.sourceScan.position};
    const std::vector<sPatchEdit>& edits = f.patchPlan.edits;
    std::size_t moving = 0;
    for (; moving < edits.size() && edits[moving].length == edits[moving].text.size(); ++moving) {
      target.seek(target.context, edits[moving].position);
      if (!target.sink.Write(edits[moving].text)) f.writeFailed = true;
    }
    if (moving < edits.size()) {
      TOLVANE_TRY(CopyEarlyCopyFrom(f, files.patchedPath, edits[moving].position, moving));
    }
    for (; f.copy.nextEdit < edits.size() && moving < edits.size(); ++f.copy.nextEdit) {
      const sPatchEdit& edit = edits[f.copy.nextEdit];
      if (edit.position != f.copy.offset || edit.length != 0) f.copy.consistent = false;
      Emit(f, edit.text.data(), edit.text.size());
    }
    TOLVANE_TRY(CheckCopyEnd(f, path));
    if (f.patchPlan.size < f.streamedBytes) {
      TOLVANE_TRY(EndCopyAt(target, files.patchedPath, f.patchPlan.size));
    }
    return Status();
  }
  // The text that the loading kept, every byte and line end of it.
  f.copy = sPatchCopy{&target, 0, 0, 0, 0, true};
  // Every piece goes straight to the file: the pieces are large, and the edits are few.
  target.unbuffer(target.context);
  target.reserve(target.context, f.patchPlan.size);
  CopyChunk(f, f.keptText.data(), f.keptText.size());
  std::string().swap(f.keptText);
  // The rest of the edits lie at the end of the file.
  for (; f.copy.nextEdit < f.patchPlan.edits.size(); ++f.copy.nextEdit) {
    const sPatchEdit& edit = f.patchPlan.edits[f.copy.nextEdit];
    if (edit.position != f.copy.offset || edit.length != 0) f.copy.consistent = false;
    Emit(f, edit.text.data(), edit.text.size());
  }
  TOLVANE_TRY(CheckCopyEnd(f, path));
  return Status();
}
