/*
 * Loads the input file in whichever format it has and sends its data bytes to the flash image.
 * ValidateInputFormat must run first, since it turns the option texts into the format and the
 * binary address that LoadInputFile uses. LoadInputFile streams the file through ReadInputChunk,
 * which settles an automatic format from the first byte that is not blank, and ReadDecided then
 * feeds the reader for that format. The progress of a load is kept in one file-level object,
 * because the chunk callback has no context argument. Faults found on the way are held there and
 * reported once the file has been read.
 */
#include "srecord/input_file.h"

#include <cstdio>
#include <cstring>

#include "cli/exit.h"
#include "cli/run_settings.h"
#include "cli/validate.h"
#include "outputs/source_facts.h"
#include "srecord/file_chunks.h"
#include "srecord/ihex_reader.h"
#include "srecord/srecord_loader.h"

// Must be set before loading starts, because bytes are copied only as they arrive.
bool keepLoadedBytes = false;
sLoadedBytes loadedBytes;

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The place of every data byte, and its copy for the patched file when one is wanted.
void TakeDataBytes(std::uint32_t address, const std::uint8_t* bytes, std::uint32_t count) {
  PlaceDataBytes(address, bytes, count);
  if (keepLoadedBytes) AddLoadedBytes(&loadedBytes, address, bytes, count);
}

// The state of one loading.
struct sInputLoad {
  std::uint8_t format;     // INPUT_AUTO until the content decides it
  std::string undecided;   // blanks read while the format is not decided yet
  sTokenReader srecord;    // S-record
  sIhexReader ihex;        // Intel HEX
  std::uint64_t position;  // binary: bytes read so far
  bool refused;            // binary: bytes beyond 0xFFFFFFFF
};

sInputLoad input;

void ReadDecided(const char* data, std::size_t size) {
  switch (input.format) {
    case INPUT_SREC:
      LoadSRecordChunk(&input.srecord, data, size);
      break;
    case INPUT_IHEX:
      // The result can be dropped: the fault stays in the reader, which ignores later chunks, and
      // FinishIhexReader returns it at the end.
      ReadIhexChunk(&input.ihex, data, size);
      break;
    case INPUT_BINARY: {
      if (input.refused || size == 0) break;
      const std::uint64_t address = std::uint64_t{runSettings.binaryAddress} + input.position;
      // With the address 0xFFFFFFF0, 16 bytes end exactly at the limit and pass, while 17 do not.
      // The chunk that crosses it is dropped whole, and so are those after it.
      if (address + size > 0x100000000u) {
        input.refused = true;
        break;
      }
      // A binary file counts as one data record, and an empty one as none.
      if (input.position == 0) ++loadTotals.dataRecords;
      TakeDataBytes(static_cast<std::uint32_t>(address),
                    reinterpret_cast<const std::uint8_t*>(data), static_cast<std::uint32_t>(size));
      input.position += size;
      break;
    }
    default:
      break;
  }
}

// Only the Intel HEX reader is started here; LoadInputFile has already reset the state of the
// others.
void Decide(std::uint8_t format) {
  input.format = format;
  if (format == INPUT_IHEX) StartIhexReader(&input.ihex, TakeDataBytes);
}

void ReadInputChunk(const char* data, std::size_t size) {
  // Comes before any decoding, so blanks and refused bytes are included as well.
  AddSourceBytes(data, size);
  if (input.format == INPUT_AUTO) {
    // In the usual case the first chunk decides and is read in place, without a copy.
    if (input.undecided.empty() && !AllBlanks(data, size)) {
      Decide(DetectInputFormat(data, size));
    } else {
      // Only blanks so far: the format is decided by the first byte that is not one. (The ELF
      // magic is looked for at the very start of the file only.)
      input.undecided.append(data, size);
      if (AllBlanks(input.undecided.data(), input.undecided.size())) return;
      std::string text;
      text.swap(input.undecided);
      Decide(DetectInputFormat(text.data(), text.size()));
      ReadDecided(text.data(), text.size());
      return;
    }
  }
  ReadDecided(data, size);
}

}  // namespace

void ValidateInputFormat() {
  const char* text = runSettings.inputFormatText;
  std::uint8_t format = INPUT_AUTO;
  if (text != nullptr) {
    // The index of the word becomes the format, so the order must match the values of the INPUT_
    // constants.
    static constexpr const char* WORDS[] = {"auto", "srec", "ihex", "elf", "binary"};
    std::uint8_t found = 0;
    while (found < 5 && !MatchesWord(text, WORDS[found])) ++found;
    if (found == 5) FailWithHint("Invalid input of Input format.");
    format = found;
  }
  runSettings.inputFormat = format;
  const char* address = runSettings.binaryAddressText;
  if (format == INPUT_BINARY) {
    if (address == nullptr) FailWithHint("Missing binary address argument.");
    if (!ParseStrictHex(address, &runSettings.binaryAddress)) {
      FailWithHint("Invalid input of binary address.");
    }
  } else if (address != nullptr) {
    FailWithHint("Invalid input of binary address: it is only for --input-format binary.");
  }
}

bool AllBlanks(const char* start, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (!IsBlank(start[i])) return false;
  }
  return true;
}

std::uint8_t DetectInputFormat(const char* start, std::size_t size) {
  // The literal is split because 'E' is a hex digit and would otherwise be taken into the \x
  // escape.
  if (size >= 4 && std::memcmp(start,
                               "\x7F"
                               "ELF",
                               4) == 0)
    return INPUT_ELF;
  std::size_t i = 0;
  while (i < size && IsBlank(start[i])) ++i;
  // Binary is never detected; it has to be named, as it also needs an address. Without a leading
  // colon, the text is taken as S-records.
  return i < size && start[i] == ':' ? INPUT_IHEX : INPUT_SREC;
}

const char* InputFormatWord(std::uint8_t format) {
  switch (format) {
    case INPUT_IHEX:
      return "ihex";
    case INPUT_ELF:
      return "elf";
    case INPUT_BINARY:
      return "binary";
    default:
      return "srec";
  }
}

const char* InputFormatName(std::uint8_t format) {
  switch (format) {
    case INPUT_IHEX:
      return "Intel HEX";
    case INPUT_ELF:
      return "ELF";
    case INPUT_BINARY:
      return "binary";
    default:
      return "S-record";
  }
}

// Meant for after LoadInputFile, which replaces an automatic setting with the format it found;
// before that, "auto" would be written as "srec".
void WriteInputFormatKeys(std::FILE* stream) {
  std::fprintf(stream, "    \"format\": \"%s\",\n", InputFormatWord(runSettings.inputFormat));
  std::fputs("    \"sections\": []\n", stream);
}

void LoadInputFile() {
  // An S-record format named outright has its own read loop and skips the rest of this function; a
  // detected one goes through the chunks below.
  if (runSettings.inputFormat == INPUT_SREC) {
    LoadSRecordFile();
    return;
  }
  const char* path = runSettings.sRecordPath;
  if (path == nullptr) FailWithHint("Missing SRecord file argument.");
  if (!IsLoadableFile(path)) FailWithLine("Cannot open the s-record file for reading: %s.\n", path);
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) FailWithLine("Cannot open the s-record file for reading: %s.\n", path);

  input.format = INPUT_AUTO;
  input.undecided.clear();
  input.srecord = sTokenReader{};
  input.position = 0;
  input.refused = false;
  loadTotals = sLoadTotals{};
  loadedBytes.pages.clear();
  // A named format is settled before the first chunk, so a binary file that happens to start with
  // ':' is still taken as raw bytes.
  if (runSettings.inputFormat != INPUT_AUTO) Decide(runSettings.inputFormat);
  StartSourceFacts();
  const bool read = ForEachFileChunk(file, ReadInputChunk);
  std::fclose(file);
  if (!read) FailWithLine("Cannot read the s-record file: %s.\n", path);
  // A file of blanks only (or nothing) is an S-record file without records.
  if (input.format == INPUT_AUTO) {
    Decide(INPUT_SREC);
    ReadDecided(input.undecided.data(), input.undecided.size());
  }
  switch (input.format) {
    case INPUT_SREC:
      FinishSRecordTokens(&input.srecord);
      break;
    case INPUT_IHEX:
      if (!FinishIhexReader(&input.ihex)) {
        char message[200];
        // The doubled percent sign leaves a %s in the message for FailWithLine to fill, so the
        // length of the path does not count against this buffer.
        std::snprintf(
            message, sizeof message, "Cannot read line %llu of the Intel HEX file, %s: %%s.\n",
            static_cast<unsigned long long>(input.ihex.line), IhexFaultText(input.ihex.fault));
        FailWithLine(message, path);
      }
      loadTotals.dataRecords += input.ihex.dataRecords;
      break;
    case INPUT_BINARY:
      if (input.refused) {
        FailWithLine("Cannot read the binary file, its bytes run past address 0xFFFFFFFF: %s.\n",
                     path);
      }
      break;
    default:
      break;
  }
  // From here on the settings hold the real format, no longer INPUT_AUTO.
  runSettings.inputFormat = input.format;
  FinishSourceFacts();
}
