#include "lib/output/patched_output.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/output_set.h"
#include "lib/base/values.h"
#include "lib/flash/block_map.h"
#include "lib/input/chunk_pipeline.h"
#include "lib/input/file_chunks.h"
#include "lib/input/formatted.h"
#include "lib/input/input_file.h"
#include "lib/input/srecord_loader.h"
#include "lib/output/insert_symbol.h"
#include "lib/output/patched_srecord.h"
#include "lib/output/srecord_writer.h"
#include "platform/paths.h"

#if defined(__linux__)
#include <fcntl.h>
#endif

namespace {

// The patched file of an input in another format is written fresh, as a text file of the
// platform like every other output: its lines end in CR LF on Windows. (A copy of an
// S-record file keeps the file's own line ends.)
#if defined(_WIN32)
constexpr char WRITTEN_LINE_END[] = "\r\n";
#else
constexpr char WRITTEN_LINE_END[] = "\n";
#endif

// The patched file of an S-record input with several slots, made before the report.
std::string patchedText;

// The patched file of an input in another format: S-records of the loaded bytes, written
// after the report with the last slot laid over them (the others are in the loaded bytes).
bool patchedFromLoaded = false;
std::uint32_t lastSlotAddress = 0;
std::uint8_t lastSlot[MAX_SLOT_BYTES];
std::uint32_t lastSlotSize = 0;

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
  // A failed write leaves its mark in the stream, and the writing stops there.
  if (std::ferror(copy.file) == 0) std::fwrite(data, 1, size, copy.file);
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

bool InSelectedBlock(const sBlockMap& blockMap, std::uint32_t offset) {
  for (std::uint32_t r = 0; r < blockMap.rangeCount; ++r) {
    if (offset >= blockMap.ranges[r].start && offset < blockMap.ranges[r].end) return true;
  }
  return false;
}

// The slot that the loading scans the S-record file for, when the run has exactly one.
bool scanWanted = false;
std::uint32_t scanAddress = 0;
std::uint32_t scanSize = 0;

// The patched file is patchedText, made in memory (another input format, or several slots),
// rather than the S-record file copied with the edits of patchPlan.
bool patchedInMemory = false;

// With one slot and a patched file that goes through a temporary file, the copy is begun
// while the file is loaded: every piece that the loading reads is written into it as it
// comes, and the edits are then written over it; the part from the first edit that moves what
// follows it on is taken back from the copy itself. The file is read once.
sNewOutput* earlyOutput = nullptr;
std::uint64_t streamedBytes = 0;
// Otherwise (several slots, or a patched file that is no temporary one) the loading keeps the
// text that it reads, and the copy is made from it.
bool keepWanted = false;
std::string keptText;
std::size_t keepRoom = 0;

Error CannotWrite(const sNewOutput& output) {
  return LineError(Formatted("Cannot write patched s-record: %s.\n", output.path));
}

// The temporary file of an output, opened for reading; null when it cannot be.
std::FILE* OpenTemporaryForReading(const sNewOutput& output) {
  std::fflush(output.file);
  return OpenPathFile(output.temporary.u8string().c_str(), "rb");
}
// The room that the early copy asks for before its first write (0: none), and whether the
// scan of the loaded file has yet to be finished.
std::uint64_t reserveBytes = 0;
bool scanPending = false;

// The copy of the file from offset on, with the edits from nextEdit on, written where the file
// position of output is. The bytes are those that the loading read: the early copy holds them
// from offset to its end, and they are taken back from it before it is written over.
Status CopyEarlyCopyFrom(const sNewOutput& output, std::uint64_t offset, std::size_t nextEdit) {
  std::string tail;
  std::FILE* early = OpenTemporaryForReading(output);
  bool read = early != nullptr && std::fseek(early, static_cast<long>(offset), SEEK_SET) == 0;
  if (read) {
    tail.resize(static_cast<std::size_t>(streamedBytes - offset));
    read = std::fread(&tail[0], 1, tail.size(), early) == tail.size();
  }
  if (early != nullptr) std::fclose(early);
  if (!read) return CannotWrite(output);
  std::fseek(output.file, static_cast<long>(offset), SEEK_SET);
  copy.offset = offset;
  copy.nextEdit = nextEdit;
  copy.written = offset;  // the copy before offset is the file, edits of the same length only
  CopyChunk(tail.data(), tail.size());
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

// Asks the file system for the room of the whole file at once, which on Linux makes writing
// it in pieces about twice as fast; where it cannot, the writes take the room as they go.
void ReserveFileSpace(std::FILE* file, std::uint64_t size) {
#if defined(__linux__)
  // The size stays that of what is written.
  if (size > 0) (void)fallocate(fileno(file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
#else
  (void)file;
  (void)size;
#endif
}

// What the loading hands over of the S-record file, each on a thread of the chunk pipeline
// while the loader goes on: the scan for what the copy needs, and the early copy.
void ScanLoadedText(const char* data, std::size_t size) {
  ScanPatchText(&sourceScan, data, size);
}

void CopyLoadedText(const char* data, std::size_t size) {
  if (reserveBytes > 0) {
    ReserveFileSpace(earlyOutput->file, reserveBytes);
    reserveBytes = 0;
  }
  // A failed write leaves its mark in the stream, and the writing stops there.
  if (std::ferror(earlyOutput->file) == 0) std::fwrite(data, 1, size, earlyOutput->file);
}

// Waits until the loaded file is scanned and copied; before anything reads the scan or
// touches the early copy.
void AwaitPatchSource() {
  if (!scanPending) return;
  AwaitConsumer(CONSUMER_SCAN);
  AwaitConsumer(CONSUMER_COPY);
  FinishPatchScan(&sourceScan);
  scanPending = false;
}

// The copy's end where it is shorter than what was written into it.
Status EndCopyAt(const sNewOutput& output, std::uint64_t size) {
  std::fflush(output.file);
  std::error_code error;
  std::filesystem::resize_file(output.temporary, size, error);
  if (error) return CannotWrite(output);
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

Status ValidateInsertAddress(const char* addressText, const char* symbolText,
                             const sRunFiles& files, sCheck* check) {
  check->settings.hasSlot = 0;
  check->settings.insertSymbol = nullptr;
  if (addressText != nullptr && symbolText != nullptr) {
    return HintError("Options --insert-symbol and --insert-address cannot be given together.");
  }
  const char* text = addressText != nullptr ? addressText : symbolText;
  if (text == nullptr && files.patchedPath == nullptr) return Status();
  if (files.patchedPath == nullptr) return HintError("Missing patched SRecord file argument.");
  if (text == nullptr) return HintError("Missing insert address argument.");
  if (symbolText != nullptr) {
    if (!IsSymbolName(symbolText)) {
      return HintError("Invalid input of insert symbol: not a C identifier.");
    }
    // The address is known once the ELF file is read (ResolveInsertSymbol).
    check->settings.insertSymbol = symbolText;
    BuildBlockMap(check);
  } else {
    // The words are written at this address: a text that is not plainly a number is refused,
    // never read as some number.
    std::uint32_t address = 0;
    if (!ParseStrictHex(text, &address)) return HintError("Invalid input of insert address.");
    TOLVANE_TRY(ValidateSlotAddress(address, check));
  }
  // The copy is made from the bytes that the loading reads, but a pipe or a device gives no
  // size to see that they were all of it.
  std::error_code error;
  const char* source = files.sRecordPath;
  if (source != nullptr) {
    const std::filesystem::file_status status =
        std::filesystem::status(DecodeArgumentPath(source), error);
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status)) {
      return LineError(
          Formatted("Cannot patch an s-record file that is not a regular file: %s.\n", source));
    }
  }
  return Status();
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
  BuildBlockMap(check);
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

void WantPatchSource(const sRunFiles& files, const sCheck* checks, std::size_t count) {
  scanWanted = false;
  if (files.patchedPath == nullptr) return;
  std::size_t slots = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (checks[k].settings.hasSlot != 1) continue;
    ++slots;
    scanAddress = checks[k].settings.insertAddress;
    scanSize = SlotSize(checks[k].settings.flashType);
  }
  scanWanted = slots == 1;
  streamedBytes = 0;
  reserveBytes = 0;
  earlyOutput = nullptr;
  keptText = std::string();
  std::error_code error;
  const std::uintmax_t size =
      std::filesystem::file_size(DecodeArgumentPath(files.sRecordPath), error);
  if (scanWanted) earlyOutput = RunOutputs().TryBegin(files.patchedPath, "patched s-record", true);
  // Without an early copy the patched file is opened again after the report, which then says
  // why it cannot be.
  keepWanted = earlyOutput == nullptr;
  if (keepWanted) {
    // Room for the file and for the records that the slots add, taken once the file is known
    // to be an S-record file.
    keepRoom = !error && size < (std::uintmax_t{1} << 40)
                   ? static_cast<std::size_t>(size) + 4096 * (slots + 1)
                   : 0;
    return;
  }
  // Every piece goes straight to the file: the pieces are large, and the edits are few.
  std::setvbuf(earlyOutput->file, nullptr, _IONBF, 0);
  if (!error) reserveBytes = size + 4096;  // asked for by the first write
}

void StartPatchSource() {
  keptText.clear();
  if (!scanWanted) return;
  AwaitPatchSource();  // an earlier load of the same process
  StartPatchScan(&sourceScan, scanAddress, scanSize);
  JoinChunkPipeline(CONSUMER_SCAN, ScanLoadedText);
  if (earlyOutput != nullptr) JoinChunkPipeline(CONSUMER_COPY, CopyLoadedText);
  scanPending = true;
}

void AddPatchSourceBytes(const char* data, std::size_t size) {
  if (keepWanted) {
    if (keptText.capacity() < keepRoom) keptText.reserve(keepRoom);
    keptText.append(data, size);
  }
  if (!scanWanted) return;
  PassChunk(CONSUMER_SCAN, data, size);
  if (earlyOutput == nullptr) return;
  streamedBytes += size;
  PassChunk(CONSUMER_COPY, data, size);
}

void FinishPatchSource() {
  if (!scanWanted) return;
  EndChunks(CONSUMER_SCAN);
  EndChunks(CONSUMER_COPY);
}

Result<sSlotRefusal> PreparePatchedFile(const sRunFiles& files, const sCheck* checks,
                                        const sMISR* misrs, std::size_t count) {
  sSlotRefusal refusal{count, {}};
  if (files.patchedPath == nullptr) return refusal;
  AwaitPatchSource();
  std::uint8_t slot[MAX_SLOT_BYTES];
  if (files.inputFormat >= INPUT_IHEX) {
    // Intel HEX, ELF or binary: S-records of every byte that the file gave, and the slots.
    for (std::size_t k = 0; k < count; ++k) {
      const sCheckSettings& settings = checks[k].settings;
      if (settings.hasSlot != 1) continue;
      const std::uint32_t size = SlotBytes(settings.flashType, misrs[k], slot);
      const sSlotContent found = LoadedSlotContent(loadedBytes, settings.insertAddress, size);
      if (SlotOverwritesData(found, slot, size)) return sSlotRefusal{k, found};
    }
    patchedInMemory = true;
    const sCheck* last = nullptr;
    std::uint32_t size = 0;
    for (std::size_t k = 0; k < count; ++k) {
      if (checks[k].settings.hasSlot != 1) continue;
      if (last != nullptr) OverlaySlot(&loadedBytes, last->settings.insertAddress, slot, size);
      last = &checks[k];
      size = SlotBytes(last->settings.flashType, misrs[k], slot);
    }
    if (last != nullptr) {
      patchedFromLoaded = true;
      lastSlotAddress = last->settings.insertAddress;
      std::copy(slot, slot + size, lastSlot);
      lastSlotSize = size;
    }
    return refusal;
  }
  const char* path = files.sRecordPath;
  if (!scanWanted) {
    // Several slots: each one stored in the copy that the ones before it made. The slots do
    // not overlap, so each one finds there what the file itself gives.
    patchedInMemory = true;
    for (std::size_t k = 0; k < count; ++k) {
      const sCheckSettings& settings = checks[k].settings;
      if (settings.hasSlot != 1) continue;
      const std::uint32_t size = SlotBytes(settings.flashType, misrs[k], slot);
      sPatchScan scan;
      StartPatchScan(&scan, settings.insertAddress, size);
      ScanPatchText(&scan, keptText.data(), keptText.size());
      FinishPatchScan(&scan);
      const sPatchPlan plan = PlanPatch(scan, slot);
      TOLVANE_TRY(PatchStatus(plan.fate, plan.line, path));
      if (SlotOverwritesData(plan.found, slot, size)) return sSlotRefusal{k, plan.found};
      ApplyPatchPlanInPlace(&keptText, plan);
    }
    patchedText.swap(keptText);
    return refusal;
  }
  std::size_t slotCheck = count;  // the one check with a slot
  std::uint32_t size = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (checks[k].settings.hasSlot != 1) continue;
    size = SlotBytes(checks[k].settings.flashType, misrs[k], slot);
    slotCheck = k;
  }
  patchPlan = PlanPatch(sourceScan, slot);
  TOLVANE_TRY(PatchStatus(patchPlan.fate, patchPlan.line, path));
  if (SlotOverwritesData(patchPlan.found, slot, size)) refusal = {slotCheck, patchPlan.found};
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

Status WritePatchedFile(const sRunFiles& files) {
  if (files.patchedPath == nullptr) return Status();
  AwaitPatchSource();
  sNewOutput* output = earlyOutput;
  if (output == nullptr) {
    Result<sNewOutput*> begun = RunOutputs().Begin(files.patchedPath, "patched s-record", true);
    TOLVANE_TRY(begun);
    output = *begun;
  }
  if (patchedInMemory) {
    if (output == earlyOutput) std::fseek(output->file, 0, SEEK_SET);
    std::uint64_t size = patchedText.size();
    if (patchedFromLoaded) {
      // Written as it is made: the text of S-records is twice the bytes it holds.
      struct sCount {
        std::FILE* file;
        std::uint64_t size;
      } written{output->file, 0};
      // A failed write leaves its mark in the stream, and the writing stops there.
      StreamLoadedSRecords(loadedBytes, LoadedEntryAddress(), lastSlotAddress, lastSlot,
                           lastSlotSize, WRITTEN_LINE_END,
                           Sink{&written, [](void* context, const char* text, std::size_t length) {
                                  auto* into = static_cast<sCount*>(context);
                                  into->size += length;
                                  return std::fwrite(text, 1, length, into->file) == length;
                                }});
      size = written.size;
    } else {
      std::fwrite(patchedText.data(), 1, patchedText.size(), output->file);
    }
    if (output == earlyOutput && size < streamedBytes) TOLVANE_TRY(EndCopyAt(*output, size));
    return RunOutputs().End(output);
  }
  const char* path = files.sRecordPath;
  if (output == earlyOutput) {
    // The file is there as it was read: the edits that keep the length go over it in place;
    // from the first one that does not, the rest is written again.
    copy = sCopyState{output->file,
                      sourceScan.position,
                      0,
                      0,
                      streamedBytes,
                      streamedBytes == sourceScan.position};
    const std::vector<sPatchEdit>& edits = patchPlan.edits;
    std::size_t moving = 0;
    for (; moving < edits.size() && edits[moving].length == edits[moving].text.size(); ++moving) {
      std::fseek(output->file, static_cast<long>(edits[moving].position), SEEK_SET);
      std::fwrite(edits[moving].text.data(), 1, edits[moving].text.size(), output->file);
    }
    if (moving < edits.size())
      TOLVANE_TRY(CopyEarlyCopyFrom(*output, edits[moving].position, moving));
    for (; copy.nextEdit < edits.size() && moving < edits.size(); ++copy.nextEdit) {
      const sPatchEdit& edit = edits[copy.nextEdit];
      if (edit.position != copy.offset || edit.length != 0) copy.consistent = false;
      Emit(edit.text.data(), edit.text.size());
    }
    if (copy.offset != sourceScan.position || copy.skip != 0 || copy.written != patchPlan.size) {
      copy.consistent = false;
    }
    if (!copy.consistent && std::ferror(output->file) == 0) {
      return ReadingStatus(FILE_NOT_READ, path);
    }
    if (patchPlan.size < streamedBytes) TOLVANE_TRY(EndCopyAt(*output, patchPlan.size));
    return RunOutputs().End(output);
  }
  // The text that the loading kept, every byte and line end of it.
  copy = sCopyState{output->file, 0, 0, 0, 0, true};
  // Every piece goes straight to the file: the pieces are large, and the edits are few.
  std::setvbuf(output->file, nullptr, _IONBF, 0);
  ReserveFileSpace(output->file, patchPlan.size);
  CopyChunk(keptText.data(), keptText.size());
  std::string().swap(keptText);
  // The rest of the edits lie at the end of the file.
  for (; copy.nextEdit < patchPlan.edits.size(); ++copy.nextEdit) {
    const sPatchEdit& edit = patchPlan.edits[copy.nextEdit];
    if (edit.position != copy.offset || edit.length != 0) copy.consistent = false;
    Emit(edit.text.data(), edit.text.size());
  }
  // The copy holds what the loading read, which the plan was made from: any other end would be
  // a fault of the copy, never kept as a patched file.
  if (copy.offset != sourceScan.position || copy.skip != 0 || copy.written != patchPlan.size) {
    copy.consistent = false;
  }
  if (!copy.consistent && std::ferror(output->file) == 0) {
    return ReadingStatus(FILE_NOT_READ, path);
  }
  return RunOutputs().End(output);
}
