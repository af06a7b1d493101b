#include "lib/input/input_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "lib/base/values.h"
#include "lib/flash/run_memory.h"
#include "lib/input/elf_reader.h"
#include "lib/input/file_chunks.h"
#include "lib/input/formatted.h"
#include "lib/input/ihex_reader.h"
#include "lib/input/source_facts.h"
#include "lib/input/srecord_loader.h"
#include "lib/input/srecord_tokens.h"
#include "lib/input/text_mark.h"
#include "platform/paths.h"

namespace {

// The whole of a file that is read at once (ELF), in run memory: the kernel backs it with huge
// pages where it can, so that a file of megabytes costs a few page faults, not one every 4 KB.
struct sWholeFile {
  std::uint8_t* data;
  std::size_t size;
  std::size_t capacity;
  bool mapped;  // data is a read-only map of the file
};

// False, with the error set, when no memory can be had for the file.
bool AppendToWholeFile(sWholeFile* file, RunMemory* memory, const char* path, const char* data,
                       std::size_t size, Error* error) {
  if (file->capacity == 0) {
    // Its size, where it is known, is the room it needs.
    std::error_code error;
    const std::uintmax_t known = std::filesystem::file_size(DecodeArgumentPath(path), error);
    if (!error && known >= size && known <= (std::uintmax_t{1} << 32)) {
      file->data = static_cast<std::uint8_t*>(memory->Take(static_cast<std::size_t>(known)));
      if (file->data != nullptr) file->capacity = static_cast<std::size_t>(known);
    }
  }
  if (size > file->capacity - file->size) {
    std::size_t capacity = file->capacity < (1u << 16) ? 1u << 16 : file->capacity;
    while (capacity - file->size < size) capacity *= 2;
    auto* fresh = static_cast<std::uint8_t*>(memory->Take(capacity));
    if (fresh == nullptr) {
      *error = LineError(Formatted("Cannot allocate memory for the input file (%llu bytes).\n",
                                   static_cast<unsigned long long>(capacity)));
      return false;
    }
    if (file->size > 0) std::memcpy(fresh, file->data, file->size);
    file->data = fresh;
    file->capacity = capacity;
  }
  std::memcpy(file->data + file->size, data, size);
  file->size += size;
  return true;
}

// The state of one loading.
struct sInputLoad {
  const char* path;   // as given
  sImageLoad* loads;  // the images that the file is loaded into
  std::size_t loadCount;
  std::uint32_t binaryAddress;
  std::uint8_t format;     // INPUT_AUTO until the content decides it
  bool atStart;            // no byte of the file read yet
  std::size_t markSize;    // bytes of the UTF-8 byte-order mark that the file starts with
  bool blanksRead;         // chunks of blanks only were read before the format was decided
  sIhexReader ihex;        // Intel HEX
  sWholeFile whole;        // ELF
  std::uint64_t position;  // binary: bytes read so far
  bool refused;            // binary: bytes beyond 0xFFFFFFFF
  sFileStamp mapStamp;     // ELF: the mapped file as it was mapped
  Error error;             // why the reading stopped, when a chunk was refused
  sInputReading* reading;  // what is asked of the reading, and what it gives
};

// The place of every data byte in each image, and its copy for the patched file when one is
// wanted.
void TakeDataBytes(void* context, std::uint32_t address, const std::uint8_t* bytes,
                   std::uint32_t count) {
  sInputLoad& input = *static_cast<sInputLoad*>(context);
  for (std::size_t k = 0; k < input.loadCount; ++k) {
    PlaceDataBytes(&input.loads[k], address, bytes, count);
  }
  sInputReading& reading = *input.reading;
  if (reading.keepLoadedBytes) AddLoadedBytes(&reading.loadedBytes, address, bytes, count);
}

// Counts count data records in each image's totals.
void CountDataRecords(sInputLoad& input, std::uint64_t count) {
  for (std::size_t k = 0; k < input.loadCount; ++k) input.loads[k].totals.dataRecords += count;
}

// False, with input.error set, when the piece cannot be taken.
bool ReadDecided(sInputLoad& input, const char* data, std::size_t size) {
  switch (input.format) {
    case INPUT_SREC:
      LoadSRecordChunks(input.loads, input.loadCount, data, size);
      break;
    case INPUT_IHEX:
      ReadIhexChunk(&input.ihex, data, size);
      break;
    case INPUT_ELF:
      return AppendToWholeFile(&input.whole, &input.reading->memory, input.path, data, size,
                               &input.error);
    case INPUT_BINARY: {
      if (input.refused || size == 0) break;
      const std::uint64_t address = std::uint64_t{input.binaryAddress} + input.position;
      if (address + size > 0x100000000u) {
        input.refused = true;
        break;
      }
      if (input.position == 0) CountDataRecords(input, 1);
      TakeDataBytes(&input, static_cast<std::uint32_t>(address),
                    reinterpret_cast<const std::uint8_t*>(data), static_cast<std::uint32_t>(size));
      input.position += size;
      break;
    }
    default:
      break;
  }
  return true;
}

void Decide(sInputLoad& input, std::uint8_t format) {
  input.format = format;
  // The Intel HEX reader has read the blanks before the decision already.
  if (format == INPUT_IHEX && !input.blanksRead)
    StartIhexReader(&input.ihex, TakeDataBytes, &input);
}

// Reads a piece of the file in the decided format, less its first skip bytes (a byte-order
// mark); the patch of an S-record file sees every byte of it too (the patched file of another
// format is written from the bytes it gives).
bool ReadDecidedText(sInputLoad& input, const char* data, std::size_t size, std::size_t skip) {
  if (input.format == INPUT_SREC) TakeText(input.reading->text, data, size);
  return ReadDecided(input, data + skip, size - skip);
}

// The format of content that starts with these bytes, the first after a byte-order mark if
// there is one: a file with a UTF-8 mark is text, S-record or Intel HEX, so the ELF magic after
// the mark is no ELF file.
std::uint8_t DetectAfterMark(const sInputLoad& input, const char* start, std::size_t size) {
  const std::uint8_t format = DetectInputFormat(start, size);
  return format == INPUT_ELF && input.markSize > 0 ? INPUT_SREC : format;
}

// Reads a chunk of blanks before the format is decided, as each of the text formats would: the
// Intel HEX reader counts its lines, the patch of an S-record file takes every byte of it
// (the S-record loader skips blanks, so it has nothing to do). Nothing is kept of it, so a
// file that starts with any number of blank lines costs no memory and is read once.
void ReadBlanks(sInputLoad& input, const char* data, std::size_t size, std::size_t skip) {
  if (!input.blanksRead) {
    input.blanksRead = true;
    StartIhexReader(&input.ihex, TakeDataBytes, &input);
  }
  ReadIhexBlanks(&input.ihex, data + skip, size - skip);
  TakeText(input.reading->text, data, size);
}

bool ReadInputChunk(void* context, const char* data, std::size_t size) {
  sInputLoad& input = *static_cast<sInputLoad*>(context);
  // The first chunk holds the file's first four bytes, or all of it. A byte-order mark counts
  // in the text formats only: in an ELF or binary file the bytes are data.
  std::size_t skip = 0;
  if (input.atStart) {
    input.atStart = false;
    if (input.format == INPUT_AUTO || input.format == INPUT_IHEX) {
      const char* kind = input.format == INPUT_IHEX ? "Intel HEX file" : "s-record file";
      Result<std::size_t> mark = SkipInputMark(data, size, kind, input.path);
      if (!mark.ok()) {
        input.error = std::move(mark).error();
        return false;
      }
      input.markSize = *mark;
      skip = input.markSize;
    }
  }
  AddSourceBytes(&input.reading->facts, data, size);
  if (input.format == INPUT_AUTO) {
    // Only blanks so far: the format is decided by the first byte that is not one. (The ELF
    // magic is looked for at the very start of the file only.)
    if (AllBlanks(data + skip, size - skip)) {
      ReadBlanks(input, data, size, skip);
      return true;
    }
    const std::uint8_t format = DetectAfterMark(input, data + skip, size - skip);
    Decide(input, input.blanksRead && format == INPUT_ELF ? INPUT_SREC : format);
  }
  return ReadDecidedText(input, data, size, skip);
}

// An ELF file on disk is mapped rather than read: its bytes are used where the page cache holds
// them, with no buffer to fill and no copy. False, with nothing read, when the format may be
// another one or the file is no regular file; it is then read as a stream.
bool MapElfFile(sInputLoad& input, std::FILE* file) {
#if defined(__linux__)
  if (input.format != INPUT_AUTO && input.format != INPUT_ELF) return false;
  const int descriptor = fileno(file);
  struct stat status;
  if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size < 4 || static_cast<std::uint64_t>(status.st_size) > (std::uint64_t{1} << 32)) {
    return false;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  char magic[4];
  if (input.format == INPUT_AUTO &&
      (pread(descriptor, magic, sizeof magic, 0) != 4 || std::memcmp(magic,
                                                                     "\x7F"
                                                                     "ELF",
                                                                     4) != 0)) {
    return false;
  }
  const sFileStamp stamp = TakeFileStamp(file);
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor, 0);
  if (map == MAP_FAILED || !stamp.known || stamp.size != size) {
    if (map != MAP_FAILED) munmap(map, size);
    return false;
  }
  input.mapStamp = stamp;
  input.format = INPUT_ELF;
  input.whole = sWholeFile{static_cast<std::uint8_t*>(map), size, size, true};
  AddSourceBytes(&input.reading->facts, map, size);
  return true;
#else
  (void)input;
  (void)file;
  return false;
#endif
}

// The bytes of a mapped file from offset on, size of them, are not wanted again: their pages
// leave the process (they stay in the page cache, and come back from it if they are read once
// more), so that a file copied into the loaded bytes is not held twice.
void ReleaseMappedBytes(const sInputLoad& input, std::uint64_t offset, std::uint64_t size) {
#if defined(__linux__)
  if (!input.whole.mapped || size == 0) return;
  const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  const std::uint64_t start = offset / page * page;
  const std::uint64_t end = std::min<std::uint64_t>((offset + size + page - 1) / page * page,
                                                    (input.whole.size + page - 1) / page * page);
  if (end > start) {
    (void)madvise(input.whole.data + start, static_cast<std::size_t>(end - start), MADV_DONTNEED);
  }
#else
  (void)input;
  (void)offset;
  (void)size;
#endif
}

void ReleaseWholeFile(sInputLoad& input) {
#if defined(__linux__)
  if (input.whole.mapped) munmap(input.whole.data, input.whole.size);
#endif
  input.whole = sWholeFile{};
}

// Places the data sections of the ELF file that was read; the message's phrase when the file is
// refused, null otherwise.
const char* LoadElfSections(sInputLoad& input) {
  sElfContent& content = input.reading->elf;
  content = ReadElfFile(input.whole.data, input.whole.size);
  if (!content.error.empty()) return content.error.c_str();
  for (const sElfSection& section : content.sections) {
    if (section.offset > input.whole.size || section.size > input.whole.size - section.offset) {
      return "a section lies past the end of the file";
    }
    if (std::uint64_t{section.loadAddress} + section.size > 0x100000000u) {
      return "a section runs past address 0xFFFFFFFF";
    }
  }
  // In the order of objcopy's records: where two sections overlap, the later one's bytes win.
  for (const sElfSection& section : SectionsInWriteOrder(content.sections)) {
    CountDataRecords(input, 1);
    if (!input.reading->keepLoadedBytes) {
      TakeDataBytes(&input, section.loadAddress, input.whole.data + section.offset, section.size);
      continue;
    }
    // Copied into the loaded bytes a piece at a time, each piece of the map let go after it.
    constexpr std::uint32_t PIECE = std::uint32_t{1} << 20;
    for (std::uint32_t done = 0; done < section.size;) {
      const std::uint32_t piece = std::min(PIECE, section.size - done);
      TakeDataBytes(&input, section.loadAddress + done, input.whole.data + section.offset + done,
                    piece);
      ReleaseMappedBytes(input, section.offset + done, piece);
      done += piece;
    }
  }
  input.reading->elfLoaded = true;
  return nullptr;
}

}  // namespace

bool AllBlanks(const char* start, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (!IsRecordSeparator(start[i])) return false;
  }
  return true;
}

std::uint8_t DetectInputFormat(const char* start, std::size_t size) {
  if (size >= 4 && std::memcmp(start,
                               "\x7F"
                               "ELF",
                               4) == 0)
    return INPUT_ELF;
  std::size_t i = 0;
  while (i < size && IsRecordSeparator(start[i])) ++i;
  return i < size && start[i] == ':' ? INPUT_IHEX : INPUT_SREC;
}

const sElfContent* LoadedElfFile(const sInputReading& reading) {
  return reading.elfLoaded ? &reading.elf : nullptr;
}

std::uint32_t LoadedEntryAddress(const sInputReading& reading) {
  return reading.elfLoaded ? reading.elf.entry : 0;
}

Status LoadInputFile(sInputReading* reading, const char* path, std::uint8_t* format,
                     std::uint32_t binaryAddress, sImageLoad* loads, std::size_t count) {
  reading->loadedBytes.pages.clear();
  reading->elf = sElfContent{};
  reading->elfLoaded = false;
  if (*format == INPUT_SREC) return LoadSRecordFile(path, loads, count, reading);
  if (path == nullptr) return HintError("Missing SRecord file argument.");
  if (!IsLoadableFile(path))
    return LineError(Formatted("Cannot open the s-record file for reading: %s.\n", path));
  std::FILE* file = OpenPathFile(path, "rb");
  if (file == nullptr)
    return LineError(Formatted("Cannot open the s-record file for reading: %s.\n", path));

  // Large (the Intel HEX reader's stage): kept off the stack.
  auto state = std::make_unique<sInputLoad>();
  sInputLoad& input = *state;
  input.path = path;
  input.loads = loads;
  input.loadCount = count;
  input.binaryAddress = binaryAddress;
  input.format = INPUT_AUTO;
  input.atStart = true;
  input.reading = reading;
  if (*format != INPUT_AUTO) Decide(input, *format);
  StartSourceFacts(&reading->facts);
  StartText(reading->text);
  // A mapped file stays open until its bytes are loaded, to see that it did not change under
  // the map.
  const bool mapped = MapElfFile(input, file);
  const FileReading fileReading = mapped
                                      ? FILE_READ_WHOLE
                                      : ReadFileChunks(file, ReadInputChunk, &input,
                                                       ChunkBufferOf(reading), &reading->pipeline);
  if (!mapped) std::fclose(file);
  if (fileReading == FILE_STOPPED) return std::move(input.error);
  TOLVANE_TRY(ReadingStatus(fileReading, path));
  // A file of blanks only (or nothing) is an S-record file without records.
  if (input.format == INPUT_AUTO) {
    Decide(input, INPUT_SREC);
  }
  switch (input.format) {
    case INPUT_SREC:
      for (std::size_t k = 0; k < count; ++k) FinishSRecordTokens(&loads[k]);
      break;
    case INPUT_IHEX:
      if (!FinishIhexReader(&input.ihex)) {
        return LineError(Formatted("Cannot read line %llu of the Intel HEX file, %s: %s.\n",
                                   static_cast<unsigned long long>(input.ihex.line),
                                   IhexFaultText(input.ihex.fault), path));
      }
      CountDataRecords(input, input.ihex.dataRecords);
      if (input.ihex.dataRecords == 0) {
        return LineError(Formatted("The Intel HEX file holds no data to load: %s.\n", path));
      }
      break;
    case INPUT_ELF: {
      const char* reason = LoadElfSections(input);
      // The map shows what the file holds while it is read: the bytes just loaded are those the
      // file had when it was mapped only if it is still the same.
      if (mapped) {
        const bool same = SameFileStamp(input.mapStamp, TakeFileStamp(file));
        std::fclose(file);
        if (!same) {
          ReleaseWholeFile(input);
          return ReadingStatus(FILE_CHANGED_WHILE, path);
        }
      }
      if (reason != nullptr) {
        Error error = LineError(Formatted("Cannot read the ELF file, %s: %s.\n", reason, path));
        ReleaseWholeFile(input);
        return error;
      }
      // --insert-symbol read the symbol table before: a file written again since then would
      // have its slots where that reading found them.
      if (!SymbolsAgree(reading->symbols, input.whole.data, input.whole.size)) {
        ReleaseWholeFile(input);
        return ReadingStatus(FILE_CHANGED_WHILE, path);
      }
      ReleaseWholeFile(input);
      if (reading->elf.sections.empty())
        return LineError(Formatted("The ELF file holds no data to load: %s.\n", path));
      break;
    }
    case INPUT_BINARY:
      if (input.refused) {
        return LineError(Formatted(
            "Cannot read the binary file, its bytes run past address 0xFFFFFFFF: %s.\n", path));
      }
      if (input.position == 0)
        return LineError(Formatted("The binary file holds no data to load: %s.\n", path));
      break;
    default:
      break;
  }
  if (input.format != INPUT_ELF && !SymbolsAgree(reading->symbols, nullptr, 0)) {
    return ReadingStatus(FILE_CHANGED_WHILE, path);
  }
  *format = input.format;
  FinishSourceFacts(&reading->facts);
  FinishText(reading->text);
  return Status();
}
